// The filter conditions a run leaves behind belong to the report that ran:
// opening another report while the preview still shows that run must not
// hand them to it.

#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

// A report on the engine's time.db listing entries, with `conditions` (a
// JSON array text) as its data filter.
QByteArray ReportFile(const QString &dbPath, const QString &conditions)
{
    // The path is wrapped by SaveInfo and then encoded, in the form the Connection part of a
    // report file carries.
    const QString dbFile = QString::fromLatin1(SaveInfo::Of(dbPath).toUtf8().toBase64());
    // The conditions take the place of %2 without quotes, so they must be a whole JSON array, "[]"
    // for none. Both values go into one arg() call, which fills them in together; a percent sign
    // inside the first could not be taken for a placeholder of the second.
    return QStringLiteral(R"({"FileVersion": 2, "ZadaruVersion": "2.0.9",
 "PageLayout": {"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 36, "PageRightMargin": 36,
                "PageTopMargin": 36, "PageBottomMargin": 36},
 "Connection": {"db": "SQLite", "dbFile": "%1"},
 "Bands": [
  {"type": "Body", "index": 0, "top": 0, "height": 20,
   "Items": [{"type": "field", "uid": "What", "FieldName": "entries.entry", "position": [0, 0, 200, 14]}]}],
 "WhereConditions": %2})")
        .arg(dbFile, conditions)
        .toUtf8();
}

// One condition, asked for at run time. It lets the 30 of the test entries through and holds back
// the 5.
const char *const kRuntimeCondition = R"([{"field": "entries.duration", "type": "SQLite|Integer", "operator": ">",
  "value": "10", "andOr": "AND", "isruntime": true, "userlabel": "Longer than"}])";

// Two report files on the same database, differing only in their filter, are opened by turns in
// one window. Since everything else is equal, a condition found in the wrong report can only have
// been carried over.
class ReportsFilterCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
        const QString db = App().Engine->TimeDB->DatabaseFile();
        App().Engine->TimeDB->SQLExecute(QStringLiteral("INSERT INTO entries (dateTime, duration, entry) VALUES "
                                                        "('2026-12-01 09:00:00', 30, 'long'), "
                                                        "('2026-12-01 10:00:00', 5, 'short')"));
        plain = Write(QStringLiteral("Plain.zadaru_report"), ReportFile(db, QStringLiteral("[]")));
        filtered = Write(QStringLiteral("Filtered.zadaru_report"),
                         ReportFile(db, QString::fromLatin1(kRuntimeCondition)));
        window = std::make_unique<tbReports>();
        // The unique_ptr alone deletes the window, so closing must not.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Each condition a run asks about leaves its label in asked and gets its own default back
        // as the answer, so runs go through unattended and the tests can tell which of them asked.
        window->ctlPreview()->ParameterDialog = [this](const DID_UdadezodEro::QueryConditionList &conditions,
                                                       const DID_UdadezodEro::DBWrapperRef &, QWidget *) {
            for (const auto &condition : conditions) {
                asked << condition->sUserLabel;
                condition->Tag = condition->Value;
                condition->TagHumanReadable = condition->Value;
            }
            return true;
        };
    }
    void TearDown() override
    {
        window.reset();
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    QString Write(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // File ▸ Open, the open dialog answered with `path`.
    void Open(const QString &path)
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(path);
        window->MenuItem(QStringLiteral("FileOpen"))->trigger();
    }

    // Report ▸ Run, to the end of the run; the preview stays up.
    void Run()
    {
        // Held jointly with the slot, so the flag outlives this function if the wait fails before
        // the disconnect.
        auto finished = std::make_shared<bool>(false);
        const auto connection = QObject::connect(window->ctlPreview(), &PreviewCC::ReportFinished,
                                                 [finished] { *finished = true; });
        window->Event_EnableMenuItems();
        window->MenuItem(QStringLiteral("ReportRun"))->trigger();
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished; }, 60000));
        QObject::disconnect(connection);
        ASSERT_EQ(window->ppView()->currentIndex(), 1);
    }

    // Reads the conditions the design holds now, not those in the file. A run-time condition gets
    // a suffix, as in "entries.duration > 10 runtime", so losing that mark counts as a difference
    // too. A report must be open, as the wrapper is used unchecked.
    QStringList Conditions() const
    {
        QStringList out;
        for (const auto &condition : window->ctlDesigner()->oDBWrapper->oDBInfo->aroQueryConditions)
            out << condition->Field + QLatin1Char(' ') + condition->Operator + QLatin1Char(' ') + condition->Value
                       + (condition->bIsRuntime ? QStringLiteral(" runtime") : QString());
        return out;
    }

    QString folder, plain, filtered;
    std::unique_ptr<tbReports> window;
    QStringList asked;
};

}  // namespace

// The reports are opened in the order plain, filtered, plain, filtered, with a run after each of
// the first two. That covers both directions: an empty filter must not wipe the next report's
// condition, and a condition must not land in a report without one.
TEST_F(ReportsFilterCacheTest, EachOpenedReportKeepsItsOwnConditionsAfterARun)
{
    const QStringList itsCondition{QStringLiteral("entries.duration > 10 runtime")};

    Open(plain);
    Run();
    // With no condition in the report there is no label to note, so the single label expected
    // later belongs to the filtered run.
    EXPECT_TRUE(asked.isEmpty());

    // Opened while the plain report's run is still shown.
    Open(filtered);
    EXPECT_EQ(window->ppView()->currentIndex(), 0);
    EXPECT_EQ(Conditions(), itsCondition);
    Run();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Longer than")});

    // Now the filtered run is the one still in the preview, and its condition must not follow into
    // the plain report.
    Open(plain);
    EXPECT_TRUE(Conditions().isEmpty());

    Open(filtered);
    EXPECT_EQ(Conditions(), itsCondition);
    // What is in memory may look right while the saved filter is not, so the report is also
    // written to a new file and read back from disk.
    const QString copy = QDir(folder).filePath(QStringLiteral("Copy.zadaru_report"));
    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(copy);
        window->Event_EnableMenuItems();
        window->MenuItem(QStringLiteral("FileSaveAs"))->trigger();
    }
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JSONItemRef written = JSONItem::Parse(QString::fromUtf8(file.readAll()))->Child(QStringLiteral("WhereConditions"));
    ASSERT_EQ(written->Count(), 1);
    EXPECT_EQ(written->ChildAt(0)->LookupString(QStringLiteral("field")), QStringLiteral("entries.duration"));
    // The default is false, so a file that lacks the key fails here just as one that says false
    // does.
    EXPECT_TRUE(written->ChildAt(0)->Lookup(QStringLiteral("isruntime"), false).BooleanValue());
}

// Returning to the design of the report that ran is the case where the kept conditions do have to
// be handed back.
TEST_F(ReportsFilterCacheTest, BackToDesignAfterARunKeepsTheConditionsOfTheSameReport)
{
    Open(filtered);
    Run();
    // Shows that the run really went through the prompt before its effect on the conditions is
    // tested.
    ASSERT_EQ(asked.size(), 1);
    // Whatever the run's prompt did to the conditions, the design view gets
    // back the conditions as they were when the run started.
    window->ctlDesigner()->oDBWrapper->oDBInfo->aroQueryConditions.clear();
    window->MenuItem(QStringLiteral("ReportDesign"))->trigger();
    // The list was emptied by hand just before, so the condition can only have come back from what
    // was kept for the run.
    EXPECT_EQ(Conditions(), QStringList{QStringLiteral("entries.duration > 10 runtime")});
}
