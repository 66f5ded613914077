// Values a report file can carry into the model (NaN, infinities, 1e300,
// megabytes of text) pass through every setter, box, hit test, fit and
// layout without a crash, an unbounded allocation or a sanitizer report.

#include "ModelTestSupport.h"

#include "reports/model/Page.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextLayout.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace QMR_Zadaru;

namespace {

const double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::denorm_min(),
                           -0.0};

QString MegabyteText(const QString &unit)
{
    QString text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20))
        text += unit;
    return text;
}

TEST(HostileValuesTest, EveryGeometrySetterBoxAndHitTestTakesAnyDouble)
{
    for (double v : kHostile) {
        SCOPED_TRACE(v);
        auto text = std::make_shared<TextItem>(QStringLiteral("a b c"), 0, 0, 10, 10);
        text->SetAutoAdjustHeight(true);
        text->oBackgroundRect = std::make_shared<RectItem>(0, 0, 10, 10);
        auto round = std::make_shared<RoundRectItem>(0, 0, 1, 1, 1, 1);
        auto line = std::make_shared<LineItem>(0, 0, 1, 1);
        auto image = std::make_shared<ImageItem>(QImage(2, 2, QImage::Format_RGB32));
        auto barcode = std::make_shared<BarcodeItem>(0, 0, 1, 1);
        auto oval = std::make_shared<OvalItem>(0, 0, 1, 1);
        auto group = std::make_shared<GroupItem>(v, v);
        for (BoxItem *box : std::initializer_list<BoxItem *>{text.get(), round.get(), image.get(), barcode.get(),
                                                             oval.get()}) {
            box->SetLeft(v);
            box->SetTop(v);
            box->SetWidth(v);
            box->SetHeight(v);
        }
        round->SetCornerWidth(v);
        round->SetCornerHeight(v);
        line->SetX1(v);
        line->SetY2(v);
        line->SetLeft(v);
        line->SetTop(-v);
        text->Style()->SetTextSize(v);
        text->Style()->SetLineWidth(v);
        for (const ItemRef &item : ItemList{text, round, line, image, barcode, oval})
            group->Append(item);
        auto inner = std::make_shared<GroupItem>(v, -v);
        inner->Append(std::make_shared<RectItem>(v, v, 1, 1));
        group->Append(inner);
        auto page = std::make_shared<Page>(v, v);
        page->Append(group);
        page->Append(std::make_shared<RectItem>(0, 0, 100, 100));
        EXPECT_NO_THROW(group->Bounds());
        EXPECT_NO_THROW(text->Bounds());
        for (double p : {v, 0.0, 50.0}) {
            const ItemList hits = page->ItemsAtPoint(p, p);
            EXPECT_LE(hits.size(), 10u);
        }
        for (qint64 p : {qint64(0), qint64(50), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
            std::shared_ptr<GroupItem> entered;
            EXPECT_NO_THROW(page->HitItem(p, p, entered));
        }
        View view;
        view.Scale = v;
        EXPECT_NO_THROW(view.XFromViewX(v));
        ModelTest::RecordingRenderer renderer;
        page->Render(&renderer, view);
        EXPECT_EQ(renderer.calls.size(), 14);
    }
}

TEST(HostileValuesTest, FittingAndLayoutRefuseOrClampWhatCannotBeMade)
{
    const QImage picture(7, 5, QImage::Format_RGB32);
    const qint64 extremes[] = {0, -1, 1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                               qint64(1) << 53};
    testing::internal::CaptureStderr();
    for (qint64 w : extremes)
        for (qint64 h : extremes) {
            const QImage fitted = ResizeImageToFit(picture, w, h);
            if (!fitted.isNull()) {
                EXPECT_LE(qint64(fitted.width()) * fitted.height(), qint64(1) << 26);
                EXPECT_GE(fitted.width(), 1);
            }
        }
    testing::internal::GetCapturedStderr();

    for (double size : kHostile)
        for (double width : kHostile) {
            TextLayout::Font font;
            font.Size = size;
            const auto layout = TextLayout::Layout(font, width, QStringLiteral("some words to wrap\nagain"));
            EXPECT_GE(layout->Lines.size(), 2);
            EXPECT_EQ(layout->PixelSize, 1);
        }
}

TEST(HostileValuesTest, AMegabyteOfTextLaysOutAndMeasures)
{
    const struct {
        const char *name;
        QString text;
        double width;
        qsizetype minLines;
    } cases[] = {
        {"one word", MegabyteText(QStringLiteral("x")), 100, 1},
        {"words in a wide box", MegabyteText(QStringLiteral("abc ")), 1e300, 1},
        {"words in a narrow box", MegabyteText(QStringLiteral("abcdefgh ")), 60, 20000},
        {"line ends", MegabyteText(QStringLiteral("ab\r\n")), 100, 200000},
        {"NaN width", MegabyteText(QStringLiteral("ab cd ")), std::nan(""), 1},
    };
    for (const auto &c : cases) {
        TextItem item(c.text, 0, 0, c.width, 0);
        item.SetAutoAdjustHeight(true);
        const double line = TextLayout::Layout(item.OwnFont(), 100, QStringLiteral("x"))->LineHeight;
        const double height = item.Bounds().Height();
        EXPECT_GE(height, double(c.minLines) * line + 2) << c.name;
        EXPECT_TRUE(std::isfinite(height)) << c.name;
        auto page = std::make_shared<Page>(10, 10);
        page->Append(std::make_shared<TextItem>(c.text, 0, 0, 1, 1));
        EXPECT_TRUE(page->Search(c.text.right(5)));
    }
}

TEST(HostileValuesTest, BuildEncodingReadsAnyBytesAsUtf8)
{
    EXPECT_EQ(BuildEncoding(QByteArray("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
    // Latin-1 bytes are no UTF-8: each broken sequence becomes U+FFFD.
    EXPECT_EQ(BuildEncoding(QByteArray("caf\xe9")), QStringLiteral("caf") + QChar(0xFFFD));
    EXPECT_EQ(BuildEncoding(QByteArray("\xff\xfe\x00z", 4)).size(), 4);
    const QString decoded = QStringLiteral("Grüße");
    EXPECT_EQ(BuildEncoding(decoded), decoded);
    // Bytes of every value reach the text item and the layout unharmed.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    TextItem item(BuildEncoding(all), 0, 0, 30, 0);
    item.SetAutoAdjustHeight(true);
    EXPECT_GT(item.Bounds().Height(), 2);
}

}  // namespace
