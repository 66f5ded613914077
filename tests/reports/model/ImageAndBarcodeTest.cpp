// Pictures fitted to a box, and the barcode symbology table.

#include "ModelTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"
#include "platform/Barcode.h"
#include "reports/model/renderers/RendererBase.h"

#include <QImage>
#include <QSet>
#include <limits>
#include <gtest/gtest.h>
#include <zint.h>

using namespace QMR_Zadaru;

namespace {

// Left half red, right half blue.
QImage TwoColours(int width, int height)
{
    // For an odd or tiny width the division cuts down, so blue gets the larger part: width 3 has
    // one red column and two blue, width 1 has no red at all.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    return picture;
}

// Each row holds a source size, a box and the size expected back. The tighter side of the box sets
// one factor for both sides: 300 x 200 in 100 x 100 shrinks to a third, and the height of 66.67 is
// cut to 66. 10 x 10 in 100 x 40 grows by 4, as the height allows, not by 10.
TEST(ImageAndBarcodeTest, ResizeKeepsTheProportionsCutsTowardZeroAndEnlarges)
{
    const struct {
        int w, h;
        qint64 maxW, maxH;
        int outW, outH;
    } cases[] = {
        {300, 200, 100, 100, 100, 66},
        {100, 50, 50, 50, 50, 25},
        {10, 10, 100, 40, 40, 40},
        {64, 48, 64, 48, 64, 48},
    };
    for (const auto &c : cases) {
        const QImage source = TwoColours(c.w, c.h);
        const QImage fitted = ResizeImageToFit(source, c.maxW, c.maxH);
        EXPECT_EQ(fitted.width(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(fitted.height(), c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(source.width(), c.w);
        // The whole source is drawn into the whole result.
        if (c.outW >= 4) {
            // One pixel in from each side keeps clear of the outer edge and of the seam, where
            // scaling may mix the colours. With the least width allowed here, 4, the columns read
            // are 1 and 2, still one in each half.
            EXPECT_EQ(QColor(fitted.pixel(1, c.outH / 2)), QColor(Qt::red));
            EXPECT_EQ(QColor(fitted.pixel(c.outW - 2, c.outH / 2)), QColor(Qt::blue));
        }
    }
    // A null source raises, unlike a box that cannot be met, which gives a null picture back.
    EXPECT_THROW(ResizeImageToFit(QImage(), 10, 10), NilObjectException);
}

TEST(ImageAndBarcodeTest, ResultsNoPictureCanHoldComeBackNullAndAreLoggedOnce)
{
    const QImage picture = TwoColours(300, 200);
    const QImage flat = TwoColours(1000, 3);
    const QImage thin = TwoColours(3, 1000);
    // The flat and thin rows fail through cutting: 1000 x 3 in 100 x 100 scales by 0.1, and a
    // height of 0.3 becomes 0. A box of 40000 x 40000 asks 40000 x 26666 of the 300 x 200 picture,
    // too long a side. 12000 x 8000 has sides within bounds but 96,000,000 pixels, above the
    // 67,108,864 of 2^26.
    const struct {
        const char *name;
        const QImage *picture;
        qint64 maxW, maxH;
    } refused[] = {
        {"zero box", &picture, 0, 0},
        {"negative box", &picture, -10, 100},
        {"flat picture", &flat, 100, 100},
        {"thin picture", &thin, 100, 100},
        {"side beyond 32767", &picture, 40000, 40000},
        {"over 2^26 pixels", &picture, 12000, 8000},
        {"a report file's gigabytes", &picture, qint64(1) << 40, qint64(1) << 40},
        {"most negative box", &picture, std::numeric_limits<qint64>::min(), 5},
    };
    for (const auto &c : refused) {
        // A capture for each row keeps its log apart; both calls below fall into the same one, so
        // a second message would show.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ResizeImageToFit(*c.picture, c.maxW, c.maxH).isNull()) << c.name;
        EXPECT_TRUE(ResizeImageToFit(*c.picture, c.maxW, c.maxH).isNull()) << c.name;
        const std::string log = testing::internal::GetCapturedStderr();
        // Needed beside the comparison below, which an empty log would also pass: find and rfind
        // would both give npos.
        EXPECT_NE(log.find("ResizeImageToFit"), std::string::npos) << c.name;
        // Once per picture and box, however often it is drawn.
        EXPECT_EQ(log.find("ResizeImageToFit"), log.rfind("ResizeImageToFit")) << c.name;
    }
    // A null picture (an item holding none, or one with a zero side, which
    // Qt cannot hold) still raises: callers test first.
    EXPECT_THROW(ResizeImageToFit(QImage(), 0, 0), NilObjectException);
    // Just over 2^26 pixels is refused; results within the limits are made.
    // Results here stay below about 128 x 128: Qt scales bigger ones on its
    // own thread pool, whose hand-overs ThreadSanitizer cannot see.
    testing::internal::CaptureStderr();
    // 8192 x 8192 is exactly 2^26, so 8193 x 8193, at 67,125,249 pixels, is the first square past
    // the limit.
    EXPECT_TRUE(ResizeImageToFit(TwoColours(1, 1), 8193, 8193).isNull());
    // The text is dropped, but the capture has to be ended: GoogleTest allows one stderr capture
    // at a time.
    testing::internal::GetCapturedStderr();
    // The width decides: 120 / 2 gives a factor of 60, and the height of 1 becomes 60.
    EXPECT_EQ(ResizeImageToFit(TwoColours(2, 1), 120, 120).size(), QSize(120, 60));
}

TEST(ImageAndBarcodeTest, FormatsHoldsTheSixtyNineSymbologiesInOrder)
{
    const DictionaryRef formats = BarcodeItem::Formats();
    ASSERT_EQ(formats->Count(), 69);
    // The order is the table's own and not numeric, so an entry added or moved there must be added
    // or moved here at the same place.
    const QList<int> numbers{68, 66, 67, 63, 92,  128, 140, 18, 1,  23, 2,  6,  4,  7,  3,  129, 8,  9,
                             24, 25, 20, 141, 93, 71,  22,  21, 90, 13, 72, 49, 28, 142, 16, 29, 31,
                             81, 30, 80, 112, 99, 98,  102, 108, 106, 104, 69, 89, 76, 77, 57, 84, 97,
                             47, 75, 55, 56,  51, 53,  82,  86, 40, 52, 58, 70, 32, 87, 34, 37, 85};
    // Stops the test before the loop could index past the end of the list.
    ASSERT_EQ(numbers.size(), 69);
    // A set drops repeats, so its final size shows whether two numbers share a name.
    QSet<QString> names;
    for (int i = 0; i < 69; ++i) {
        EXPECT_EQ(formats->Key(i).Int64Value(), numbers[i]) << i;
        names.insert(formats->ValueAt(i).StringValue());
    }
    EXPECT_EQ(names.size(), 69);
    // The names are tied to zint's own constants, so a number placed beside the wrong name shows
    // up even where the order above is right.
    const struct {
        int number;
        const char *name;
    } named[] = {{BARCODE_AUSREDIRECT, "Australia Post Redirection"},
                 {BARCODE_AZRUNE, "Aztec Runes"},
                 {BARCODE_CHANNEL, "Channel Code"},
                 {BARCODE_CODE32, "Code 32"},
                 {BARCODE_CODE39, "Code 39"},
                 {BARCODE_CODE128, "Code 128"},
                 {BARCODE_CODEONE, "Code One"},
                 {BARCODE_DAFT, "DAFT"},
                 {BARCODE_DATAMATRIX, "Data Matrix"},
                 {BARCODE_KIX, "Dutch Post KIX Code"},
                 {BARCODE_EANX, "EAN"},
                 {BARCODE_GRIDMATRIX, "Grid Matrix"},
                 {BARCODE_DBAR_EXPSTK, "GS1 DataBar Expanded Stacked"},
                 {BARCODE_DBAR_OMNSTK, "GS1 DataBar-14 Stacked Omnidirectional"},
                 {BARCODE_HIBC_QR, "HIBC QR Code"},
                 {BARCODE_ITF14, "ITF-14"},
                 {BARCODE_MSI_PLESSEY, "MSI Plessy"},
                 {BARCODE_NVE18, "NVE-18"},
                 {BARCODE_PLESSEY, "Plessy Code"},
                 {BARCODE_QRCODE, "QR Code"},
                 {BARCODE_RM4SCC, "Royal Mail 4 State (RM4SCC)"},
                 {BARCODE_UPCA, "UPC-A"},
                 {BARCODE_UPCE, "UPC-E"},
                 {BARCODE_USPS_IMAIL, "USPS OneCode"}};
    for (const auto &c : named)
        EXPECT_EQ(formats->Value(c.number).StringValue(), QString::fromLatin1(c.name)) << c.number;
    EXPECT_EQ(formats->Value(22).StringValue(), QStringLiteral("Deutshe Post Identcode"));
    // A new dictionary on every call: changing one changes no other.
    const DictionaryRef other = BarcodeItem::Formats();
    EXPECT_NE(other, formats);
    // The other dictionary was taken before this removal; if the two shared their entries, its
    // Code 39 would be gone as well.
    formats->Remove(8);
    EXPECT_EQ(other->Value(8).StringValue(), QStringLiteral("Code 39"));
    EXPECT_EQ(BarcodeItem::Formats()->Count(), 69);
    // A new item's number is the table's Code 39.
    EXPECT_EQ(other->Value(BarcodeItem(0, 0, 1, 1).BarcodeFormat()).StringValue(), QStringLiteral("Code 39"));
}

TEST(ImageAndBarcodeTest, ImageItemsPlaceThePictureAndShareItWithCopies)
{
    const QImage picture = TwoColours(640, 480);
    ImageItem alone(picture);
    // Given no box, the item takes the picture's own size and stands at 0, 0.
    EXPECT_EQ(alone.Bounds().Width(), 640);
    EXPECT_EQ(alone.Bounds().Height(), 480);
    EXPECT_EQ(alone.Left(), 0);
    EXPECT_TRUE(alone.RetainAspectRatio());
    ImageItem zero(picture, 5, 5, 0, 0);
    // A width of zero given outright is kept and does not fall back to the picture's 640.
    EXPECT_EQ(zero.Bounds().Width(), 0);
    auto source = std::make_shared<ImageItem>(picture, 1, 2, 30, 40);
    source->SetRetainAspectRatio(false);
    const auto copy = std::static_pointer_cast<ImageItem>(source->Clone());
    // Equal cache keys mean the two QImage objects share the same pixels; a deep copy would have a
    // new key.
    EXPECT_EQ(copy->Image().cacheKey(), picture.cacheKey());
    EXPECT_FALSE(copy->RetainAspectRatio());
    // The style set is one object held by both items, so a colour set through the copy shows on
    // the source, while the position set below belongs to the copy alone.
    copy->Style()->SetFillColor(Color(1, 2, 3));
    EXPECT_EQ(source->Style()->FillColor(), Color(1, 2, 3));
    copy->SetLeft(99);
    EXPECT_EQ(source->Left(), 1);
    // The cast to a pointer to const selects the typed copy constructor; the box comes from the
    // source item, 30 wide, and not from the picture.
    const QMR_Zadaru::Rect box = ImageItem(std::shared_ptr<const ImageItem>(source)).Bounds();
    EXPECT_EQ(box.Width(), 30);
}

}  // namespace

namespace {

// The using-declaration makes EncodeBarcode public in this struct, so the test can call it by
// class name without building a renderer.
struct BarcodeProbe : QMR_Zadaru::RendererBase {
    using RendererBase::EncodeBarcode;
};

}  // namespace

TEST(ImageAndBarcodeTest, ARefusedBarcodeIsLoggedOnceAndCutShort)
{
    // An EAN-13 of letters, as long as a report field may make it.
    BarcodeItem item(0, 0, 100, 40);
    item.SetBarcodeFormat(BARCODE_EANX);
    // Makes sure the first item is refused for its text and not for an unlisted number; the second
    // item's 100000 is the unlisted one.
    ASSERT_TRUE(BarcodeItem::Formats()->HasKey(Variant(qint64(BARCODE_EANX))));
    item.SetText(QString(5000, QLatin1Char('x')));
    BarcodeItem unknown(0, 0, 100, 40);
    unknown.SetBarcodeFormat(100000);
    unknown.SetText(QString(5000, QLatin1Char('y')));

    testing::internal::CaptureStderr();
    // A hundred refusals in all, from two items: a line for each draw would flood the log, so two
    // lines are expected.
    for (int draw = 0; draw < 50; ++draw) {
        EXPECT_FALSE(BarcodeProbe::EncodeBarcode(item));
        EXPECT_FALSE(BarcodeProbe::EncodeBarcode(unknown));
    }
    // Skipping empty parts drops the piece after the last newline, which would otherwise count as
    // a line.
    const QStringList lines =
        QString::fromStdString(testing::internal::GetCapturedStderr()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).left(500).toStdString();
    for (const QString &line : lines) {
        // With 5000 characters of text a line under 300 cannot hold all of it; the length given in
        // the message stands in for the rest.
        EXPECT_LT(line.size(), 300) << line.left(300).toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("(5000 characters)"))) << line.toStdString();
    }
}
