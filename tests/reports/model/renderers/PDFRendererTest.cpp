#include "reports/model/renderers/OutputTestSupport.h"
#include "reports/model/renderers/RenderFixture.h"

#include "platform/RuntimeException.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/renderers/GraphicsRenderer.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"
#include "platform/GraphicsSurface.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace RenderFixture;

QString Temp(const QString &name)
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
    const QString path = Temp("report.pdf");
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
    const QString copy = Temp("copy.pdf");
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
    const QString path = Temp("full.pdf");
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
    const QString aborted = Temp("aborted.pdf");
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
    const QString path = Temp("alpha.pdf");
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

}  // namespace
