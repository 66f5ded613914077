// A report whose connection the user refuses costs the window nothing: the
// report it had stays, with its connection, its run's conditions, its file
// and its title, whether the prompt came from opening a report that names a
// server database or from Tools ▸ Connect….

#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/connection/winDBConnection.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A report on the engine's time.db listing entries longer than an answer
// given at run time.
QByteArray FilteredReport(const QString &dbPath)
{
    // Base64 uses no quotes, backslashes or percent signs, so the text can go between the JSON
    // quotes without escaping and cannot disturb the placeholder.
    const QString dbFile = QString::fromLatin1(SaveInfo::Of(dbPath).toUtf8().toBase64());
    // The condition is marked as one to be answered at run time, so each run has to ask for it.
    // With the default value 10, the entry of 30 passes and the one of 5 does not. The page width
    // of 792 is a number the tests look for again in the window and in the saved file.
    return QStringLiteral(R"({"FileVersion": 2, "ZadaruVersion": "2.0.9",
 "PageLayout": {"PageWidth": 792, "PageHeight": 612, "PageLeftMargin": 30, "PageRightMargin": 30,
                "PageTopMargin": 30, "PageBottomMargin": 30},
 "Connection": {"db": "SQLite", "dbFile": "%1"},
 "Bands": [
  {"type": "Body", "index": 0, "top": 0, "height": 20,
   "Items": [{"type": "field", "uid": "What", "FieldName": "entries.entry", "position": [0, 0, 200, 14]}]}],
 "WhereConditions": [{"field": "entries.duration", "type": "SQLite|Integer", "operator": ">",
  "value": "10", "andOr": "AND", "isruntime": true, "userlabel": "Longer than"}]})")
        .arg(dbFile)
        .toUtf8();
}

// It differs from the filtered report wherever a mix-up could show: another database kind, one
// empty Body band, no WhereConditions and no PageLayout.
const char *const kServerReport = R"({"FileVersion": 2, "ZadaruVersion": "2.0.9",
 "Connection": {"db": "MySQL", "host": "127.0.0.1", "port": 3306, "name": "shop", "user": "clerk"},
 "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 20, "Items": []}]})";

// The fixture opens a window that already has a filtered report to lose, cancels the connection
// prompt for it, and compares snapshots taken with Look() before and after. The helpers drive the
// menu items, so the window's own command handling is what gets tested.
class ReportsConnectionCancelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine comes first, because its TimeDB supplies both the rows and the path written
        // into the report. The preferences folder is set before the window is built, so the window
        // never works with another folder.
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
        folder = TestEnvironment::NewFolder(QStringLiteral("reports"));
        App().Engine->TimeDB->SQLExecute(QStringLiteral("INSERT INTO entries (dateTime, duration, entry) VALUES "
                                                        "('2026-12-01 09:00:00', 30, 'long'), "
                                                        "('2026-12-01 10:00:00', 5, 'short')"));
        filtered = Write(QStringLiteral("Filtered.zadaru_report"), FilteredReport(App().Engine->TimeDB->DatabaseFile()));
        server = Write(QStringLiteral("Server.zadaru_report"), QByteArray(kServerReport));
        window = std::make_unique<tbReports>();
        // The unique_ptr owns the window. If closing it also deleted it, TearDown would free it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        DesignerWindows::WaitForExposed(window.get());
        // This stands in for the parameter dialog, which would otherwise wait for a person. It
        // notes each label asked and answers with the condition's own value, here "10"; returning
        // true lets the run go on.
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
        // The window is destroyed while the engine and the preferences it was built on are still
        // there.
        window.reset();
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    // A failed open is an EXPECT, as an ASSERT cannot be used in a function that returns a value.
    // The file is closed and flushed when the QFile goes out of scope, so the returned path can be
    // opened at once.
    QString Write(const QString &name, const QByteArray &text)
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Chooses the menu item; the connection window it brings up is
    // cancelled with its Cancel button, as a user does.
    void ChooseAndCancelTheConnection(const char *item)
    {
        // A modal window runs its own event loop inside trigger(), so nothing after that call
        // happens until the window closes. The timer has to be running beforehand; its ticks are
        // delivered in that inner loop and press the button from there.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Other modal windows, and a connection window not yet on screen, are left for a later
            // tick.
            auto *prompt = qobject_cast<winDBConnection *>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible())
                return;
            // Counted for each prompt and not just noted, so that a window asking a second time
            // after the refusal is caught by the tests expecting 1.
            ++prompts;
            DesignerWindows::WaitForExposed(prompt);
            prompt->pbCancel()->click();
            // Should the button leave the window open, it is rejected here, so that the test can
            // go on to its checks and does not hang in trigger().
            if (prompt->isVisible())
                prompt->reject();
        });
        poll.start(10);
        window->Event_EnableMenuItems();
        QAction *action = window->MenuItem(QString::fromLatin1(item));
        ASSERT_TRUE(action && action->isEnabled()) << item;
        action->trigger();
    }

    void Open(const QString &path)
    {
        // The recorder must be alive while the command runs, since it supplies the file path in
        // place of the open dialog.
        DialogRecorder recorder;
        recorder.PushTextAnswer(path);
        window->MenuItem(QStringLiteral("FileOpen"))->trigger();
    }

    void Run()
    {
        // The flag is shared with the lambda by value. If the wait below times out, the ASSERT
        // leaves before the disconnect, and a late signal still writes to living memory.
        auto finished = std::make_shared<bool>(false);
        const auto connection = QObject::connect(window->ctlPreview(), &PreviewCC::ReportFinished,
                                                 [finished] { *finished = true; });
        window->Event_EnableMenuItems();
        window->MenuItem(QStringLiteral("ReportRun"))->trigger();
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished; }, 60000));
        QObject::disconnect(connection);
        // Page 1 of the stack is the preview and page 0 the design, so this checks that the
        // finished run is the one on show.
        ASSERT_EQ(window->ppView()->currentIndex(), 1);
    }

    // What a user sees of the report in the window.
    struct Seen {
        QString name, title, database;
        std::vector<DEZ_PrintKit::PrintBandRef> bands;
        QStringList conditions;
        int undoCount = 0;
        double pageWidth = 0;
        // Each member has to match, in order. The page width is compared exactly, which is right
        // for a number nobody should have touched.
        bool operator==(const Seen &) const = default;
    };
    // The controller and its designer each hold a wrapper, and both must be the same one; a
    // refused connection that replaced only one would be noticed here. Without a wrapper the
    // database and conditions stay empty, so the snapshot can still be returned.
    Seen Look() const
    {
        DesignerCC *designer = window->ctlDesigner();
        Seen seen;
        seen.name = designer->ReportName();
        seen.title = window->windowTitle();
        EXPECT_TRUE(designer->oDBWrapper);
        EXPECT_EQ(designer->oDBWrapper, designer->GetDesigner()->oDBWrapper);
        if (designer->oDBWrapper) {
            seen.database = designer->oDBWrapper->SQLiteDatabaseFile();
            for (const auto &condition : designer->oDBWrapper->oDBInfo->aroQueryConditions)
                seen.conditions << condition->Field + QLatin1Char(' ') + condition->Operator + QLatin1Char(' ')
                                       + condition->Value;
        }
        seen.bands = designer->GetDesigner()->Bands;
        seen.undoCount = designer->UndoCount();
        seen.pageWidth = designer->GetDesigner()->GetWidth();
        return seen;
    }

    // The labels in asked pile up over all runs of a test: one filtered run leaves one, a second
    // run leaves two.
    QString folder, filtered, server;
    std::unique_ptr<tbReports> window;
    QStringList asked;
    int prompts = 0;
};

}  // namespace

// The report is run first, so that the window holds run conditions and a preview page as well as a
// design when the refusal comes.
TEST_F(ReportsConnectionCancelTest, CancellingTheConnectionOfAnOpenedReportKeepsTheReportThatWasThere)
{
    Open(filtered);
    Run();
    ASSERT_EQ(asked, QStringList{QStringLiteral("Longer than")});
    const Seen before = Look();
    ASSERT_EQ(before.name, QStringLiteral("Filtered.zadaru_report"));
    ASSERT_EQ(before.title, QStringLiteral("Tarrowby Zizazoduvud - Reports - Filtered.zadaru_report"));
    ASSERT_EQ(before.pageWidth, 792);

    {
        DialogRecorder recorder;
        recorder.PushTextAnswer(server);
        ChooseAndCancelTheConnection("FileOpen");
        EXPECT_EQ(prompts, 1);
        // The refusal is said once.
        ASSERT_GE(recorder.Count(), 2);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Connection Error"));
        EXPECT_EQ(recorder.Last().explanation, QStringLiteral("Couldn't connect to the database."));
    }
    // The run had left page 1 showing; the attempt to open ends on the design page even though the
    // old report stays.
    EXPECT_EQ(window->ppView()->currentIndex(), 0);
    EXPECT_TRUE(Look() == before);
    // The comparison above only says that something differs. These repeat single parts of it so a
    // failure names the one that changed.
    EXPECT_EQ(Look().name, before.name);
    EXPECT_EQ(Look().title, before.title);
    EXPECT_EQ(Look().conditions, before.conditions);
    EXPECT_EQ(Look().bands.size(), before.bands.size());
    EXPECT_FALSE(window->ContentsChanged());

    // Still the same report with its own file: Save writes it there without
    // asking for a name, and the run asks its own question again.
    {
        DialogRecorder recorder;
        window->Event_EnableMenuItems();
        window->MenuItem(QStringLiteral("FileSave"))->trigger();
        for (const DialogRecord &record : recorder.Records())
            EXPECT_NE(record.kind, QStringLiteral("SaveFileDialog"));
    }
    QFile saved(filtered);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const JSONItemRef written = JSONItem::Parse(QString::fromUtf8(saved.readAll()));
    // The server report has neither of these keys, so one condition and a width of 792 can only
    // come from the report that was kept.
    EXPECT_EQ(written->Child(QStringLiteral("WhereConditions"))->Count(), 1);
    EXPECT_EQ(written->Child(QStringLiteral("PageLayout"))->LookupDouble(QStringLiteral("PageWidth")), 792);
    Run();
    EXPECT_EQ(asked.size(), 2);
}

// Here no file is being opened: the current report's own connection is up for change, and
// cancelling has to leave it as it was.
TEST_F(ReportsConnectionCancelTest, CancellingToolsConnectKeepsTheReportItsConnectionAndTitle)
{
    Open(filtered);
    const Seen before = Look();
    {
        DialogRecorder recorder;
        ChooseAndCancelTheConnection("FileConnect");
    }
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(Look() == before);
    EXPECT_EQ(Look().title, QStringLiteral("Tarrowby Zizazoduvud - Reports - Filtered.zadaru_report"));
    EXPECT_EQ(Look().database, before.database);
}
