/*
 * Drives a preview pane through whole runs over a SQLite database and checks the shown document,
 * the raised signals and the CSV and PDF exports. A test shows the window, hands a report's JSON
 * to LoadReportJSON and pumps events until the host hears ReportFinished or the controls change;
 * only then does it read Shown() and host->seen. Showing comes first because a child of a hidden
 * window never counts as visible. No test here sets the pane's source, so runs fall through to
 * PreviewCC's own RunOverDatabase and RunOverData.
 */
#include "reports/designer/preview/PreviewFixture.h"

#include "platform/MemorySecretBackend.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SecretStore.h"
#include "reports/engine/DataArrayQMR.h"
#include "reports/model/ImageItem.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/renderers/OutputTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A report of the fixture's entries: a label, the note and the minutes per
// row, and a picture the body script may name.
JSONItemRef ScriptedReport(const QString &script)
{
    auto json = JSONItem::Parse(QStringLiteral(R"({
      "PageLayout": {"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 36, "PageRightMargin": 36,
                     "PageTopMargin": 36, "PageBottomMargin": 36},
      "Styles": [{"name": "Loud", "Type": "Text", "TextFont": "DejaVu Sans", "TextSize": "14", "Bold": "True",
                  "TextAlign": "Left", "TextColor": "&h00C00000", "FillColor": "&h00FFFF80"}],
      "Bands": [
        {"type": "Header", "index": 0, "left": 36, "top": 0, "height": 24,
         "Items": [{"type": "text", "uid": "Head", "data": "Entries by script", "position": [10, 4, 300, 16]}]},
        {"type": "Body", "index": 1, "left": 36, "top": 30, "height": 22, "script": "",
         "Items": [{"type": "text", "uid": "Label", "data": "-", "position": [10, 2, 150, 18]},
                   {"type": "field", "uid": "Note", "data": "entries.note", "FieldName": "entries.note",
                    "Alias": "entries.note", "position": [170, 2, 120, 18]},
                   {"type": "field", "uid": "Minutes", "data": "entries.duration", "FieldName": "entries.duration",
                    "Alias": "entries.duration", "position": [300, 2, 80, 18]},
                   {"type": "image", "uid": "Pic", "name": "", "position": [400, 2, 16, 16]}]}
      ]})"));
    // Set on the parsed tree, so quotes and line breaks in a script need no JSON escaping.
    // ChildAt(1) is the body band by its place in the array; a band inserted before it would
    // receive the script instead.
    json->Child(QStringLiteral("Bands"))->ChildAt(1)->SetValue(QStringLiteral("script"), script);
    return json;
}

// Numbers each row's label by its counter and field, marks the second row
// with a style of its own and gives it a picture that is not in the library
// (the others get "logo").
const char *kScript
    = "SC_SetTextItemValue(\"Label\", Str(SC_GetCounter()) + \": \" + SC_GetFieldStringValue(\"Note\"))\n"
      "If SC_GetCounter() = 2 Then\n"
      "  SC_SetStyle(\"Label\", \"Loud\")\n"
      "End If\n"
      "If SC_GetCounter() = 2 Then\n"
      "  SC_SetPicture(\"Pic\", \"missing\")\n"
      "Else\n"
      "  SC_SetPicture(\"Pic\", \"logo\")\n"
      "End If\n";

// Gives each test its own application data folder and an in-memory secret store. These settings
// are static and outlive a test, so TearDown has to put them back.
class PreviewEngineTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder("appdata"));
        PreferencesModule::SetExecutableFile(QStringLiteral("/opt/tb/bin/tbDuzuzaririr"));
        PreferencesModule::Reset();
        SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
        // Read only after the folder, the executable and the secret backend are set, so that
        // nothing is read against what an earlier test left behind.
        PreferencesModule::ReadPrefs();
        // The script names this picture "logo", without the suffix. QImage::save creates no
        // folders, so the assertion also fails if the image directory does not exist.
        QImage logo(16, 16, QImage::Format_RGB32);
        logo.fill(QColor(0, 160, 0));
        ASSERT_TRUE(logo.save(QDir(PreferencesModule::AppImageDirectory()).filePath("logo.png")));
    }
    void TearDown() override
    {
        // The base goes first: it deletes the window and with it the pane, whose destructor stops
        // the workers. No run is then left to meet the settings being cleared below.
        PreviewFixture::TearDown();
        PreferencesModule::Reset();
        PreferencesModule::SetExecutableFile(QString());
        PreferencesModule::SetApplicationDataFolder(QString());
        SecretStore::SetBackend(nullptr);
    }
};

} // namespace

TEST_F(PreviewEngineTest, TheEngineRunsOverARealDatabaseIntoTheViewerCSVAndPDF)
{
    Show();
    pane->LoadReportJSON(loaded(), ScriptedReport(QString()), nullptr);
    ASSERT_TRUE(WaitFinished());
    // Comparing the whole list also rules out a ReportError or ReportCancelled along the way.
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    ASSERT_TRUE(Shown());
    ASSERT_EQ(Shown()->PageCount(), 1);
    for (const char *text : { "a", "b", "c", "Entries by script" })
        EXPECT_EQ(Shown()->Search(text).size(), 1u) << text;
    EXPECT_EQ(pane->lblMaxPages()->text(), "/1");
    EXPECT_EQ(pane->lblMsg()->text(), "Page 0");
    DesignerWindows::Screenshot(window.get(), "preview-engine");

    // The same rows as CSV, in the query's order; the page header leaves no
    // line.
    const QString csv = TestEnvironment::NewFolder("out") + "/export.csv";
    {
        DialogRecorder recorder;
        // The answer is queued before the call because the dialog is answered inside it. A count
        // of one means that no error box followed the file dialog.
        recorder.PushTextAnswer(csv);
        pane->SaveAsCSV();
        EXPECT_EQ(recorder.Count(), 1);
    }
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Without a script the label keeps its "-", so row a gives "-,a,60". The picture adds no
    // column, and every row, the last one too, ends in CRLF.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "-,a,60\r\n-,b,30\r\n-,c,90\r\n");

    const QString pdf = TestEnvironment::NewFolder("out") + "/report.pdf";
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(pdf);
        pane->SaveAsPDF();
    }
    EXPECT_TRUE(RunTool("pdfinfo", { pdf }).contains(QRegularExpression("Pages:\\s+1")));
    const QString text = RunTool("pdftotext", { "-layout", pdf, "-" });
    for (const char *expected : { "Entries by script", "a", "b", "c", "90" })
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
}

TEST_F(PreviewEngineTest, ARestartMidQueryShowsOnlyTheSecondRun)
{
    Show();
    // The first report's query never ends (a recursive view without end);
    // the second one is the plain report.
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    ASSERT_TRUE(db.Connect());
    // Creating a view only stores its definition, so this returns at once. Reading total from it
    // never yields a row: count(*) needs the end of a recursion that has no stop condition.
    ASSERT_TRUE(db.SQLExecute(
        "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT count(*) AS total FROM n"));
    db.Close();
    auto endless
        = JSONItem::Parse(QStringLiteral(R"({"Bands": [{"type": "Body", "index": 0, "left": 36, "top": 0,
        "height": 24, "Items": [{"type": "field", "uid": "T", "data": "endless.total", "FieldName": "endless.total",
        "Alias": "endless.total", "position": [10, 2, 100, 16]}]}]})"));
    pane->LoadReportJSON(loaded(), endless, nullptr);
    // A hidden viewer is the sign that the first run is under way; without this wait the second
    // load could come before there is a run to replace.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->ctlViewer()->isVisible(); }));
    pane->LoadReportJSON(loaded(), ScriptedReport(QString()), nullptr);
    ASSERT_TRUE(WaitFinished());
    // WaitFinished returns at the first ReportFinished, so events are handled a little longer to
    // let a late signal of the first run show up in the list.
    DesignerWindows::Settle();
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->Search("Entries by script").size(), 1u);
    // The endless query cannot end by itself, so a count of zero shows that its worker was really
    // broken off.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return pane->rptThread()->LiveWorkers() == 0; }));
}

TEST_F(PreviewEngineTest, KillThreadInALongRunGivesNoEventAndTheRestoredFace)
{
    Show();
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    ASSERT_TRUE(db.Connect());
    // Yields ids 4 to 60000, which is 59,997 rows on top of the fixture's own, so that the run is
    // still busy when it is killed.
    ASSERT_TRUE(
        db.SQLExecute("WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                      "INSERT INTO entries (id, activityId, dateTime, duration, note) "
                      "SELECT i, 1, '2026-01-03 09:00:00', i, 'row ' || i FROM n"));
    db.Close();
    pane->LoadReportJSON(loaded(), ScriptedReport(QString()), nullptr);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->ctlViewer()->isVisible(); }));
    pane->KillThread();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return pane->rptThread()->LiveWorkers() == 0; }));
    // Longer than the report-done timer, so a finish that slipped through would show.
    QTimer later;
    later.setSingleShot(true);
    bool done = false;
    QObject::connect(&later, &QTimer::timeout, [&] { done = true; });
    later.start(1200);
    // Pumps events instead of sleeping, since timers and signals queued from the worker reach this
    // thread only through its event loop.
    TestEnvironment::ProcessEventsUntil([&] { return done; });
    EXPECT_TRUE(host->seen.isEmpty()) << host->seen.join("|").toStdString();
    EXPECT_TRUE(pane->ctlViewer()->isVisible());
    EXPECT_FALSE(pane->cvsMessage()->isVisible());
    EXPECT_TRUE(pane->lblNoDocument()->isVisible());
    EXPECT_FALSE(Shown());
}

TEST_F(PreviewEngineTest, ABodyScriptSetsTextsStylesAndPicturesRowByRow)
{
    Show();
    pane->LoadReportJSON(loaded(), ScriptedReport(kScript), nullptr);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    ASSERT_TRUE(Shown());
    ASSERT_EQ(Shown()->PageCount(), 1);
    for (const char *text : { "1: a", "2: b", "3: c", "Entries by script" })
        EXPECT_EQ(Shown()->Search(text).size(), 1u) << text;
    EXPECT_EQ(pane->lblMaxPages()->text(), "/1");
    // The library picture on rows 1 and 3; row 2's is missing and leaves none.
    int pictures = 0;
    // Holds the TextBold value of row 2's label, not a colour. It stays null if the label is not
    // found or has no style, and the check below then fails.
    QString loudFill;
    // A row's cells may sit inside groups, so the walk has to descend. It is a std::function
    // because the lambda calls itself through its captured name.
    std::function<void(const QMR_Zadaru::ItemList &)> walk = [&](const QMR_Zadaru::ItemList &items) {
        for (const auto &item : items) {
            if (std::dynamic_pointer_cast<QMR_Zadaru::ImageItem>(item))
                ++pictures;
            if (auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(item);
                text && text->Text() == "2: b")
                loudFill = text->Style() ? text->Style()->Value("TextBold").StringValue() : QString();
            if (auto group = std::dynamic_pointer_cast<QMR_Zadaru::GroupItem>(item))
                walk(group->Items());
        }
    };
    walk(Shown()->Page(0)->Items());
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(loudFill.toLower(), "true");
    DesignerWindows::Screenshot(window.get(), "preview-engine-script");

    // The same rows as CSV; the page header leaves no line.
    const QString csv = TestEnvironment::NewFolder("out") + "/export.csv";
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(csv);
        pane->SaveAsCSV();
        EXPECT_EQ(recorder.Count(), 1);
    }
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The counter starts at 1 and the script's text replaces the "-": row 2 has counter 2, note b
    // and 30 minutes, hence "2: b,b,30".
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "1: a,a,60\r\n2: b,b,30\r\n3: c,c,90\r\n");

    const QString pdf = TestEnvironment::NewFolder("out") + "/report.pdf";
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(pdf);
        pane->SaveAsPDF();
    }
    const QString text = RunTool("pdftotext", { "-layout", pdf, "-" });
    for (const char *expected : { "Entries by script", "1: a", "2: b", "3: c", "90" })
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
}

TEST_F(PreviewEngineTest, ACompileErrorIsReportedOnceAndThePagesStillCome)
{
    Show();
    QStringList boxes;
    QObject::connect(pane, &PreviewCC::ReportError, pane, [&](const QString &message) {
        boxes << message;
        // The host's box: a loop of its own while the run's pages wait.
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
        // The nested loop would fire a running report-done timer and finish the report under the
        // open box, so the timer must not be active yet.
        EXPECT_FALSE(pane->tmrReportDone()->isActive());
    });
    // The bad expression stands on the third line, after two comment lines, so the expected "Line
    // (3)" also pins that lines count from one and comments are included.
    pane->LoadReportJSON(loaded(), ScriptedReport("// one\n// two\nDim x As Integer = 1 $ 2\n"), nullptr);
    ASSERT_TRUE(WaitFinished());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Script Error: Body\n")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(" Line (3)")) << boxes[0].toStdString();
    EXPECT_EQ(host->Count("ReportFinished"), 1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->Search("b").size(), 1u);
}

TEST_F(PreviewEngineTest, KillThreadInAnEndlessScriptGivesNoEventAndTheRestoredFace)
{
    Show();
    // The second script loops inside a Try that catches RuntimeException, so the stop must also
    // end a script that has a handler of its own.
    const char *scripts[] = { "SC_SetTextItemValue(\"Note\", \"x\")\nWhile True\nWend\n",
        "Try\n  Do\n  Loop\nCatch e As RuntimeException\n  SC_SetTextItemValue(\"Note\", \"caught\")\nEnd "
        "Try\n" };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        // Both scripts run in the same pane, so what the first pass raised must not count against
        // the second.
        host->seen.clear();
        pane->LoadReportJSON(loaded(), ScriptedReport(script), nullptr);
        // Being visible is not enough here: the message must also have its top edge at or below
        // the pane's.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
            [&] { return pane->cvsMessage()->isVisible() && pane->cvsMessage()->y() >= 0; }));
        // Let the worker reach the script.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->ctlViewer()->isVisible(); }));
        pane->KillThread();
        ASSERT_TRUE(
            TestEnvironment::ProcessEventsUntil([&] { return pane->rptThread()->LiveWorkers() == 0; }));
        DesignerWindows::Settle();
        EXPECT_TRUE(host->seen.isEmpty()) << host->seen.join("|").toStdString();
        EXPECT_TRUE(pane->ctlViewer()->isVisible());
        EXPECT_FALSE(pane->cvsMessage()->isVisible());
        EXPECT_TRUE(pane->lblNoDocument()->isVisible());
    }
}

// The engine keeps a run's pages and rows with its report, beside the shown
// document. Whatever lets go of them last (here the database run's handler,
// replaced when the next run over the database starts, after a run over
// in-memory rows took the viewer), they are freed off the main thread.
TEST_F(PreviewEngineTest, ARunsPagesAreFreedOffTheMainThreadWhateverLetsGoLast)
{
    Show();
    pane->LoadReportJSON(loaded(), ScriptedReport(QString()), nullptr);
    ASSERT_TRUE(WaitFinished());
    ASSERT_TRUE(Shown());
    const auto frees = std::make_shared<Frees>();
    // Hung on a page of the finished run, this item dies with that page, and its destructor notes
    // the thread. The counters are shared so that they outlive whichever side goes first.
    Shown()->Page(0)->Append(std::make_shared<WatchedText>("watched", frees));

    auto rows = std::make_shared<DataArrayQMR::RecordList>();
    for (const char *note : { "m1", "m2" }) {
        auto row = std::make_shared<Dictionary>();
        row->SetValue("entries.note", QString::fromLatin1(note));
        rows->push_back(row);
    }
    pane->MakeNoDBReport(std::make_shared<DataArrayQMR>(rows), BodyReport());
    // The host's list is not cleared between runs, so the counts add up: 2 stands for this run and
    // 3 for the next.
    ASSERT_TRUE(WaitFinished(2));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->Search("m2").size(), 1u);
    EXPECT_EQ(frees->total, 0) << "the first run's report still holds its pages";

    pane->LoadReportJSON(loaded(), ScriptedReport(QString()), nullptr);
    ASSERT_TRUE(WaitFinished(3));
    // The pages may be freed some time after the run has finished, hence the wait. WatchedText
    // raises onMainThread before total, so once total reads 1 the other counter is final.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return frees->total == 1; }));
    EXPECT_EQ(frees->onMainThread, 0);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->Search("Entries by script").size(), 1u);
    EXPECT_EQ(Shown()->Search("watched").size(), 0u);
}
