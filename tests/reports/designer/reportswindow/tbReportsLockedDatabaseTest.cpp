// The Reports window over a time.db another program holds locked (as
// "sqlite3 time.db 'BEGIN EXCLUSIVE;'" does): the window keeps what it had
// read, says the database is busy instead of taking its tables for missing,
// and reads the tables once the lock is gone.

#include "EntriesReport.h"
#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/ProgressWheel.h"
#include "reports/designer/reportswindow/SegmentedControl.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using DID_UdadezodEro::DBInfo;

namespace {

// Lock() and Release() play the other program, using a second connection to the same file. The
// tests differ in when the lock falls: before the window exists, before a run, in the middle of
// one, or while the window is simply in front.
class ReportsLockedDatabaseTest : public ::testing::Test {
protected:
    // No window is made here, because one test needs the lock in place before its window is built.
    void SetUp() override
    {
        EngineTestHelper::Start();
        PreferencesModule::SetApplicationDataFolder(TestEnvironment::NewFolder(QStringLiteral("appdata")));
    }
    void TearDown() override
    {
        // The window goes first, so it cannot try the database again during the rest. The lock is
        // given up before the engine stops, which also covers a test that failed while holding it.
        window.reset();
        Release();
        PreferencesModule::Reset();
        EngineTestHelper::Stop();
    }

    // Another program's connection with a transaction that keeps readers out.
    void Lock()
    {
        // SQLite does not lock a connection out by its own transaction, so the engine's TimeDB
        // could not play this part; a connection of its own is needed.
        other = std::make_unique<SQLiteDatabase>();
        other->SetDatabaseFile(App().Engine->TimeDB->DatabaseFile());
        ASSERT_TRUE(other->Connect());
        // In write-ahead mode readers get through even during an exclusive transaction, so the
        // file is put on a rollback journal. SQLite cannot leave write-ahead mode inside a
        // transaction, hence the order.
        ASSERT_TRUE(other->SQLExecute(QStringLiteral("PRAGMA journal_mode = DELETE")));
        ASSERT_TRUE(other->SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
        // A real write that changes nothing: each name is set to itself, and the rollback discards
        // even that.
        ASSERT_TRUE(other->SQLExecute(QStringLiteral("UPDATE activities SET name = name")));
    }
    void Release()
    {
        // Tests release the lock themselves and TearDown calls this again, so a second call finds
        // no connection and does nothing.
        if (!other)
            return;
        EXPECT_TRUE(other->SQLExecute(QStringLiteral("ROLLBACK")));
        other.reset();
    }

    // The window may already be active, and activating it again would bring no event. It is made
    // inactive first, and the events are processed after each step so that the two changes do not
    // merge into none.
    void BringForward()
    {
        QApplication::setActiveWindow(nullptr);
        QApplication::processEvents();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }

    // Sorted, so that the comparison with timeTables does not depend on the order the tables were
    // read in.
    QStringList Tables() const
    {
        QStringList names;
        for (const auto &table : window->ctlDesigner()->oDBWrapper->ListTables())
            names << table->Name;
        names.sort();
        return names;
    }

    // The name alone is not enough: the relation must also be marked as a manual entry, which
    // tells it from a key of the same name read from the database.
    bool HasEntriesRelation() const
    {
        for (const auto &key : window->ctlDesigner()->oDBWrapper->ForeignKeys()->Items)
            if (key->Name == QStringLiteral("entries.activityId = activities.id") && key->ManualEntry)
                return true;
        return false;
    }

    // A report file on time.db listing its entries; its path.
    static QString EntriesReportFile()
    {
        // The QFile is destroyed on return, which flushes and closes it before the caller opens
        // the path.
        QFile out(QDir(TestEnvironment::NewFolder(QStringLiteral("reports")))
                      .filePath(QStringLiteral("Entries.zadaru_report")));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(EntriesReport(App().Engine->TimeDB->DatabaseFile(), ""));
        return out.fileName();
    }

    // A window showing the report of EntriesReportFile, opened without a box.
    void OpenEntriesReport()
    {
        window = std::make_unique<tbReports>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        DialogRecorder recorder;
        window->OpenDocument(EntriesReportFile());
        // An ASSERT only leaves this helper, not the test. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so as not to go on with a report that did not open.
        ASSERT_EQ(recorder.Count(), 0) << recorder.Last().explanation.toStdString();
    }

    // The box a command that met the lock shows: the time database, its file
    // and the command to choose again.
    static void ExpectToldBusy(const DialogRecord &box, const QString &command)
    {
        EXPECT_EQ(box.message, QStringLiteral("The time database is busy."));
        EXPECT_TRUE(box.explanation.contains(QFileInfo(App().Engine->TimeDB->DatabaseFile()).fileName()))
            << box.explanation.toStdString();
        // With "Run" as the command, the box has to contain "then choose Run again".
        EXPECT_TRUE(box.explanation.contains(QStringLiteral("then choose %1 again").arg(command)))
            << box.explanation.toStdString();
    }

    // The enabled state is worked out afresh first; the menu item would otherwise still show the
    // state from before the lock or its release.
    bool RunEnabled()
    {
        window->Event_EnableMenuItems();
        return window->MenuItem(QStringLiteral("ReportRun"))->isEnabled();
    }

    // Kept in alphabetical order, as Tables() returns its names sorted.
    const QStringList timeTables { QStringLiteral("activities"), QStringLiteral("entries"),
        QStringLiteral("migrations") };
    std::unique_ptr<SQLiteDatabase> other;
    std::unique_ptr<tbReports> window;
};

} // namespace

TEST_F(ReportsLockedDatabaseTest, AWindowOpenedWhileLockedReadsItsTablesWhenItComesForwardOnceFree)
{
    Lock();
    window = std::make_unique<tbReports>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    // Kept to show later that the same wrapper got its tables, and that the window did not swap in
    // a new connection.
    const auto wrapper = window->ctlDesigner()->oDBWrapper;
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(Tables().isEmpty());
    // An empty table list could also mean a database without tables. This flag is what tells the
    // two apart, and the status text follows from it.
    EXPECT_TRUE(wrapper->oDBInfo->LastLoadLocked());
    EXPECT_EQ(window->lblLoadStatus()->text(), DBInfo::LockedMessage());
    EXPECT_FALSE(RunEnabled());

    // Still held: coming forward reads nothing and asks nothing.
    {
        DialogRecorder recorder;
        BringForward();
        EXPECT_TRUE(Tables().isEmpty());
        EXPECT_EQ(recorder.Count(), 0);
    }

    Release();
    {
        DialogRecorder recorder;
        BringForward();
        EXPECT_EQ(recorder.Count(), 0) << recorder.Last().message.toStdString();
    }
    EXPECT_EQ(window->ctlDesigner()->oDBWrapper, wrapper);
    EXPECT_EQ(Tables(), timeTables);
    EXPECT_FALSE(wrapper->oDBInfo->LastLoadLocked());
    // The relation a window on time.db is given, as one opened on a free file.
    EXPECT_TRUE(HasEntriesRelation());
    // The released lock has to undo all its effects: the tables and the relation are there,
    // running is possible and the busy message is gone.
    EXPECT_TRUE(RunEnabled());
    EXPECT_TRUE(window->lblLoadStatus()->text().isEmpty()) << window->lblLoadStatus()->text().toStdString();
}

// The tables are read before the lock falls, so this is about not losing them. Run, Design and
// Rescan Schema each meet the lock in turn.
TEST_F(ReportsLockedDatabaseTest, RunWhileLockedSaysTheTimeDatabaseIsBusyAndDesignKeepsTheTables)
{
    ASSERT_NO_FATAL_FAILURE(OpenEntriesReport());
    ASSERT_EQ(Tables(), timeTables);
    Lock();
    {
        DialogRecorder recorder;
        window->HandleRun();
        ASSERT_EQ(recorder.Count(), 1);
        // KillThread() returning false below means there was no run to stop.
        ExpectToldBusy(recorder.Last(), QStringLiteral("Run"));
        // No run was started to wait for the lock in its turn.
        EXPECT_FALSE(window->ctlPreview()->KillThread());
        EXPECT_FALSE(window->pwStatus()->isVisible());
    }
    // Back to the design while still locked: the tables stay as they were.
    {
        DialogRecorder recorder;
        window->HandleDesign();
        EXPECT_EQ(recorder.Count(), 0) << recorder.Last().message.toStdString();
    }
    EXPECT_EQ(Tables(), timeTables);
    // Run stays available although the file is busy, since the tables are known and the user is
    // told to choose it again.
    EXPECT_TRUE(RunEnabled());
    EXPECT_EQ(window->lblLoadStatus()->text(), DBInfo::LockedMessage());
    // Asked for by name, the rescan that cannot read says so in a box.
    {
        DialogRecorder recorder;
        ASSERT_TRUE(window->DispatchMenu(QStringLiteral("ToolsRescanSchema")));
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("The time database is busy."));
        EXPECT_TRUE(recorder.Last().explanation.contains(QStringLiteral("then choose Rescan Schema again")))
            << recorder.Last().explanation.toStdString();
    }
    EXPECT_EQ(Tables(), timeTables);

    Release();
    {
        DialogRecorder recorder;
        window->HandleRun();
        EXPECT_EQ(recorder.Count(), 0) << recorder.Last().explanation.toStdString();
        EXPECT_TRUE(window->pwStatus()->isVisible());
    }
    // True here shows that a run had been started, and ends it so that it is not left going into
    // TearDown.
    EXPECT_TRUE(window->ctlPreview()->KillThread());
}

// HandleRun() does its check and returns before the run has used the database. Taking the lock
// right after it, with no events processed in between, puts it in that gap.
TEST_F(ReportsLockedDatabaseTest, ALockTakenOnceRunHasCheckedIsToldAsBusyAndTheNextRunWorks)
{
    App().Engine->TimeDB->SQLExecute(QStringLiteral(
        "INSERT INTO entries (dateTime, duration, entry) VALUES ('2026-12-01 09:00:00', 30, 'one')"));
    ASSERT_NO_FATAL_FAILURE(OpenEntriesReport());
    PreviewCC *preview = window->ctlPreview();
    // A counter and not a flag, because the connection stays for two runs and the second has to be
    // told from the first.
    const auto finished = std::make_shared<int>(0);
    QObject::connect(preview, &PreviewCC::ReportFinished, [finished] { ++*finished; });
    {
        DialogRecorder recorder;
        window->HandleRun();
        ASSERT_EQ(recorder.Count(), 0) << recorder.Last().explanation.toStdString();
        // The run's own connection meets the lock, not Run's check.
        Lock();
        // Both are waited for: the box may be up before the window has finished putting its
        // progress wheel away.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
            [&] { return recorder.Count() > 0 && !window->pwStatus()->isVisible(); }, 60000));
        EXPECT_EQ(recorder.Count(), 1);
        ExpectToldBusy(recorder.Last(), QStringLiteral("Run"));
        // Gives a second box time to appear; the failure must be told once, not by the run and
        // then again by the window.
        DesignerWindows::Settle();
        EXPECT_EQ(recorder.Count(), 1) << recorder.Last().explanation.toStdString();
    }
    EXPECT_TRUE(window->lblLoadStatus()->text().isEmpty()) << window->lblLoadStatus()->text().toStdString();
    EXPECT_FALSE(window->btnPrint()->isEnabled());
    EXPECT_TRUE(RunEnabled());
    EXPECT_EQ(Tables(), timeTables);

    Release();
    {
        DialogRecorder recorder;
        // Taken before the run starts, so that only a report finished from here on ends the wait.
        const int before = *finished;
        window->HandleRun();
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished > before; }, 60000));
        EXPECT_EQ(recorder.Count(), 0) << recorder.Last().explanation.toStdString();
    }
    // The single entry fits on one page, so the finished run shows "/1".
    EXPECT_EQ(preview->lblMaxPages()->text(), QStringLiteral("/1"));
    EXPECT_TRUE(window->btnPrint()->isEnabled());
    EXPECT_FALSE(window->pwStatus()->isVisible());
}

TEST_F(ReportsLockedDatabaseTest, AWindowLeftInFrontReadsItsTablesOnItsOwnOnceTheLockIsGone)
{
    window = std::make_unique<tbReports>();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Shortens the time between tries so that the test need not wait for the usual one. It is set
    // before the window is shown and any trying begins.
    window->LockRetryMs = 20;
    window->show();
    DesignerWindows::WaitForExposed(window.get());
    BringForward();
    ASSERT_EQ(Tables(), timeTables);
    // A try made quietly leaves no box to count, but it sends the busy message as a status update,
    // so those updates are counted in its place.
    const auto reads = std::make_shared<int>(0);
    QObject::connect(window->ctlDesigner(), &DesignerCC::LoadStatusUpdate, [reads](const QString &text) {
        if (text == DBInfo::LockedMessage())
            ++*reads;
    });
    Lock();
    {
        DialogRecorder recorder;
        // The window's own relation is kept (the question's first answer).
        ASSERT_TRUE(window->DispatchMenu(QStringLiteral("ToolsRescanSchema")));
        // Two boxes: the question about the window's own relation, then the message that the
        // database is busy.
        ASSERT_EQ(recorder.Count(), 2);
        ASSERT_EQ(recorder.Last().message, QStringLiteral("The time database is busy."));
    }
    ASSERT_TRUE(window->ctlDesigner()->oDBWrapper->oDBInfo->LastLoadLocked());
    {
        // Still held: the window tries again, quietly, as long as it is in
        // front.
        DialogRecorder recorder;
        const int before = *reads;
        // Two more updates are needed, since one could be the tail of the rescan; two show that
        // the window keeps trying.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *reads >= before + 2; }, 60000));
        EXPECT_EQ(recorder.Count(), 0) << recorder.Last().message.toStdString();
        EXPECT_EQ(Tables(), timeTables);
        EXPECT_EQ(window->lblLoadStatus()->text(), DBInfo::LockedMessage());
    }
    Release();
    {
        DialogRecorder recorder;
        // BringForward() is deliberately absent after the release: the window has to find out by
        // its own next try.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
            [&] { return !window->ctlDesigner()->oDBWrapper->oDBInfo->LastLoadLocked(); }, 60000));
        EXPECT_EQ(recorder.Count(), 0) << recorder.Last().message.toStdString();
    }
    EXPECT_EQ(Tables(), timeTables);
    EXPECT_TRUE(RunEnabled());
    EXPECT_NE(window->lblLoadStatus()->text(), DBInfo::LockedMessage());
}
