#include "reports/model/renderers/OutputTestSupport.h"
#include "reports/model/renderers/RenderFixture.h"

#include "platform/RuntimeException.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/renderers/GraphicsRenderer.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"
#include "platform/GraphicsSurface.h"
#include "platform/TextMeasureCache.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QSet>

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace RenderFixture;

QString PdfTemp(const QString &name)
{
    return QDir(TestEnvironment::NewFolder("pdf")).filePath(name);
}

// The page of the PDF as pdftoppm draws it.
QImage PdfPage(const QString &pdf, int page, int dpi = 72)
{
    const QString prefix = QDir(QFileInfo(pdf).path()).filePath(QStringLiteral("page%1-%2").arg(page).arg(dpi));
    RunTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page), "-png",
                         "-singlefile", pdf, prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

// The page as the screen draws it.
QImage ScreenPage(const PageRef &page)
{
    QImage image(int(page->Width()), int(page->Height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        GraphicsSurface g(&image);
        GraphicsRenderer renderer(&g);
        Render(page, &renderer, ViewOf(1));
    }
    return image;
}

void Export(QMR_Zadaru::Document &doc, QMR_ZadaruDynaPDF::Renderer &pdf)
{
    doc.Render(&pdf, ViewOf(1));
}

TEST(PDFRendererTest, TheShowcaseAsPDFMatchesTheScreen)
{
    auto doc = ShowcaseDocument();
    const QString path = PdfTemp("report.pdf");
    QMR_ZadaruDynaPDF::Renderer pdf(path);
    Export(*doc, pdf);
    EXPECT_TRUE(pdf.m_sBuffer.isEmpty());
    ASSERT_TRUE(QFileInfo(path).isFile());

    const QString info = RunTool("pdfinfo", {"-f", "1", "-l", "2", path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+1 size:\\s+595 x 842 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+2 size:\\s+612 x 792 pts"))) << info.toStdString();

    const QString text = RunTool("pdftotext", {"-layout", path, "-"}).simplified();
    for (const char *piece : {"Weekly report", "Time entries are gathered per day and", "Justified lines spread",
                              "Inner group", "Outer group", "Page 1", "Second page"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece << "\n" << text.toStdString();

    const QImage screen = ScreenPage(doc->Page(0));
    const QImage printed = PdfPage(path, 1);
    ASSERT_EQ(printed.size(), screen.size());
    // Anti-aliased text and edges differ a little; the page does not.
    qint64 differing = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb a = screen.pixel(x, y), b = printed.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 96)
                ++differing;
        }
    EXPECT_LT(differing, screen.width() * screen.height() / 50) << differing;

    const QStringList codes{"CODE-128:TB-2026-0042", "QR-Code:https://example.org/week/51"};
    EXPECT_EQ(ScanBarcodes(PdfPage(path, 1, 144)), codes);
    EXPECT_EQ(ScanBarcodes(screen), codes);
}

TEST(PDFRendererTest, TextWiderThanItsBoxIsCutAsOnTheScreen)
{
    // One line that does not wrap, in a box four lines high: the screen
    // shows the start of the line, cut at the box's right edge.
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(300, 100, Style({{"TextFont", "Liberation Sans"}}));
    page->Append(Text("Hours per activity for the whole team", 10, 10, 60, 48, Style({{"TextSize", 10.0}}), false));
    doc->AppendPage(page);
    const QString path = PdfTemp("cut.pdf");
    QMR_ZadaruDynaPDF::Renderer pdf(path);
    Export(*doc, pdf);

    const QString text = RunTool("pdftotext", {path, "-"}).simplified();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hours per"))) << text.toStdString();
    for (const char *word : {"activity", "whole", "team"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(word))) << word << ": " << text.toStdString();

    const QImage screen = ScreenPage(doc->Page(0));
    const QImage printed = PdfPage(path, 1);
    ASSERT_EQ(printed.size(), screen.size());
    // Below the first line and right of the box, both are blank.
    const auto inked = [](const QImage &image, const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    return true;
        return false;
    };
    for (const QRect &area : {QRect(10, 26, 60, 32), QRect(72, 10, 200, 48)}) {
        EXPECT_FALSE(inked(screen, area)) << area.x() << "," << area.y();
        EXPECT_FALSE(inked(printed, area)) << area.x() << "," << area.y();
    }
    EXPECT_TRUE(inked(printed, QRect(10, 10, 60, 14)));
}

TEST(PDFRendererTest, MemoryOutputGivesTheBytesAndWritesNoFile)
{
    auto doc = ShowcaseDocument(1);
    const QString folder = TestEnvironment::NewFolder("memory");
    QDir::setCurrent(folder);
    QMR_ZadaruDynaPDF::Renderer pdf;
    Export(*doc, pdf);
    ASSERT_TRUE(pdf.m_sBuffer.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.m_sBuffer.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    const QString copy = PdfTemp("copy.pdf");
    WriteAll(copy, pdf.m_sBuffer);
    EXPECT_TRUE(RunTool("pdftotext", {copy, "-"}).contains("Weekly report"));
}

TEST(PDFRendererTest, AFileThatCannotBeWrittenRaisesAndLeavesNoFile)
{
    auto doc = ShowcaseDocument(1);
    for (const QString &path : UnwritablePaths("out.pdf")) {
        QMR_ZadaruDynaPDF::Renderer pdf(path);
        try {
            Export(*doc, pdf);
            ADD_FAILURE() << "written: " << path.toStdString();
        } catch (const IOException &e) {
            EXPECT_TRUE(e.Message().startsWith("The file " + path + " could not be written: ")) << e.Message().toStdString();
        }
        EXPECT_FALSE(QFileInfo(path).isFile()) << path.toStdString();
    }
    // A disk that fills up: the old file stays whole.
    const QString path = PdfTemp("full.pdf");
    WriteAll(path, "old");
    {
        QMR_ZadaruDynaPDF::Renderer pdf(path);
        FullDisk full(2048);
        EXPECT_THROW(Export(*doc, pdf), IOException);
    }
    EXPECT_EQ(ReadAll(path), "old");
    // A walk that stops midway leaves nothing either.
    auto broken = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(100, 100);
    page->Append(nullptr);
    broken->AppendPage(page);
    const QString aborted = PdfTemp("aborted.pdf");
    {
        QMR_ZadaruDynaPDF::Renderer pdf(aborted);
        EXPECT_THROW(Export(*broken, pdf), NilObjectException);
    }
    EXPECT_FALSE(QFileInfo::exists(aborted));
    EXPECT_EQ(QDir(QFileInfo(aborted).path()).entryList(QDir::Files), QStringList{});
}

TEST(PDFRendererTest, TransparencyAndPaddedPicturesSurviveThePDF)
{
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(300, 200);
    page->Append(std::make_shared<QMR_Zadaru::RectItem>(
        10, 10, 80, 80, Style({{"FillColor", ::Color(255, 0, 0, 0x80)}, {"LineColor", ::Color(0, 0, 255, 0xFF)}})));
    auto padded = std::make_shared<QMR_Zadaru::ImageItem>(Quarters(400, 100), 150, 10, 100, 100);
    page->Append(padded);
    doc->AppendPage(page);
    const QString path = PdfTemp("alpha.pdf");
    QMR_ZadaruDynaPDF::Renderer pdf(path);
    Export(*doc, pdf);
    const QImage image = PdfPage(path, 1);
    const QRgb half = image.pixel(50, 50);
    EXPECT_NEAR(qRed(half), 255, 4);
    EXPECT_NEAR(qGreen(half), 128, 6);  // half-transparent red over white
    EXPECT_EQ(image.pixel(10, 50), half) << "a transparent frame is not drawn";
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 && std::abs(qBlue(a) - qBlue(b)) <= 4;
    };
    // A 4:1 picture in a square box keeps its proportions at the box's top.
    EXPECT_TRUE(near(image.pixel(160, 15), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(240, 15), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(image.pixel(160, 30), qRgb(0, 0, 255)));
    EXPECT_EQ(image.pixel(200, 80), qRgb(255, 255, 255));  // the padding below the picture
}

// Rows (or columns) of a page image in which a dark mark crosses the line at
// `at`, counted along it from `from` to `to`.
int DarkRun(const QImage &image, bool alongY, int at, int from, int to)
{
    int dark = 0;
    for (int i = from; i < to; ++i) {
        const QRgb p = alongY ? image.pixel(at, i) : image.pixel(i, at);
        if (qGray(p) < 128)
            ++dark;
    }
    return dark;
}

TEST(PDFRendererTest, PensKeepTheWidthTheStyleGivesUnrounded)
{
    // Read back at 720 dpi: ten pixels a point. The screen's pens would be
    // whole units at least one wide (0.5 and 0.25 x 2 as 1, 1.5 as 2).
    struct Case {
        double lineWidth;
        double scale;
        int pixels;  // expected thickness at 720 dpi
    };
    const Case cases[] = {{0.5, 1, 5}, {1.5, 1, 15}, {2.25, 1, 23}, {1, 1, 10}, {0.25, 2, 5}, {0.75, 2, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "LineWidth " << c.lineWidth << " at scale " << c.scale);
        auto doc = std::make_shared<QMR_Zadaru::Document>();
        // Page points are not scaled; items are.
        auto page = std::make_shared<QMR_Zadaru::Page>(120 * c.scale, 60 * c.scale);
        const StyleSetRef pen = Style({{"LineWidth", c.lineWidth}});
        page->Append(std::make_shared<QMR_Zadaru::LineItem>(10, 10, 50, 10, pen));   // across
        page->Append(std::make_shared<QMR_Zadaru::LineItem>(30, 20, 30, 50, pen));   // down
        page->Append(std::make_shared<QMR_Zadaru::RectItem>(70, 10, 40, 40, pen));   // frame
        doc->AppendPage(page);
        const QString path = PdfTemp("pens.pdf");
        QMR_ZadaruDynaPDF::Renderer pdf(path);
        doc->Render(&pdf, ViewOf(c.scale));
        const QImage image = PdfPage(path, 1, 720);
        ASSERT_FALSE(image.isNull());
        const int s = int(c.scale * 10);  // pixels a model point
        // Across the horizontal line, half-way along it.
        EXPECT_NEAR(DarkRun(image, true, 30 * s, 5 * s, 15 * s), c.pixels, 1);
        // Across the vertical line.
        EXPECT_NEAR(DarkRun(image, false, 35 * s, 25 * s, 35 * s), c.pixels, 1);
        // The frame's top and left sides, inside the box.
        EXPECT_NEAR(DarkRun(image, true, 90 * s, 10 * s, 30 * s), c.pixels, 1);
        EXPECT_NEAR(DarkRun(image, false, 30 * s, 70 * s, 90 * s), c.pixels, 1);
    }
}

TEST(PDFRendererTest, AZeroWidthPenIsTheThinnestLineNotNone)
{
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(120, 60);
    const StyleSetRef hairline = Style({{"LineWidth", 0.0}});
    page->Append(std::make_shared<QMR_Zadaru::LineItem>(10, 10, 50, 10, hairline));
    page->Append(std::make_shared<QMR_Zadaru::RectItem>(70, 10, 40, 40, hairline));
    // Widths no pen can take draw the pen of 1.
    page->Append(std::make_shared<QMR_Zadaru::LineItem>(10, 30, 50, 30, Style({{"LineWidth", -3.0}})));
    page->Append(std::make_shared<QMR_Zadaru::LineItem>(10, 50, 50, 50, Style({{"LineWidth", std::nan("")}})));
    doc->AppendPage(page);
    const QString path = PdfTemp("hairline.pdf");
    QMR_ZadaruDynaPDF::Renderer pdf(path);
    doc->Render(&pdf, ViewOf(1));
    const QImage image = PdfPage(path, 1, 720);
    ASSERT_FALSE(image.isNull());
    for (const int x : {150, 300, 450}) {
        const int line = DarkRun(image, true, x, 50, 150);
        EXPECT_GE(line, 1);
        EXPECT_LE(line, 3);
    }
    const int frame = DarkRun(image, true, 900, 50, 300);
    EXPECT_GE(frame, 1);
    EXPECT_LE(frame, 3);
    EXPECT_NEAR(DarkRun(image, true, 300, 250, 350), 10, 1);
    EXPECT_NEAR(DarkRun(image, true, 300, 450, 550), 10, 1);
}
// The page contents of a PDF, uncompressed: the drawing operators.
QList<QByteArray> PdfContents(const QByteArray &pdf)
{
    QList<QByteArray> contents;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream\n", at)) >= 0) {
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        // Only the deflated ones (zlib's first byte); others hold no drawing.
        if (pdf.at(at) != '\x78') {
            at = end;
            continue;
        }
        // qUncompress wants the expected size first; it grows from any guess.
        const QByteArray plain = qUncompress(QByteArray("\0\0\x10\0", 4) + pdf.mid(at, end - at));
        if (plain.contains("BT\n"))
            contents << plain;
        at = end;
    }
    return contents;
}

// A list page: per row an id of its own, a date, a name and an amount that
// repeat, a note that fits its box or wraps in it; a right-aligned and an
// underlined total.
std::shared_ptr<QMR_Zadaru::Document> ListDocument()
{
    auto doc = std::make_shared<QMR_Zadaru::Document>();
    auto page = std::make_shared<QMR_Zadaru::Page>(400, 600, Style({{"TextFont", "Liberation Sans"}}));
    const StyleSetRef body = Style({{"TextSize", 8.0}});
    const StyleSetRef amount = Style({{"TextSize", 8.0}, {"TextAlign", "right"}});
    for (int i = 0; i < 30; ++i) {
        const double y = 10 + 18 * i;
        page->Append(Text(QStringLiteral("E-%1").arg(1000 + i), 10, y, 40, 12, body, false));
        page->Append(Text(QStringLiteral("2026-03-0%1").arg(1 + i % 3), 55, y, 50, 12, body, false));
        page->Append(Text(i % 2 ? QStringLiteral("Writing") : QStringLiteral("AVATAR review"), 110, y, 80, 12, body));
        page->Append(Text(QStringLiteral("%1.50").arg(i % 4), 195, y, 40, 12, amount, false));
        const QString note = i % 5 ? QStringLiteral("call %1").arg(i)
                                   : QStringLiteral("office notes for row %1 that wrap").arg(i);
        page->Append(Text(note, 240, y, 100, 24, body));
    }
    page->Append(Text(QStringLiteral("Total 45.00"), 10, 560, 200, 14,
                      Style({{"TextSize", 10.0}, {"TextAlign", "right"}, {"TextBold", true}})));
    page->Append(
        Text(QStringLiteral("Checked"), 220, 560, 100, 14, Style({{"TextSize", 10.0}, {"TextUnderline", true}})));
    doc->AppendPage(page);
    return doc;
}

// A text measured for its box (one that does not wrap, or a wrapping one
// that fits its line and is placed by its width: the right-aligned total) is
// shaped once for its measure and its drawing, and a text the document
// repeats is not shaped again; other wrapping texts, whose lines the run
// measured or a bound showed to fit, are drawn as the writer shapes them. Every text lands where QPainter::drawText puts it:
// the page's operators are those of the same page drawn text by text on a
// plain QPdfWriter.
TEST(PDFRendererTest, AMeasuredTextIsShapedOnceAndDrawnWhereDrawTextPutsIt)
{
    const auto doc = ListDocument();
    const PageRef page = doc->Page(0);
    QSet<QString> measured;
    for (const ItemRef &item : std::dynamic_pointer_cast<QMR_Zadaru::Page>(page)->Items())
        if (const auto text = std::dynamic_pointer_cast<TextItem>(item); text && !text->WrapLines())
            measured.insert(text->Text());
    measured.insert(QStringLiteral("Total 45.00"));
    ASSERT_EQ(measured.size(), 30 + 3 + 4 + 1);

    TextMeasureCache::ClearThisThread();
    const quint64 before = TextMeasureCache::ThisThread().Shapings();
    QMR_ZadaruDynaPDF::Renderer pdf;
    Export(*doc, pdf);
    EXPECT_EQ(TextMeasureCache::ThisThread().Shapings() - before, quint64(measured.size()));
    // Written again (a second export): nothing is shaped.
    QMR_ZadaruDynaPDF::Renderer again;
    Export(*doc, again);
    EXPECT_EQ(TextMeasureCache::ThisThread().Shapings() - before, quint64(measured.size()));

    QByteArray plain;
    {
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSize(400, 600), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        GraphicsSurface g(&painter, 400, 600);
        GraphicsRenderer renderer(&g);
        Render(page, &renderer, ViewOf(1));
    }
    const QList<QByteArray> expected = PdfContents(plain);
    ASSERT_EQ(expected.size(), 1);
    EXPECT_EQ(PdfContents(pdf.m_sBuffer), expected);
    EXPECT_EQ(PdfContents(again.m_sBuffer), expected);

    const QString path = PdfTemp("list.pdf");
    WriteAll(path, pdf.m_sBuffer);
    const QString text = RunTool("pdftotext", {"-layout", path, "-"});
    for (const char *shown :
         {"E-1029", "2026-03-03", "AVATAR review", "3.50", "call 29", "office notes", "row 25", "Total 45.00", "Checked"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown;
    TextMeasureCache::ClearThisThread();
}
}  // namespace
