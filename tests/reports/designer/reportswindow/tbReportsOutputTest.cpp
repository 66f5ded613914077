#include "core/EngineTestHelper.h"
#include "platform/CupsTestServer.h"
#include "platform/DialogRecorder.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/MemorySecretBackend.h"
#include "platform/MessageDialog.h"
#include "platform/SMTPTestServer.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "platform/SecretStore.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/PrinterSetup.h"
#include "reports/designer/preferences/winPreferences.h"
#include "reports/designer/preview/EmailSender.h"
#include "reports/designer/preview/ExportProgress.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/ReportsToolbar.h"
#include "reports/designer/reportswindow/SegmentedControl.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
#include "reports/model/Document.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/renderers/OutputTestSupport.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include "reports/designer/reportswindow/ProgressWheel.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Entries over three activities, 30 a page in the report below: "entry 001"
// to "entry <count>".
void AddEntries(SQLiteDatabase &db, int count)
{
    ASSERT_TRUE(db.SQLExecute(QStringLiteral("INSERT INTO activities (id, name, publish) VALUES "
                                             "(1, 'Design', 1), (2, 'Meetings', 0), (3, 'Support', 1)")));
    db.SQLExecute(QStringLiteral("BEGIN"));
    for (int i = 1; i <= count; ++i)
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("INSERT INTO entries (dateTime, duration, activityId, entry) "
                                                 "VALUES (?, ?, ?, ?)"),
                                  {QStringLiteral("2026-12-01 %1:%2:00").arg(8 + i / 60, 2, 10, QLatin1Char('0'))
                                       .arg(i % 60, 2, 10, QLatin1Char('0')),
                                   15 * (i % 4 + 1), i % 3 + 1,
                                   QStringLiteral("entry %1").arg(i, 3, 10, QLatin1Char('0'))}));
    db.SQLExecute(QStringLiteral("COMMIT"));
}

// Entries with their activity's name (through the relation the window
// enters by hand), a page header on every page.
JSONItemRef EntriesReport(double pageWidth = 612, double pageHeight = 792)
{
    auto json = JSONItem::Parse(QStringLiteral(R"({
      "PageLayout": {"PageWidth": %1, "PageHeight": %2, "PageLeftMargin": 36, "PageRightMargin": 36,
                     "PageTopMargin": 36, "PageBottomMargin": 36},
      "Bands": [
        {"type": "Header", "index": 0, "left": 36, "top": 0, "height": 24,
         "Items": [{"type": "text", "uid": "Head", "data": "Time entries", "position": [10, 4, 300, 16]}]},
        {"type": "Body", "index": 1, "left": 36, "top": 30, "height": 22,
         "Items": [{"type": "field", "uid": "Entry", "data": "entries.entry", "FieldName": "entries.entry",
                    "Alias": "entries.entry", "position": [10, 2, 150, 18]},
                   {"type": "field", "uid": "Kind", "data": "activities.name", "FieldName": "activities.name",
                    "Alias": "activities.name", "position": [200, 2, 150, 18]}]}
      ]})")
                                   .arg(pageWidth)
                                   .arg(pageHeight));
    return json;
}

// A printer writing PDF into `file`, with the page range and copies the
// print dialog would have left.
struct PrintChoice {
    int from = 0;
    int to = 0;
    int copies = 1;
};

class ReportsOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        PreferencesModule::Reset();
        SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
        keepPrint = tbReports::PrintDialog;
        keepSetup = tbReports::PageSetupDialog;
        keepOpener = tbReports::Opener;
        tbReports::Opener = [this](const QString &target) { opened << target; };
    }
    void TearDown() override
    {
        window.reset();
        tbReports::PrintDialog = keepPrint;
        tbReports::PageSetupDialog = keepSetup;
        tbReports::Opener = keepOpener;
        PreferencesModule::Reset();
        PreferencesModule::SetApplicationDataFolder(QString());
        SecretStore::SetBackend(nullptr);
        EngineTestHelper::Stop();
    }

    // A shown window whose preview has run `definition` over the window's own
    // connection to the engine's time.db.
    void RunInWindow(const JSONItemRef &definition)
    {
        // An error box of the run is recorded, never shown.
        DialogRecorder recorder;
        ASSERT_NO_FATAL_FAILURE(RunToTheEnd(definition));
        ASSERT_EQ(recorder.Count(), 0) << recorder.Last().explanation.toStdString();
        document = window->ctlPreview()->ctlViewer()->Document();
        ASSERT_TRUE(document);
    }

    // The same run, whatever its end; its boxes go to the caller's recorder.
    void RunToTheEnd(const JSONItemRef &definition)
    {
        window = std::make_unique<tbReports>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->SwitchView(1);
        auto finished = std::make_shared<bool>(false);
        QObject::connect(window->ctlPreview(), &PreviewCC::ReportFinished, [finished] { *finished = true; });
        // The stored database description, as the designer writes it into
        // every definition: it carries the window's hand-made relation.
        const auto wrapper = window->ctlDesigner()->oDBWrapper;
        definition->SetValue(QStringLiteral("DBInfo"),
                             Variant(wrapper->oDBInfo->ToJSON(std::make_shared<Dictionary>(), true)));
        window->ctlPreview()->LoadReportJSON(wrapper, definition, nullptr);
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished; }, 60000));
    }

    // Prints through the window into a PDF (`into`, or a new file) and gives its path.
    QString PrintToPDF(const PrintChoice &choice, const QString &into = QString())
    {
        const QString pdf = into.isEmpty()
            ? QDir(TestEnvironment::NewFolder(QStringLiteral("print"))).filePath("out.pdf")
            : into;
        tbReports::PrintDialog = [pdf, choice](PrinterSetup &setup, QWidget *) {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setResolution(std::min(printer->resolution(), setup.MaxHorizontalResolution > 0
                                                                      ? setup.MaxHorizontalResolution
                                                                      : printer->resolution()));
            setup.ApplyTo(*printer);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setFromTo(choice.from, choice.to);
            printer->setCopyCount(choice.copies);
            return printer;
        };
        window->HandlePrint();
        return pdf;
    }

    // Watches the progress dialog of an export, a print or a mail: each of
    // its steps is counted in `steps`, checked to be modal to the window and
    // its text kept in `progressLabel`; at step `cancelAt` its Cancel is
    // pressed as a user would.
    void CancelProgressAt(int cancelAt)
    {
        ExportProgress::Watcher = [this, cancelAt](QProgressDialog &dialog) {
            ++steps;
            progressLabel = dialog.labelText();
            EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
            EXPECT_EQ(dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr, window.get());
            if (steps == cancelAt) {
                auto *cancel = dialog.findChild<QPushButton *>();
                ASSERT_TRUE(cancel);
                EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                cancel->click();
            }
        };
    }

    // The preview's mail goes to `server` on loopback, without TLS, to
    // boss@example.org.
    PreviewCC *MailTo(const SMTPTestServer &server, const SMTPTestServer::Options &options)
    {
        PreferencesModule::ReadPrefs();
        PreferencesModule::SetPref("ServerAddress", "String", QStringLiteral("127.0.0.1"));
        PreferencesModule::SetPref("ServerPort", "String", QString::number(server.Port()));
        PreferencesModule::SetPref("ServerUserName", "String", options.user);
        PreferencesModule::SetPref("ServerPassword", "String", winPreferences::EncodePassword(options.password));
        PreferencesModule::SetPref("EMailSecureConnection", "boolean", false);
        PreferencesModule::SetPref("ConnectionType", "Integer", 0);
        PreviewCC *pane = window->ctlPreview();
        pane->RecipientPrompt = [](const QString &, QString &recipient) {
            recipient = QStringLiteral("boss@example.org");
            return true;
        };
        return pane;
    }

    std::unique_ptr<tbReports> window;
    std::shared_ptr<QMR_Zadaru::Document> document;
    int steps = 0;
    QString progressLabel;
    QStringList opened;
    decltype(tbReports::PrintDialog) keepPrint;
    decltype(tbReports::PageSetupDialog) keepSetup;
    decltype(tbReports::Opener) keepOpener;
};

// Each page's text, by pdftotext.
QStringList PageTexts(const QString &pdf)
{
    QStringList pages = RunTool("pdftotext", {"-layout", pdf, "-"}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

}  // namespace

TEST_F(ReportsOutputTest, ARunOverTheTimeDatabaseExportsNumberedHTMLPages)
{
    AddEntries(*App().Engine->TimeDB, 300);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 10);
    EXPECT_TRUE(window->ReportsToolbar1()->Print->isEnabled());
    EXPECT_EQ(window->ppView()->currentIndex(), 1);
    DesignerWindows::Screenshot(window.get(), QStringLiteral("reports-window-preview"));

    // A folder that holds an earlier, longer export: the ten pages are
    // replaced, the others stay.
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("html"));
    for (const char *name : {"page_01.html", "page_11.html", "page_15.html"})
        WriteText(QDir(folder).filePath(name), "stale");
    DialogRecorder recorder;
    recorder.PushTextAnswer(folder);
    window->HandleExportHTML();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().kind, QStringLiteral("SelectFolderDialog"));
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Select a folder to export the HTML report"));
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    QStringList expected;
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("page_%1.html").arg(n, 2, 10, QLatin1Char('0'));
    expected << QStringLiteral("page_11.html") << QStringLiteral("page_15.html");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ReadText(QDir(folder).filePath("page_11.html")), QStringLiteral("stale"));
    // Page 1 holds the first thirty entries with their activities; page 10 the last.
    const QString first = ReadText(QDir(folder).filePath("page_01.html"));
    EXPECT_TRUE(first.trimmed().startsWith(
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"")))
        << first.left(200).toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("charset=UTF-8")));
    for (const char *text : {"Time entries", "entry 001", "Meetings", "Support", "Design"})
        EXPECT_TRUE(first.contains(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(first.contains(QStringLiteral("entry 300")));
    EXPECT_TRUE(ReadText(QDir(folder).filePath("page_10.html")).contains(QStringLiteral("entry 300")));
    EXPECT_EQ(opened, QStringList{folder});
}

TEST_F(ReportsOutputTest, AnHTMLExportThatCannotBeWrittenKeepsTheOldPagesAndSaysSo)
{
    AddEntries(*App().Engine->TimeDB, 60);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 2);
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("html-full"));
    for (const char *name : {"page_1.html", "page_2.html"})
        WriteText(QDir(folder).filePath(name), "the last export");

    // The disk is full after a few hundred bytes: no page fits.
    DialogRecorder recorder;
    recorder.PushTextAnswer(folder);
    {
        const FullDisk disk(300);
        window->HandleExportHTML();
    }
    ASSERT_EQ(recorder.Count(), 2);
    EXPECT_EQ(recorder.Records()[1].kind, QStringLiteral("MessageDialog"));
    EXPECT_EQ(recorder.Records()[1].message, QStringLiteral("Error"));
    // An error, with the error icon, as the other exports' failures are told.
    EXPECT_EQ(recorder.Records()[1].icon, int(MessageDialog::IconType::Stop));
    EXPECT_TRUE(recorder.Records()[1].explanation.startsWith(
        QStringLiteral("The file ") + QDir(folder).filePath("page_1.html") + " could not be written: "))
        << recorder.Records()[1].explanation.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"page_1.html", "page_2.html"}));
    for (const char *name : {"page_1.html", "page_2.html"})
        EXPECT_EQ(ReadText(QDir(folder).filePath(name)), QStringLiteral("the last export")) << name;
    EXPECT_TRUE(opened.isEmpty());

    // With room again the same command replaces both pages.
    recorder.PushTextAnswer(folder);
    window->HandleExportHTML();
    EXPECT_EQ(recorder.Count(), 3);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"page_1.html", "page_2.html"}));
    EXPECT_TRUE(ReadText(QDir(folder).filePath("page_2.html")).contains(QStringLiteral("entry 060")));
    EXPECT_EQ(opened, QStringList{folder});
}

// A folder in the way of the second page's name: the export stops there and
// the folder holds what it held before, the first page's old text or no first
// page, never the new first page beside the old third.
TEST_F(ReportsOutputTest, AnHTMLExportStoppedByAFolderInThePlaceOfAPageLeavesNoPageReplaced)
{
    AddEntries(*App().Engine->TimeDB, 90);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 3);
    const struct {
        const char *name;
        bool oldFirstPage;
    } cases[] = { { "over an earlier export", true }, { "with no first page before", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnvironment::NewFolder(QStringLiteral("html-blocked"));
        const QDir dir(folder);
        if (c.oldFirstPage)
            WriteText(dir.filePath("page_1.html"), "the last export");
        WriteText(dir.filePath("page_3.html"), "the last export");
        ASSERT_TRUE(dir.mkpath(QStringLiteral("page_2.html/notes")));
        const QStringList before
            = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);

        DialogRecorder recorder;
        recorder.PushTextAnswer(folder);
        window->HandleExportHTML();
        ASSERT_EQ(recorder.Count(), 2);
        EXPECT_EQ(recorder.Records()[1].kind, QStringLiteral("MessageDialog"));
        EXPECT_TRUE(recorder.Records()[1].explanation.startsWith(
            QStringLiteral("The file ") + dir.filePath("page_2.html") + " could not be written: "))
            << recorder.Records()[1].explanation.toStdString();
        EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), before);
        for (const char *name : { "page_1.html", "page_3.html" }) {
            if (QFileInfo::exists(dir.filePath(name))) {
                EXPECT_EQ(ReadText(dir.filePath(name)), QStringLiteral("the last export")) << name;
            }
        }
        EXPECT_TRUE(QFileInfo(dir.filePath("page_2.html/notes")).isDir());
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(ReportsOutputTest, AnHTMLExportRemovesWhatAnExportCutShortLeftInTheFolder)
{
    AddEntries(*App().Engine->TimeDB, 60);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 2);
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("html-cut"));
    // What an export killed halfway leaves: its hidden folder with the pages
    // it had written, under the name the export gives it.
    const auto stagingWith = [&](const QStringList &files) {
        QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".html-export-XXXXXX")));
        staging.setAutoRemove(false);
        for (const QString &name : files)
            WriteText(QDir(staging.path()).filePath(name), "cut short");
        return QFileInfo(staging.path()).fileName();
    };
    const QString abandoned = stagingWith({ "page_1.html", "page_2.html" });
    const QString underWay = stagingWith({ "page_1.html" });
    const QString withOtherFiles = stagingWith({ "page_1.html", "notes.txt" });
    QDir(folder).mkdir(QStringLiteral(".html-export-mine"));
    // An export under way holds its folder's lock.
    const int held
        = ::open(QFile::encodeName(QDir(folder).filePath(underWay)).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    DialogRecorder recorder;
    recorder.PushTextAnswer(folder);
    window->HandleExportHTML();
    ::close(held);
    EXPECT_EQ(recorder.Count(), 1);
    QStringList expected { ".html-export-mine", underWay, withOtherFiles, "page_1.html", "page_2.html" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    EXPECT_FALSE(expected.contains(abandoned));
    EXPECT_EQ(QDir(QDir(folder).filePath(withOtherFiles)).entryList(QDir::Files, QDir::Name),
        QStringList({ "notes.txt", "page_1.html" }));
    EXPECT_TRUE(ReadText(QDir(folder).filePath("page_2.html")).contains(QStringLiteral("entry 060")));
}

TEST_F(ReportsOutputTest, PrintingDrawsTheRunsPagesScaledToTheSheetInTheChosenRangeAndCopies)
{
    AddEntries(*App().Engine->TimeDB, 100);  // four pages
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 4);
    int pageSetups = 0;
    tbReports::PageSetupDialog = [&pageSetups](PrinterSetup &, QWidget *) {
        ++pageSetups;
        return true;
    };

    const auto firstEntries = [](const QString &pdf) {
        QStringList firsts;
        for (const QString &page : PageTexts(pdf)) {
            EXPECT_TRUE(page.contains(QStringLiteral("Time entries")));
            firsts << QRegularExpression(QStringLiteral("entry \\d{3}")).match(page).captured(0);
        }
        return firsts;
    };
    // Every page, in order, each its own sheet.
    const QStringList all = firstEntries(PrintToPDF({0, 0, 1}));
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.first(), QStringLiteral("entry 001"));
    for (int i = 1; i < all.size(); ++i) {
        EXPECT_LT(all[i - 1], all[i]);
    }
    struct Case {
        PrintChoice choice;
        QStringList sheets;
    };
    const QList<Case> cases = {
        {{2, 9999, 1}, {all[1], all[2], all[3]}},
        {{1, 2, 2}, {all[0], all[1], all[0], all[1]}},
        {{5, 9, 1}, {}},
    };
    for (const Case &c : cases) {
        const QString pdf = PrintToPDF(c.choice);
        if (c.sheets.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(pdf)) << "a range beyond the document prints nothing";
            EXPECT_EQ(window->lblLoadStatus()->text(),
                QStringLiteral("Nothing was printed: the report has 4 pages, the range starts at page 5."));
        } else {
            EXPECT_EQ(firstEntries(pdf), c.sheets);
            EXPECT_EQ(window->lblLoadStatus()->text(), QString());
        }
    }
    // Without a set-up of the report's own, each print asks for one that is
    // not kept.
    EXPECT_EQ(pageSetups, 4);
    EXPECT_FALSE(window->ctlDesigner()->PrinterSetup());

    // A Letter page on a Letter sheet fills it: the header's words stand
    // where the page puts them (36 + 10 points from the left edge).
    const QString pdf = PrintToPDF({1, 1, 1});
    EXPECT_TRUE(RunTool("pdfinfo", {pdf}).contains(QRegularExpression("Page size:\\s+612 x 792 pts")));
    // Titled as the PDF export of the same report, which has no name yet.
    EXPECT_TRUE(RunTool("pdfinfo", { pdf }).contains(QRegularExpression("Title:\\s+Untitled\n")))
        << RunTool("pdfinfo", { pdf }).toStdString();
    const QString boxes = RunTool("pdftotext", {"-bbox", pdf, "-"});
    const QRegularExpressionMatch word
        = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Time<")).match(boxes);
    ASSERT_TRUE(word.hasMatch()) << boxes.left(800).toStdString();
    EXPECT_NEAR(word.captured(1).toDouble(), 46, 2);
    EXPECT_NEAR(word.captured(2).toDouble(), 40, 4);
}

TEST_F(ReportsOutputTest, APrintToAFileThatCannotBeWrittenKeepsTheOldFileAndSaysSo)
{
    AddEntries(*App().Engine->TimeDB, 100); // four pages
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 4);
    tbReports::PageSetupDialog = [](PrinterSetup &, QWidget *) { return true; };
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("print-full"));
    const QString pdf = QDir(folder).filePath(QStringLiteral("out.pdf"));
    WriteText(pdf, "the last print");

    // The disk is full after a few kilobytes: the four pages do not fit.
    DialogRecorder recorder;
    {
        const FullDisk disk(4000);
        PrintToPDF({ 0, 0, 1 }, pdf);
    }
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().kind, QStringLiteral("MessageDialog"));
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Error"));
    EXPECT_TRUE(
        recorder.Last().explanation.startsWith(QStringLiteral("The file ") + pdf + " could not be written"))
        << recorder.Last().explanation.toStdString();
    EXPECT_EQ(ReadText(pdf), QStringLiteral("the last print"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("out.pdf") });

    // With room again the same print replaces it with every page.
    PrintToPDF({ 0, 0, 1 }, pdf);
    EXPECT_EQ(recorder.Count(), 1);
    const QStringList pages = PageTexts(pdf);
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages.first().contains(QStringLiteral("entry 001")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("entry 100")));
}

// Each export and the print, cancelled at the progress dialog's third page
// as a user would press its Cancel: nothing is written or opened, an older
// file at the target stays as it was, nothing is left beside it, and the
// status line says so.
TEST_F(ReportsOutputTest, AnExportOrPrintCancelledAtItsProgressDialogWritesNothing)
{
    AddEntries(*App().Engine->TimeDB, 300);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 10);
    tbReports::PageSetupDialog = [](PrinterSetup &, QWidget *) { return true; };
    constexpr int cancelAt = 3;
    CancelProgressAt(cancelAt);
    const ScopeGuard unwatch([] { ExportProgress::Watcher = nullptr; });

    struct Case {
        const char *kind;
        const char *target; // the file, or for HTML its first page
        std::function<void(const QString &path, DialogRecorder &recorder)> command;
        const char *status;
    };
    const QList<Case> cases = {
        { "PDF", "report.pdf",
            [&](const QString &path, DialogRecorder &recorder) {
                recorder.PushTextAnswer(path);
                window->HandleExportPDF();
            },
            "PDF export cancelled: nothing was written." },
        { "CSV", "report.csv",
            [&](const QString &path, DialogRecorder &recorder) {
                recorder.PushTextAnswer(path);
                window->HandleExportCSV();
            },
            "CSV export cancelled: nothing was written." },
        { "HTML", "page_01.html",
            [&](const QString &path, DialogRecorder &recorder) {
                recorder.PushTextAnswer(QFileInfo(path).absolutePath());
                window->HandleExportHTML();
            },
            "HTML export cancelled: nothing was written." },
        { "print", "printed.pdf",
            [&](const QString &path, DialogRecorder &) {
                PrintToPDF({ 0, 0, 1 }, path);
            },
            "Print cancelled: nothing was printed." },
    };
    for (const Case &c : cases) {
        for (const bool older : { false, true }) {
            SCOPED_TRACE(std::string(c.kind) + (older ? " over an older file" : " into an empty folder"));
            const QString folder = TestEnvironment::NewFolder(QStringLiteral("cancelled"));
            const QString path = QDir(folder).filePath(QString::fromLatin1(c.target));
            if (older)
                WriteText(path, "the last export");
            const QStringList before
                = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            window->lblLoadStatus()->clear();
            steps = 0;
            DialogRecorder recorder;
            c.command(path, recorder);
            // Stopped at the page of the cancel, with no box of its own.
            EXPECT_EQ(steps, cancelAt);
            EXPECT_EQ(recorder.Count(), QString::fromLatin1(c.kind) == "print" ? 0 : 1);
            EXPECT_EQ(
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                before);
            if (older)
                EXPECT_EQ(ReadText(path), QStringLiteral("the last export"));
            else
                EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(window->lblLoadStatus()->text(), QString::fromLatin1(c.status));

            // Done again to the end, it no longer reads as cancelled.
            ExportProgress::Watcher = nullptr;
            const QString again = QDir(TestEnvironment::NewFolder(QStringLiteral("again")))
                                      .filePath(QString::fromLatin1(c.target));
            DialogRecorder answers;
            c.command(again, answers);
            EXPECT_TRUE(QFileInfo::exists(again));
            EXPECT_EQ(window->lblLoadStatus()->text(), QString());
            CancelProgressAt(cancelAt);
            opened.clear();
        }
    }

    // Left alone, the same print writes every page.
    ExportProgress::Watcher = nullptr;
    const QString pdf = PrintToPDF({ 0, 0, 1 });
    EXPECT_EQ(PageTexts(pdf).size(), 10);
}

// Printed to a print queue of a real scheduler: cancelled at the progress
// dialog's third of ten pages, the queue never gets a job and the status
// line says nothing was printed; with the disk full while the pages are
// drawn, no job either, and an error box says why; left alone, the print
// reaches the queue as one job of all ten pages.
TEST_F(ReportsOutputTest, APrintToAQueueReachesItWholeOrNotAtAll)
{
    if (!CupsTestServer::Available())
        GTEST_SKIP() << "cupsd and lpadmin are not installed (scripts/setup.sh installs them)";
    CupsTestServer server;
    ASSERT_TRUE(server.Start(QStringLiteral("tbqueue"))) << server.Error().toStdString();
    AddEntries(*App().Engine->TimeDB, 300);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 10);
    tbReports::PageSetupDialog = [](PrinterSetup &, QWidget *) { return true; };
    tbReports::PrintDialog = [](PrinterSetup &setup, QWidget *) {
        auto printer = std::make_unique<QPrinter>(
            QPrinterInfo::printerInfo(QStringLiteral("tbqueue")), QPrinter::HighResolution);
        printer->setResolution(300);
        setup.ApplyTo(*printer);
        return printer;
    };
    const ScopeGuard unwatch([] { ExportProgress::Watcher = nullptr; });

    constexpr int cancelAt = 3;
    CancelProgressAt(cancelAt);
    {
        DialogRecorder recorder;
        window->HandlePrint();
        EXPECT_EQ(steps, cancelAt);
        EXPECT_EQ(recorder.Count(), 0);
        EXPECT_EQ(window->lblLoadStatus()->text(), QStringLiteral("Print cancelled: nothing was printed."));
        // A job handed over is the scheduler's at once, done or not.
        EXPECT_EQ(server.JobCount(), 0);
    }
    ExportProgress::Watcher = nullptr;
    window->lblLoadStatus()->clear();
    {
        DialogRecorder recorder;
        {
            const FullDisk disk(4000);
            window->HandlePrint();
        }
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Error"));
        EXPECT_EQ(recorder.Last().explanation,
            QStringLiteral(
                "The print could not be sent to the printer tbqueue: only part of it reached the disk"));
        EXPECT_EQ(server.JobCount(), 0);
    }
    {
        DialogRecorder recorder;
        window->HandlePrint();
        EXPECT_EQ(recorder.Count(), 0);
        ASSERT_TRUE(server.WaitForDocuments(1));
        // Named as its PDF export is.
        EXPECT_EQ(server.JobTitles(), QStringList { QStringLiteral("Untitled") });
        const QStringList pages = PageTexts(server.Documents().first());
        ASSERT_EQ(pages.size(), 10);
        EXPECT_TRUE(pages.first().contains(QStringLiteral("entry 001")));
        EXPECT_TRUE(pages.last().contains(QStringLiteral("entry 300")));
        EXPECT_EQ(window->lblLoadStatus()->text(), QString());
        // Drawn on the sheet as a print to a file draws it: the header's
        // first word stands where it does there (36 + 10 points from the
        // left edge of a Letter sheet).
        const QString boxes
            = RunTool("pdftotext", { "-bbox", "-f", "1", "-l", "1", server.Documents().first(), "-" });
        const QRegularExpressionMatch word
            = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Time<"))
                  .match(boxes);
        ASSERT_TRUE(word.hasMatch()) << boxes.left(800).toStdString();
        EXPECT_NEAR(word.captured(1).toDouble(), 46, 2);
        EXPECT_NEAR(word.captured(2).toDouble(), 40, 4);
        EXPECT_TRUE(RunTool("pdfinfo", { server.Documents().first() })
                        .contains(QRegularExpression("Page size:\\s+612 x 792 pts")));
    }
}

// An e-mail cancelled at its attachment's progress dialog, at the third of
// ten pages as a user would press its Cancel: the server on loopback is never
// reached, no box comes up, nothing is left in the temporary folder, and the
// status line says so. The next mail goes out as usual.
TEST_F(ReportsOutputTest, AnEmailCancelledWhileItsPDFIsMadeSendsNothing)
{
    SMTPTestServer::Options options;
    options.user = QStringLiteral("reports@example.com");
    options.password = QStringLiteral("s3cret-Pa55");
    SMTPTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    AddEntries(*App().Engine->TimeDB, 300);
    RunInWindow(EntriesReport());
    ASSERT_EQ(document->PageCount(), 10);
    PreviewCC *pane = MailTo(server, options);
    const QString temporary = TestEnvironment::NewFolder(QStringLiteral("tmp"));
    const QByteArray keptTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.toUtf8());
    const ScopeGuard restoreTemporary([&] {
        if (keptTemporary.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", keptTemporary);
    });
    ASSERT_EQ(QDir::tempPath(), temporary);
    constexpr int cancelAt = 3;
    CancelProgressAt(cancelAt);
    const ScopeGuard unwatch([] { ExportProgress::Watcher = nullptr; });

    DialogRecorder recorder;
    window->HandleExportEMailPDF();
    EXPECT_EQ(steps, cancelAt);
    EXPECT_TRUE(progressLabel.contains(QStringLiteral("boss@example.org"))) << progressLabel.toStdString();
    EXPECT_EQ(pane->sock_email()->Pending(), 0);
    EXPECT_FALSE(pane->MailProgress());
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_FALSE(pane->bMailSent);
    EXPECT_EQ(window->lblLoadStatus()->text(), QStringLiteral("Email cancelled: nothing was sent."));
    EXPECT_EQ(
        QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // Left alone, the same mail is made whole and is the server's only one.
    ExportProgress::Watcher = nullptr;
    window->HandleExportEMailPDF();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return pane->sock_email()->Pending() == 0; }));
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_TRUE(pane->bMailSent);
    EXPECT_EQ(server.Events().filter(QRegularExpression(QStringLiteral("^DATA "))).size(), 1)
        << server.Events().join(" | ").toStdString();
    EXPECT_TRUE(server.Message(1).contains("name=\"report.pdf\""));
    EXPECT_TRUE(server.Message(2).isEmpty());
}

// Cancelled on its way, a mail may have reached the server in part: the
// status line says it was cancelled, never that nothing was sent.
TEST_F(ReportsOutputTest, AnEmailCancelledWhileItIsSentSaysSoInTheStatusLine)
{
    SMTPTestServer::Options options;
    options.user = QStringLiteral("reports@example.com");
    options.password = QStringLiteral("s3cret-Pa55");
    options.silent = true;
    SMTPTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    AddEntries(*App().Engine->TimeDB, 3);
    RunInWindow(EntriesReport());
    PreviewCC *pane = MailTo(server, options);
    window->lblLoadStatus()->setText(QString());

    DialogRecorder recorder;
    window->HandleExportEMailPDF();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] {
        return server.Events().contains("CONNECT") && pane->MailProgress() && pane->MailProgress()->isVisible();
    }));
    QPushButton *cancel = pane->MailProgress()->findChild<QPushButton *>();
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->MailProgress(); }));
    EXPECT_EQ(pane->sock_email()->Pending(), 0);
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_FALSE(pane->bMailSent);
    EXPECT_EQ(window->lblLoadStatus()->text(), QStringLiteral("Email cancelled."));
}

// A mail the server refuses at once ends before its progress dialog was due:
// while the box with the server's reply is up, that dialog does not come up
// over it as if the mail were still on its way.
TEST_F(ReportsOutputTest, AMailRefusedAtOnceLeavesOnlyTheBoxThatSaysSo)
{
    SMTPTestServer::Options options;
    options.user = QStringLiteral("reports@example.com");
    options.password = QStringLiteral("s3cret-Pa55");
    options.rejectRecipient = QStringLiteral("boss@example.org");
    SMTPTestServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    AddEntries(*App().Engine->TimeDB, 3);
    RunInWindow(EntriesReport());
    PreviewCC *pane = MailTo(server, options);

    DialogRecorder recorder;
    bool progressOverTheBox = false;
    recorder.WhenAsked([&](const DialogRecord &) {
        // The box runs the event loop while the user reads it, longer than
        // the progress dialog's delay.
        progressOverTheBox = TestEnvironment::ProcessEventsUntil(
            [&] { return pane->MailProgress() && pane->MailProgress()->isVisible(); },
            4 * PreviewCC::MailProgressAfterMs);
    });
    window->HandleExportEMailPDF();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return recorder.Count() > 0; }));
    EXPECT_TRUE(recorder.Last().message.startsWith(QStringLiteral("Server error 550")))
        << recorder.Last().message.toStdString();
    EXPECT_FALSE(progressOverTheBox);
    EXPECT_FALSE(pane->bMailSent);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->MailProgress(); }));
}

TEST_F(ReportsOutputTest, PrintAndExportWithoutARunDoNothing)
{
    window = std::make_unique<tbReports>();
    bool asked = false;
    tbReports::PrintDialog = [&asked](PrinterSetup &, QWidget *) {
        asked = true;
        return std::unique_ptr<QPrinter>();
    };
    tbReports::PageSetupDialog = [&asked](PrinterSetup &, QWidget *) { return asked = true; };
    DialogRecorder recorder;
    // Its button waits for a run; reached anyway, Print says why it prints nothing.
    EXPECT_FALSE(window->btnPrint()->isEnabled());
    window->HandlePrint();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("There is nothing to print yet."));
    window->HandleExportHTML();
    EXPECT_FALSE(asked);
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

// A run that failed in the engine leaves no pages: Print and Export wait for
// a run that made some, instead of asking for a file and writing nothing.
TEST_F(ReportsOutputTest, ARunThatFailedLeavesPrintAndExportDisabled)
{
    const JSONItemRef definition = EntriesReport();
    definition->SetValue(QStringLiteral("WhereConditions"),
        Variant(JSONItem::Parse(QStringLiteral(R"([{"field": "entries.gone", "operator": "=",
                             "value": "1", "andOr": "AND", "type": "SQLite|Integer"}])"))));
    DialogRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(RunToTheEnd(definition));
    ASSERT_GE(recorder.Count(), 1);
    EXPECT_EQ(recorder.Records().first().message, QStringLiteral("Report Error"));
    const auto shown = window->ctlPreview()->ctlViewer()->Document();
    ASSERT_TRUE(!shown || shown->PageCount() == 0);
    // No page to show, and the pane says so: not a page strip reading "1/0".
    const PreviewCC *preview = window->ctlPreview();
    EXPECT_TRUE(preview->lblNoDocument()->isVisibleTo(preview));
    EXPECT_FALSE(preview->lblMaxPages()->isVisibleTo(preview))
        << preview->txtPageNumber()->text().toStdString() << preview->lblMaxPages()->text().toStdString();
    window->Event_EnableMenuItems();
    for (const char *item :
        { "FilePrint", "FileExport", "ExportPDF", "ExportCSV", "ExportHTML", "ExportPDFinEMail" })
        EXPECT_FALSE(window->MenuItem(QString::fromLatin1(item))->isEnabled()) << item;
    EXPECT_FALSE(window->btnPrint()->isEnabled());
}

TEST_F(ReportsOutputTest, ARunWithoutDataEndsInTheErrorBoxAndLeavesTheDefinitionBehind)
{
    struct Case {
        const char *name;
        bool folderInTheWay;
    };
    for (const Case &c : {Case{"written", false}, Case{"a folder in the way", true}}) {
        window = std::make_unique<tbReports>();
        const QString last = tbReports::LastReportRunFile();
        QFile::remove(last);
        QDir().rmdir(last);
        if (c.folderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(last));
        }
        DialogRecorder recorder;
        window->HandleRun();
        // The designer's definition has no field in the body: the preview
        // refuses it before any thread starts.
        ASSERT_EQ(recorder.Count(), 1) << c.name;
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Report Error"));
        // A failed run is an error, and its box says so with the error icon.
        EXPECT_EQ(recorder.Last().icon, int(MessageDialog::IconType::Stop));
        EXPECT_EQ(recorder.Last().buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(recorder.Last().explanation,
                  QStringLiteral("The report has no data to run with. Place a database field in any break band or "
                                 "the body to run this report."));
        EXPECT_EQ(window->ppView()->currentIndex(), 1);
        EXPECT_FALSE(window->pwStatus()->isVisibleTo(window->Content()));
        EXPECT_TRUE(window->lblLoadStatus()->text().isEmpty());
        ASSERT_TRUE(window->mdictWheres);
        if (!c.folderInTheWay) {
            const QByteArray written = [&] {
                QFile file(last);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }();
            EXPECT_EQ(written, window->ctlDesigner()->BuildReportJSON()->ToString().toUtf8());
            EXPECT_FALSE(written.contains('\n'));
        } else {
            EXPECT_TRUE(QFileInfo(last).isDir());
        }
        window.reset();
    }
}

TEST_F(ReportsOutputTest, HTMLPageNamesArePaddedToTheDigitsOfThePageCount)
{
    struct Case {
        qint64 page, count;
        const char *name;
    };
    for (const Case &c : {Case{1, 1, "page_1.html"}, Case{9, 9, "page_9.html"}, Case{1, 10, "page_01.html"},
                          Case{10, 10, "page_10.html"}, Case{7, 100, "page_007.html"},
                          Case{100, 999, "page_100.html"}}) {
        EXPECT_EQ(tbReports::HTMLPageFileName(c.page, c.count), QString::fromLatin1(c.name));
    }
}

TEST_F(ReportsOutputTest, TheSchemaZapperEmptiesOnlyTheStoredDatabaseDescription)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("zap"));
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;  // empty: the file must stay byte for byte
    };
    const QList<Case> cases = {
        {"with DBInfo", R"({"Name":"r","DBInfo":{"Tables":[{"name":"entries"}],"Constants":{"a":1}},"Bands":[]})",
         "{\n  \"Name\": \"r\",\n  \"DBInfo\": {},\n  \"Bands\": []\n}"},
        {"without DBInfo", R"({"Name": "r",   "Bands": []})", ""},
        {"not JSON", "this is no report", ""},
        {"an array", R"([{"DBInfo": {"a": 1}}])", ""},
        // ISO Latin-1: rewritten, its letters would turn into replacement marks.
        {"not UTF-8", "{\"Name\":\"Gr\xFC\xDF" "e\",\"DBInfo\":{\"a\":1},\"Bands\":[]}", ""},
    };
    for (const Case &c : cases) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(c.name) + ".zadaru_report");
        WriteText(path, c.before);
        tbReports::ZapSchema(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after.isEmpty() ? c.before : c.after) << c.name;
    }
    // A disk too full for the new text: the file stays byte for byte, and
    // the failure is told.
    {
        const QString path = QDir(folder).filePath(QStringLiteral("full.zadaru_report"));
        const QByteArray before = QByteArray(R"({"Name":"r","DBInfo":{"Tables":[{"name":"entries"}]},"Bands":[]})");
        WriteText(path, before);
        DialogRecorder recorder;
        {
            const FullDisk disk(16);
            tbReports::ZapSchema(path);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("The report was not changed."));
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("full*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("full.zadaru_report")});
    }
    // Through the command: the report file type's dialog; Cancel writes nothing.
    window = std::make_unique<tbReports>();
    DialogRecorder recorder;
    window->HandleSchemaZapper();
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().title, QStringLiteral("Schema Zapper"));
    EXPECT_EQ(recorder.Last().explanation, QStringLiteral("ZadaruDesigner (*.zadaru_report)"));
}

TEST_F(ReportsOutputTest, StoredBoundsApplyOnlyWhenTheyFitTheWindowsScreen)
{
    window = std::make_unique<tbReports>();
    window->show();
    window->move(100, 80);
    DesignerWindows::Settle();
    const QRect screen = window->screen()->geometry();
    const QRect before = window->geometry();
    // One point beyond the right edge: ignored.
    window->ctlDesigner_WindowSuggestion(QRect(screen.left() + 1, screen.top(), screen.width(), screen.height()));
    EXPECT_EQ(window->geometry(), before);
    // The screen's whole rectangle: applied.
    window->ctlDesigner_WindowSuggestion(screen);
    DesignerWindows::Settle();
    // (Qt's offscreen screen may add its two-pixel frame.) A screen narrower
    // than the window's top row gets the window at that row's width.
    const QRect applied = window->geometry();
    const int width = std::max(screen.width(), window->minimumWidth());
    EXPECT_LE(std::abs(applied.left() - screen.left()) + std::abs(applied.top() - screen.top()), 4);
    EXPECT_LE(std::abs(applied.width() - width) + std::abs(applied.height() - screen.height()), 4);

    // New Window: 10 points right of and below the window that asked.
    window->move(100, 80);
    DesignerWindows::Settle();
    window->HandleNewWindow();
    tbReports *added = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *other = qobject_cast<tbReports *>(widget); other && other != window.get())
            added = other;
    ASSERT_TRUE(added);
    EXPECT_EQ(added->pos(), window->pos() + QPoint(10, 10));
    EXPECT_TRUE(added->ctlDesigner()->oDBWrapper);
    delete added;
}
