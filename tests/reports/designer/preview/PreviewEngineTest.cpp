#include "reports/designer/preview/PreviewFixture.h"

#include "platform/MemorySecretBackend.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SecretStore.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/renderers/OutputTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A report of the fixture's entries whose body script numbers each row by
// its counter, marks the second row with a style of its own and gives odd
// rows the library picture "logo" (even rows a picture that is not there).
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
         "Items": [{"type": "field", "uid": "Note", "data": "entries.note", "FieldName": "entries.note",
                    "Alias": "entries.note", "position": [10, 2, 200, 18]},
                   {"type": "field", "uid": "Minutes", "data": "entries.duration", "FieldName": "entries.duration",
                    "Alias": "entries.duration", "position": [220, 2, 80, 18]},
                   {"type": "image", "uid": "Pic", "name": "", "position": [320, 2, 16, 16]}]}
      ]})"));
    json->Child(QStringLiteral("Bands"))->ChildAt(1)->SetValue(QStringLiteral("script"), script);
    return json;
}

class PreviewEngineTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder("appdata"));
        PreferencesModule::SetExecutableFile(QStringLiteral("/opt/tb/bin/tbDuzuzaririr"));
        PreferencesModule::Reset();
        SecretStore::SetBackend(std::make_shared<MemorySecretBackend>());
        PreferencesModule::ReadPrefs();
        QImage logo(16, 16, QImage::Format_RGB32);
        logo.fill(QColor(0, 160, 0));
        ASSERT_TRUE(logo.save(QDir(PreferencesModule::AppImageDirectory()).filePath("logo.png")));
    }
    void TearDown() override
    {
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
        recorder.PushTextAnswer(csv);
        pane->SaveAsCSV();
        EXPECT_EQ(recorder.Count(), 1);
    }
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "a,60\r\nb,30\r\nc,90\r\n");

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
    ASSERT_TRUE(db.SQLExecute(
        "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT count(*) AS total FROM n"));
    db.Close();
    auto endless
        = JSONItem::Parse(QStringLiteral(R"({"Bands": [{"type": "Body", "index": 0, "left": 36, "top": 0,
        "height": 24, "Items": [{"type": "field", "uid": "T", "data": "endless.total", "FieldName": "endless.total",
        "Alias": "endless.total", "position": [10, 2, 100, 16]}]}]})"));
    pane->LoadReportJSON(loaded(), endless, nullptr);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !pane->ctlViewer()->isVisible(); }));
    pane->LoadReportJSON(loaded(), ScriptedReport(QString()), nullptr);
    ASSERT_TRUE(WaitFinished());
    DesignerWindows::Settle();
    EXPECT_EQ(host->seen, QStringList { "ReportFinished" });
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->Search("Entries by script").size(), 1u);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return pane->rptThread()->LiveWorkers() == 0; }));
}
