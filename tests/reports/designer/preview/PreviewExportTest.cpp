/*
 * Checks what SaveAsPDF and SaveAsCSV propose, write and open, using pages built by RowPages
 * instead of the engine. Run plants those pages through the pane's source and waits for the
 * document; a DialogRecorder then answers the file dialog, and the fixture's Opener collects in
 * opened what would have been launched. The folder of the last export is remembered across panes,
 * so the fixture forgets it before each test and the first proposal falls in the home folder.
 */
#include "reports/designer/preview/PreviewFixture.h"

#include "reports/model/View.h"
#include "reports/model/renderers/OutputTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The box around the dark pixels of a picture (text and lines).
QRect DarkBox(const QImage &image)
{
    // Uniting a null rectangle with another gives the other, so the box starts at the first dark
    // pixel. A picture without any returns an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Uses the same threshold as DarkBox, so both judge the same pixels and faint smoothed edges count
// in neither.
int DarkCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

class PreviewExportTest : public PreviewFixture {
protected:
    // A finished run of `pages` pages in the pane.
    void Run(int pages)
    {
        Show();
        // Captures the page count by value because the pane keeps this function after Run has
        // returned. The body report only starts the run; its band does not shape these pages.
        pane->source = [pages](QMR_Thread &) { return RowPages("Export", pages); };
        pane->LoadReportJSON(loaded(), BodyReport(), nullptr);
        ASSERT_TRUE(WaitFinished());
        ASSERT_TRUE(Shown());
    }
    // Only joins the names: the file itself is not created, which the checks for a missing file
    // depend on.
    QString Target(const QString &name) { return QDir(TestEnvironment::NewFolder("export")).filePath(name); }
};

} // namespace

TEST_F(PreviewExportTest, PDFReadsBackAndItsFirstPageMatchesTheScreen)
{
    Run(3);
    const QString path = Target("report.pdf");
    DialogRecorder recorder;
    recorder.PushTextAnswer(path);
    pane->ReportName = "Hours per activity.zadaru_report";
    pane->SaveAsPDF();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().kind, "SaveFileDialog");
    // The report's name, proposed in the home folder before any export.
    EXPECT_EQ(recorder.Last().message, QDir::home().filePath("Hours per activity.pdf"));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(opened, QStringList { path });

    const QString info = RunTool("pdfinfo", { path });
    // The line break right after the name shows that the report's suffix was dropped from the
    // title as well.
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Hours per activity\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3"))) << info.toStdString();
    EXPECT_TRUE(info.contains("612 x 792 pts")) << info.toStdString();
    const QString text = RunTool("pdftotext", { "-layout", path, "-" });
    // A row's number is page * 100 + row, so 305 is row 5 of page 3 and proves that the last page
    // was written to its end.
    for (const char *expected : { "Export page 1", "Export p2 r5", "305", "a, b" })
        EXPECT_TRUE(text.contains(expected)) << expected;

    // Page 1 as poppler draws it against the page the viewer shows at 100%.
    const QString prefix = QFileInfo(path).path() + "/page1";
    // At 72 dpi one pixel is one point, so the page comes out as 612 x 792 pixels, the viewer's
    // scale at 100%. With -singlefile the name is the prefix plus ".png", without a page number.
    RunTool("pdftoppm", { "-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", path, prefix });
    const QImage pdfPage = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(pdfPage.size(), QSize(612, 792));
    DesignerWindows::Screenshot(window.get(), "preview-before-pdf-compare");
    const QImage screen = pane->ctlViewer()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(pane->ctlViewer()->View());
    const QMR_Zadaru::View view = *pane->ctlViewer()->View();
    const int left = int(view.ViewXFromX(0)), top = int(view.ViewYFromY(0));
    // The part of the page the viewer shows (its upper part).
    const QRect shown
        = QRect(left, top, 612, 792).intersected(QRect(QPoint(0, 0), screen.size()).adjusted(0, 0, -20, -20));
    const QImage screenPart = screen.copy(shown);
    // The same area in the page's own coordinates: with the page's corner at (120, 10) in the
    // viewer, viewer pixel (130, 30) is PDF pixel (10, 20).
    const QImage pdfPart = pdfPage.copy(shown.translated(-left, -top));
    const QRect screenBox = DarkBox(screenPart), pdfBox = DarkBox(pdfPart);
    // Two blank pictures would agree in everything that follows.
    ASSERT_FALSE(screenBox.isEmpty());
    EXPECT_LE(std::abs(screenBox.left() - pdfBox.left()), 2);
    EXPECT_LE(std::abs(screenBox.top() - pdfBox.top()), 2);
    EXPECT_LE(std::abs(screenBox.right() - pdfBox.right()), 3);
    EXPECT_LE(std::abs(screenBox.bottom() - pdfBox.bottom()), 2);
    const int screenInk = DarkCount(screenPart), pdfInk = DarkCount(pdfPart);
    // Two renderers smooth text differently, so the ink may differ by less than a third of the
    // larger count: 3000 against 2100 passes, 3000 against 2000 does not.
    EXPECT_LT(std::abs(screenInk - pdfInk), std::max(screenInk, pdfInk) / 3) << screenInk << " " << pdfInk;
}

TEST_F(PreviewExportTest, CSVRowsAndTheFolderIsOpened)
{
    Run(2);
    const QString path = Target("export.csv");
    {
        // An existing file must be replaced, not appended to. The inner scope closes it before the
        // export writes to the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale\r\n");
    }
    DialogRecorder recorder;
    recorder.PushTextAnswer(path);
    pane->SaveAsCSV();
    // A report never saved is "Untitled".
    EXPECT_EQ(recorder.Last().message, QDir::home().filePath("Untitled.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList expected;
    for (int p = 1; p <= 2; ++p) {
        // The page's title is a text outside any group: it joins the row
        // before it (none on the first page).
        for (int r = 1; r <= 5; ++r) {
            // The first row is Export p1 r1,101,"a, b"; the third cell is quoted because it
            // contains a comma.
            expected << QStringLiteral("Export p%1 r%2,%3,\"a, b\"").arg(p).arg(r).arg(p * 100 + r);
        }
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Ten rows and the first page's title make 11 lines; the second title adds none, as it ends
    // the line of page 1's row 5.
    ASSERT_EQ(lines.size(), 11) << lines.join("|").toStdString();
    EXPECT_EQ(lines[0], "Export page 1");
    EXPECT_EQ(lines.mid(1, 4), expected.mid(0, 4));
    EXPECT_EQ(lines[5], expected[4] + ",Export page 2");
    EXPECT_EQ(lines.mid(6), expected.mid(5));
    EXPECT_FALSE(lines.contains("stale"));
    EXPECT_EQ(opened, QStringList { QFileInfo(path).absolutePath() });
    // The pane shows what it showed.
    EXPECT_EQ(pane->ctlViewer()->CurrentPage(), 0);
    EXPECT_EQ(pane->pmSize()->currentIndex(), 3);

    // The next export is proposed in the folder of this one.
    recorder.PushTextAnswer(QString());
    pane->ReportName = "Hours.zadaru_report";
    pane->SaveAsPDF();
    EXPECT_EQ(recorder.Last().message, QDir(QFileInfo(path).absolutePath()).filePath("Hours.pdf"));
}

TEST_F(PreviewExportTest, AWriteThatFailsGetsABoxWritesNothingAndOpensNothing)
{
    // A document has to be there, since without one the export ends after the file dialog and no
    // error box comes.
    Run(1);
    for (const bool pdf : { true, false }) {
        for (const QString &path : UnwritablePaths(pdf ? "report.pdf" : "export.csv")) {
            SCOPED_TRACE(path.toStdString() + (pdf ? " pdf" : " csv"));
            const QString folder = QFileInfo(path).absolutePath();
            // Comparing the whole folder listing also catches a partial or temporary file left
            // under another name.
            const QStringList before = QDir(folder).entryList();
            DialogRecorder recorder;
            recorder.PushTextAnswer(path);
            pdf ? pane->SaveAsPDF() : pane->SaveAsCSV();
            // A new recorder for each path keeps the count to one export: the file dialog, then
            // the error box.
            ASSERT_EQ(recorder.Count(), 2);
            EXPECT_EQ(recorder.Records()[1].kind, "MessageDialog");
            EXPECT_EQ(recorder.Records()[1].message, "Error");
            EXPECT_FALSE(recorder.Records()[1].explanation.isEmpty());
            EXPECT_EQ(QDir(folder).entryList(), before);
            EXPECT_TRUE(opened.isEmpty());
        }
    }
}

TEST_F(PreviewExportTest, NoDocumentOrACancelWritesNothingAndSaysNothing)
{
    // Shows the pane without a run, so there is no document to export.
    Show();
    for (const bool pdf : { true, false }) {
        const QString path = Target(pdf ? "none.pdf" : "none.csv");
        // Cancelled dialog, then a chosen file without a document.
        for (const QString &answer : { QString(), path }) {
            DialogRecorder recorder;
            recorder.PushTextAnswer(answer);
            pdf ? pane->SaveAsPDF() : pane->SaveAsCSV();
            // The file dialog comes up even without a document, and no message follows it in
            // either case.
            EXPECT_EQ(recorder.Count(), 1);
            EXPECT_FALSE(QFileInfo::exists(path));
        }
    }
    EXPECT_TRUE(opened.isEmpty());
}
