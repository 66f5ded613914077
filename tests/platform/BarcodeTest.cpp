/*
 * Encodes text by symbology number and checks the result from the outside. Images are either read
 * back by the external zbarimg program, which therefore has to be installed, or measured by their
 * dark pixels. Drawing on a surface is checked through its recorded calls and the pixels they
 * leave, and refused input through the empty result and its error text.
 */
#include "platform/Barcode.h"
#include "platform/RecordingSurface.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// What zbarimg reads in the picture, one "TYPE:data" line per symbol.
QString Scan(const QImage &image)
{
    const QString path = QDir(TestEnvironment::NewFolder("scan")).filePath("code.png");
    if (!image.save(path))
        return QStringLiteral("(not saved)");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), path});
    // A zbarimg that cannot start or prints nothing ends as an empty string, which equals no
    // expected reading, so the comparison in the caller fails.
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The picture with a white margin, the quiet zone a reader needs.
QImage WithMargin(const QImage &code, int margin)
{
    QImage page(code.width() + 2 * margin, code.height() + 2 * margin, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the margin has to be filled before the code is drawn
    // over its middle.
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(margin, margin, code);
    return page;
}

// Bounding box of the dark pixels, grown one pixel at a time. qGray ignores alpha, so a
// transparent black pixel counts as ink too. Without any dark pixel the box stays null and
// isEmpty() holds.
QRect Ink(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(BarcodeTest, SymbolsDrawnAtAnySizeAreReadBack)
{
    struct Case {
        int symbology;
        QString text;
        QSize box;
        QString read;
    } cases[] = {
        {20, "TB-2026/12", {360, 110}, "CODE-128:TB-2026/12"},
        {20, "TB-2026/12", {900, 60}, "CODE-128:TB-2026/12"},
        {58, QString::fromUtf8("Grüße, report 42"), {150, 150}, QString::fromUtf8("QR-Code:Grüße, report 42")},
        {58, "https://example.org/a?b=c", {400, 220}, "QR-Code:https://example.org/a?b=c"},
        {8, "CODE39", {400, 100}, "CODE-39:CODE39"},
        {71, "Data Matrix 1", {120, 120}, ""},  // zbar reads no Data Matrix: drawn only
    };
    for (const Case &c : cases) {
        QString error;
        const auto code = Barcode::Encode(c.symbology, c.text, &error);
        ASSERT_TRUE(code) << c.symbology << " " << error.toStdString();
        const QImage image = code->ToImage(c.box.width(), c.box.height());
        // The image has the size asked for even where a square symbol cannot fill it, as with the
        // QR code in 400 by 220.
        ASSERT_EQ(image.size(), c.box);
        EXPECT_FALSE(Ink(image).isEmpty());
        if (!c.read.isEmpty()) {
            EXPECT_EQ(Scan(WithMargin(image, 40)), c.read) << c.symbology << " " << c.box.width();
        }
    }
}

TEST(BarcodeTest, LinearSymbolsFillTheBoxAndMatrixSymbolsStaySquareAndCentred)
{
    const auto linear = Barcode::Encode(20, "ABC123");
    ASSERT_TRUE(linear);
    EXPECT_FALSE(linear->KeepsAspectRatio());
    const QRect bars = Ink(linear->ToImage(300, 80));
    EXPECT_LE(bars.left(), 1);
    // The last column of a 300 pixel wide image is 299, so one blank column is allowed at either
    // side.
    EXPECT_GE(bars.right(), 298);
    EXPECT_LE(bars.top(), 1);

    const auto matrix = Barcode::Encode(58, "square");
    ASSERT_TRUE(matrix);
    EXPECT_TRUE(matrix->KeepsAspectRatio());
    const QRect modules = Ink(matrix->ToImage(300, 100));
    // The height limits a square in 300 by 100: about 100 pixels a side, with some 100 left blank
    // on the left and right.
    EXPECT_NEAR(modules.width(), modules.height(), 2);
    EXPECT_GE(modules.height(), 90);
    EXPECT_NEAR(modules.center().x(), 150, 3);
}

TEST(BarcodeTest, DrawingOnASurfacePaintsTheBoxWhiteFirst)
{
    const auto code = Barcode::Encode(20, "12");
    ASSERT_TRUE(code);
    RecordingSurface g(100, 50);
    code->Draw(g, 10, 5, 80, 40);
    ASSERT_FALSE(g.Calls().isEmpty());
    EXPECT_EQ(g.Calls().first(), "FillRect 10 5 80 40 #ffffff");
    // One call is the white background, so at least four more must have painted bars.
    EXPECT_GT(g.CallsOf("FillRect").size(), 4);
    // Nothing lands outside the box.
    const QImage &image = g.Image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!QRect(10, 5, 80, 40).contains(x, y)) {
                // Alpha 0 means never painted. The box covers columns 10 to 89 and rows 5 to 44.
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
            }
    RecordingSurface empty(10, 10);
    // A box without width draws nothing at all, not even the white background.
    code->Draw(empty, 0, 0, 0, 10);
    EXPECT_TRUE(empty.Calls().isEmpty());
    EXPECT_TRUE(code->ToImage(0, 5).isNull());
}

TEST(BarcodeTest, RefusedDataAndUnknownNumbersGiveAReason)
{
    struct Case {
        int symbology;
        QString text;
    } cases[] = {
        {999, "x"},               // no such symbology: never turned into Code 128
        {0, "x"},
        {-5, "x"},
        {13, "ABCDEF"},            // EAN takes digits only
        {20, ""},                  // nothing to encode
        {58, QString(8000, 'x')},  // more than a QR symbol holds
    };
    for (const Case &c : cases) {
        // Declared anew for each case, so a reason left by an earlier refusal cannot pass for this
        // one.
        QString error;
        EXPECT_FALSE(Barcode::Encode(c.symbology, c.text, &error)) << c.symbology;
        EXPECT_FALSE(error.isEmpty()) << c.symbology;
    }
}

}  // namespace
