#include "core/CoreDialogAnswers.h"
#include "core/DatabaseLockedElsewhere.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"
#include "core/SqliteFileReader.h"
#include "core/UnwritablePath.h"

#include "core/data/TimeEntries.h"
#include "core/windows/tbLog.h"
#include "platform/Clock.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

QStringList Messages(const Engine &engine)
{
    QStringList messages;
    for (const QString &line : engine.AppLog())
        messages.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    return messages;
}

class TimeEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        Engine &engine = EngineTestHelper::Start();
        db = engine.DataFolder() + QStringLiteral("/time.db");
        ASSERT_TRUE(engine.SetActivityName(1, QStringLiteral("Writing"), true, QStringLiteral("{}"), 0, QString()));
        ASSERT_TRUE(engine.SetActivityName(2, QStringLiteral("Calls"), false, QString(), 0, QString()));
        engine.TimeDB->SQLExecute(QStringLiteral("COMMIT"));
    }
    void TearDown() override { EngineTestHelper::Stop(); }

    Engine &engine() { return *App().Engine; }
    modDuzuzaririr::TimeEntries &store() { return *App().Engine->TimeEntries; }
    void Commit() { engine().TimeDB->SQLExecute(QStringLiteral("COMMIT")); }

    // The dateTime keys the week query returns, in order.
    QStringList Week(const Date &start)
    {
        auto rows = store().GetEntries(start.TotalSecondsInteger());
        EXPECT_TRUE(rows);
        QStringList keys;
        if (!rows)
            return keys;
        while (!rows->AfterLastRow()) {
            keys.append(rows->Field(QStringLiteral("dateTime")).StringValue());
            rows->MoveNext();
        }
        return keys;
    }

    // time.db, holding one entry ("Before" at 09:00), moved aside to good,
    // and a file that is no time database put in its place while the
    // program runs: a text, or an SQLite database of another kind. The log
    // window is closed first.
    void PutWrongFileInPlace(const QString &good, bool foreignDatabase = false)
    {
        const QString file = engine().DataFolder() + QStringLiteral("/time.db");
        ASSERT_TRUE(store().SetEntry(QStringLiteral("2026-03-09 09:00:00"), 1, QStringLiteral("Before"), 1));
        Commit();
        if (tbLog *log = tbLog::Existing()) {
            log->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_TRUE(QFile::rename(file, good));
        if (foreignDatabase) {
            SQLiteDatabase other;
            other.SetDatabaseFile(file);
            ASSERT_TRUE(other.CreateDatabaseFile());
            ASSERT_TRUE(other.SQLExecute(QStringLiteral("CREATE TABLE recipes (name TEXT)")));
            return;
        }
        QFile other(file);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("this is not a database, it is a shopping list\n");
    }

    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0))};
    CoreDialogAnswers dialogs;
    QString db;
};

TEST_F(TimeEntriesTest, SavingTheSameMomentTwiceKeepsOneRowWithItsIdAndLogsTheStatement)
{
    store().SetEntry(QStringLiteral("2024-03-07 14:05:09"), 1, QStringLiteral("First \"draft\""), 1.5);
    Commit();
    const QString firstId = SqliteFileReader::Rows(db, QStringLiteral("SELECT id FROM entries")).value(0);
    store().SetEntry(QStringLiteral("2024-03-07 14:05:09"), 2, QStringLiteral("Second"), 0.25);
    Commit();
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT id, dateTime, activityId, entry, duration, tag, meta FROM entries")),
              QStringList{firstId + QStringLiteral("|2024-03-07 14:05:09|2|Second|0.25|NULL|NULL")});
    EXPECT_TRUE(Messages(engine()).contains(QStringLiteral(
        "[SQL] INSERT INTO entries (dateTime, activityId, entry, duration) VALUES (\"2024-03-07 14:05:09\", 1, "
        "\"First \"\"draft\"\"\", 1.5) ON CONFLICT (dateTime) DO UPDATE SET activityId = 1, entry = \"First "
        "\"\"draft\"\"\", duration = 1.5")));
    EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(TimeEntriesTest, DeleteRemovesOnlyTheKeyedRow)
{
    store().SetEntry(QStringLiteral("2024-03-07 14:05:09"), 1, QStringLiteral("a"), 1);
    store().SetEntry(QStringLiteral("2024-03-07 15:00:00"), 1, QStringLiteral("b"), 1);
    store().DeleteEntry(QStringLiteral("2024-03-07 14:05:09"));
    store().DeleteEntry(QStringLiteral("1999-01-01 00:00:00"));
    Commit();
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT entry FROM entries")), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(Messages(engine()).contains(QStringLiteral("[SQL] DELETE FROM entries WHERE dateTime = \"2024-03-07 14:05:09\"")));
    EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(TimeEntriesTest, AWeekIsSevenCalendarDaysFromTheStartDay)
{
    struct Case {
        const char *start;  // any time of that day
        QStringList stored;
        QStringList expected;
    };
    const Case cases[] = {
        {"2026-03-02 23:00:00",
         {"2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-08 23:59:59", "2026-03-09 00:00:00"},
         {"2026-03-02 00:00:00", "2026-03-08 23:59:59"}},
        // across the end of the year
        {"2025-12-28 00:00:00",
         {"2025-12-27 12:00:00", "2025-12-28 08:00:00", "2026-01-03 18:00:00", "2026-01-04 00:00:00"},
         {"2025-12-28 08:00:00", "2026-01-03 18:00:00"}},
        // the week of the autumn clock change keeps its last day
        {"2026-10-19 00:00:00",
         {"2026-10-19 09:00:00", "2026-10-25 02:30:00", "2026-10-25 23:30:00", "2026-10-26 00:00:00"},
         {"2026-10-19 09:00:00", "2026-10-25 02:30:00", "2026-10-25 23:30:00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        engine().TimeDB->SQLExecute(QStringLiteral("DELETE FROM entries"));
        for (const QString &key : c.stored)
            store().SetEntry(key, 1, QStringLiteral("work"), 1);
        Commit();
        EXPECT_EQ(Week(*Date::FromSQLText(QString::fromUtf8(c.start))), c.expected);
    }
}

TEST_F(TimeEntriesTest, EmptyRowsAndRowsWithoutAnActivityAreLeftOut)
{
    store().SetEntry(QStringLiteral("2026-03-09 09:00:00"), 0, QString(), 0);      // stored, never listed
    store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 99, QStringLiteral("no such activity"), 1);
    store().SetEntry(QStringLiteral("2026-03-09 11:00:00"), 2, QString(), 0);      // an activity alone counts
    Commit();
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT count(*) FROM entries")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(Week(Date(2026, 3, 9)), QStringList{QStringLiteral("2026-03-09 11:00:00")});
    auto rows = store().GetEntries(Date(2026, 3, 9).TotalSecondsInteger());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->Field(QStringLiteral("publish")).Int64Value(), 0);
    EXPECT_EQ(rows->Field(QStringLiteral("name")).StringValue(), QStringLiteral("Calls"));
}

TEST_F(TimeEntriesTest, AnEmptyWeekIsAnEmptyResultNotNone)
{
    auto rows = store().GetEntries(Date(2030, 1, 1).TotalSecondsInteger());
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->AfterLastRow());
}

TEST_F(TimeEntriesTest, ActivityRowsAreInsertedThenUpdatedKeepingTagAndMeta)
{
    SqliteFileReader::Execute(db, QStringLiteral("UPDATE activities SET tag = 5, meta = 'kept' WHERE id = 1"));
    EXPECT_TRUE(engine().SetActivityName(1, QStringLiteral("Writing docs"), false, QStringLiteral("{\"a\":1}"), 9,
                                         QStringLiteral("ignored")));
    Commit();
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT id, name, publish, mappings, tag, meta FROM activities ORDER BY id")),
              (QStringList{"1|Writing docs|0|{\"a\":1}|5|kept", "2|Calls|0||NULL|NULL"}));
}

}  // namespace

namespace {

// Statements the database cannot even prepare (a table gone, the connection
// closed for the run) are reported the way a failed statement is, never raised.
TEST_F(TimeEntriesTest, StatementsThatCannotBePreparedAreReportedNotRaised)
{
    struct Case {
        const char *name;
        const char *breakWith;  // SQL run first; empty: close the connection
        std::function<bool(Engine &)> run;  // false: the operation gave its failure result
        const char *line;       // the log line that reports it
        bool shown;
    };
    const Case cases[] = {
        {"week query without activities", "DROP TABLE activities",
         [](Engine &e) { return e.TimeEntries->GetEntries(0) != nullptr; }, "no such table: activities", true},
        {"activity row without its table", "DROP TABLE activities",
         [](Engine &e) { return e.SetActivityName(3, QStringLiteral("x"), false, QString(), 0, QString()); },
         "Activity Set Error: 1 - no such table: activities", false},
        {"save on a closed database", "",
         [](Engine &e) {
             e.TimeEntries->SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1);
             return false;
         },
         "Error: 21 - The database is not connected", true},
        {"delete on a closed database", "",
         [](Engine &e) {
             e.TimeEntries->DeleteEntry(QStringLiteral("2026-03-09 10:00:00"));
             return false;
         },
         "Error: 21 - The database is not connected", true},
        {"migration lookup without its table", "DROP TABLE migrations",
         [](Engine &e) { return e.MigrationApplied(1001, QStringLiteral("create activities table")); },
         "no such table: migrations", true},
        {"migration record without its table", "DROP TABLE migrations",
         [](Engine &e) { return e.MigrationCreateRecord(1001, QStringLiteral("create activities table")); },
         "Migration Create Record Error: 1 - no such table: migrations", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &e = EngineTestHelper::Start();
        if (*c.breakWith)
            ASSERT_TRUE(e.TimeDB->SQLExecute(QString::fromUtf8(c.breakWith)));
        else
            e.TimeDB->Close();
        const qsizetype shownBefore = dialogs.Shown().size();
        bool result = true;
        EXPECT_NO_THROW(result = c.run(e));
        EXPECT_FALSE(result);
        EXPECT_TRUE(Messages(e).contains(QString::fromUtf8(c.line))) << Messages(e).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dialogs.Shown().size() > shownBefore, c.shown);
    }
}

// Another program (a backup, a copy, the sqlite3 shell) holding the file is
// no fault of the program: the user is told so in one box, what was typed is
// said to be kept, and the log window with its call for a bug report stays
// shut. Any other failure still opens it.
TEST_F(TimeEntriesTest, AWriteRefusedByAnotherProgramsLockSaysSoWithoutTheLogWindow)
{
    struct Case {
        const char *name;
        bool locked;  // false: the connection is closed instead
        std::function<void(modDuzuzaririr::TimeEntries &)> write;
        const char *line;
    };
    const Case cases[] = {
        {"save while locked", true,
         [](modDuzuzaririr::TimeEntries &s) { s.SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1); },
         "Error: 5 - database is locked"},
        {"delete while locked", true,
         [](modDuzuzaririr::TimeEntries &s) { s.DeleteEntry(QStringLiteral("2024-03-07 14:05:09")); },
         "Error: 5 - database is locked"},
        {"save on a closed database", false,
         [](modDuzuzaririr::TimeEntries &s) { s.SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1); },
         "Error: 21 - The database is not connected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &e = EngineTestHelper::Start();
        const QString file = e.DataFolder() + QStringLiteral("/time.db");
        store().SetEntry(QStringLiteral("2024-03-07 14:05:09"), 1, QStringLiteral("kept"), 1);
        Commit();
        if (tbLog *log = tbLog::Existing()) {
            log->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_EQ(tbLog::Existing(), nullptr);
        std::optional<DatabaseLockedElsewhere> lock;
        if (c.locked)
            lock.emplace(e.TimeDB);
        else
            e.TimeDB->Close();
        const qsizetype shownBefore = dialogs.Shown().size();
        c.write(store());
        EXPECT_TRUE(Messages(e).contains(QString::fromUtf8(c.line))) << Messages(e).join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(dialogs.Shown().size(), shownBefore + 1);
        const QString shown = dialogs.Shown().last();
        if (c.locked) {
            EXPECT_TRUE(shown.contains(QStringLiteral("locked by another program"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.line))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Your edit is kept"))) << shown.toStdString();
            EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());
            lock->Release();
            EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries")),
                      QStringList{QStringLiteral("2024-03-07 14:05:09|kept")});
        } else {
            EXPECT_EQ(shown, QString::fromUtf8(c.line));
            ASSERT_NE(tbLog::Existing(), nullptr);
            EXPECT_TRUE(tbLog::Existing()->isVisible());
        }
    }
}

// A data folder that takes no writes (a read-only mount, no write
// permission) is no fault of the program either: the box names the folder
// and the system's words for it beside SQLite's "Error: " line, without the
// log window, and the edit stays to be written once the folder takes it.
TEST_F(TimeEntriesTest, AWriteTheDataFolderRefusesSaysWhichFolderWithoutTheLogWindow)
{
    const struct {
        const char *name;
        bool fileToo; // the file as well, opened again: SQLite opens it read-only
        const char *line;
    } cases[] = {
        { "the folder takes no journal", false, "Error: 14 - unable to open database file" },
        { "the file and its folder", true, "Error: 8 - attempt to write a readonly database" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &e = EngineTestHelper::Start();
        const QString folder = e.DataFolder();
        const QString file = folder + QStringLiteral("/time.db");
        if (tbLog *log = tbLog::Existing()) {
            log->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        {
            std::optional<UnwritablePath> fileLocked;
            if (c.fileToo) {
                e.TimeDB->Close();
                fileLocked.emplace(file);
            }
            UnwritablePath folderLocked(folder);
            if (folderLocked.Writable()) {
                GTEST_SKIP() << "this file system cannot make a folder unwritable here";
            }
            if (c.fileToo) {
                ASSERT_TRUE(e.TimeDB->Connect());
            }
            const qsizetype shownBefore = dialogs.Shown().size();
            EXPECT_FALSE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1));
            Commit();
            EXPECT_TRUE(Messages(e).contains(QString::fromUtf8(c.line)))
                << Messages(e).join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(dialogs.Shown().size(), shownBefore + 1);
            const QString shown = dialogs.Shown().last();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("The entry could not be saved: the data folder ")
                + folder + QStringLiteral(" cannot be written (")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.line))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Your edit is kept"))) << shown.toStdString();
            EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());
            const auto refusal = modDuzuzaririr::TimeEntries::LastRefusal();
            EXPECT_TRUE(refusal.Why.startsWith(QStringLiteral("the data folder ") + folder))
                << refusal.Why.toStdString();
            EXPECT_EQ(refusal.WhenSaved, QStringLiteral("once it can be written again"));
            if (c.fileToo)
                e.TimeDB->Close();
        }
        if (c.fileToo) {
            ASSERT_TRUE(e.TimeDB->Connect());
        }
        EXPECT_TRUE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1));
        Commit();
        EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries")),
            QStringList { QStringLiteral("2026-03-09 10:00:00|x") });
    }
}

// A week read that another program's lock keeps out (as "BEGIN EXCLUSIVE"
// holds the file) is no fault of the program either: one box says so, without
// the log window, and the window's next tries while the file is still held
// bring no more boxes. Once a week reads again, a later lock is told anew.
TEST_F(TimeEntriesTest, AWeekReadKeptOutByAnotherProgramsLockIsToldOnceWithoutTheLogWindow)
{
    store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("kept"), 1);
    Commit();
    const Date week(2026, 3, 9);
    if (tbLog *log = tbLog::Existing()) {
        log->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(Week(week), QStringList { QStringLiteral("2026-03-09 10:00:00") });
    const qsizetype shownBefore = dialogs.Shown().size();
    for (int episode = 1; episode <= 2; ++episode) {
        SCOPED_TRACE(episode);
        {
            DatabaseLockedElsewhere lock(engine().TimeDB, DatabaseLockedElsewhere::ReadsToo);
            for (int attempt = 0; attempt < 2; ++attempt) {
                EXPECT_EQ(store().GetAllEntries(week.TotalSecondsInteger()), nullptr);
                EXPECT_EQ(store().GetEntries(week.TotalSecondsInteger()), nullptr);
            }
            EXPECT_TRUE(Messages(engine()).contains(QStringLiteral("Error: 5 - database is locked")));
            ASSERT_EQ(dialogs.Shown().size(), shownBefore + episode);
            EXPECT_TRUE(dialogs.Shown().last().contains(QStringLiteral("locked by another program")))
                << dialogs.Shown().last().toStdString();
            EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());
        }
        EXPECT_EQ(Week(week), QStringList { QStringLiteral("2026-03-09 10:00:00") });
    }
}

// The data folder (or time.db alone) taken away while the program runs:
// the next entry goes into time.db at its place, opened again, or made anew
// with the tables a new folder gets, and never into the file that went,
// which no one would see again.
TEST_F(TimeEntriesTest, AnEntryWrittenAfterTheTimeDatabaseWentGoesToTheFileAtItsPlace)
{
    enum class Way { FolderRenamed, FolderDeleted, FileDeleted, AnotherFilePutInItsPlace };
    const struct {
        const char *name;
        Way way;
        QStringList entries; // what time.db at its place holds afterwards
        const char *logged;
    } cases[] = {
        {"the data folder renamed", Way::FolderRenamed, {"2024-03-07 14:05:09|After"},
         "while the program ran: a new one has been made there"},
        {"the data folder deleted", Way::FolderDeleted, {"2024-03-07 14:05:09|After"},
         "while the program ran: a new one has been made there"},
        {"time.db deleted", Way::FileDeleted, {"2024-03-07 14:05:09|After"},
         "while the program ran: a new one has been made there"},
        {"a copy put back in its place", Way::AnotherFilePutInItsPlace,
         {"2024-03-07 09:00:00|Before", "2024-03-07 14:05:09|After"},
         "is no longer the file the program had open: it is opened instead"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &e = EngineTestHelper::Start();
        const QString folder = e.DataFolder();
        const QString file = folder + QStringLiteral("/time.db");
        const QString aside = folder + QStringLiteral(".aside");
        ASSERT_TRUE(store().SetEntry(QStringLiteral("2024-03-07 09:00:00"), 1, QStringLiteral("Before"), 1));
        Commit();
        const qsizetype shownBefore = dialogs.Shown().size();
        switch (c.way) {
        case Way::FolderRenamed:
            ASSERT_TRUE(QDir().rename(folder, aside));
            break;
        case Way::FolderDeleted:
            ASSERT_TRUE(QDir(folder).removeRecursively());
            break;
        case Way::FileDeleted:
            ASSERT_TRUE(QFile::remove(file));
            break;
        case Way::AnotherFilePutInItsPlace:
            ASSERT_TRUE(QFile::copy(file, file + QStringLiteral(".copy")));
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QFile::rename(file + QStringLiteral(".copy"), file));
            break;
        }
        EXPECT_TRUE(store().SetEntry(QStringLiteral("2024-03-07 14:05:09"), 1, QStringLiteral("After"), 0.5));
        Commit();
        EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries ORDER BY dateTime")),
            c.entries);
        EXPECT_EQ(SqliteFileReader::Rows(
                      file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
            (QStringList { "activities", "entries", "migrations" }));
        EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (c.way == Way::FolderRenamed) {
            EXPECT_EQ(SqliteFileReader::Rows(
                          aside + QStringLiteral("/time.db"), QStringLiteral("SELECT dateTime, entry FROM entries")),
                QStringList { QStringLiteral("2024-03-07 09:00:00|Before") });
        }
        const QStringList log = Messages(e);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
            [&](const QString &line) { return line.contains(QString::fromUtf8(c.logged)); }))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dialogs.Shown().size(), shownBefore) << dialogs.Shown().join(QLatin1Char('\n')).toStdString();
        // Once in place, the file is written as any other.
        EXPECT_TRUE(store().DeleteEntry(QStringLiteral("2024-03-07 14:05:09")));
        Commit();
        EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT COUNT(*) FROM entries WHERE entry = 'After'")),
            QStringList { QStringLiteral("0") });
    }
}

// A file that is no database put in place of time.db while the program ran
// (a wrong file restored): the entry is refused and told in one box that
// names the file and what became of the edit, without the log window; the
// start's own box for a file it cannot use does not come first for it.
TEST_F(TimeEntriesTest, AnEntryRefusedByAFileThatIsNoDatabasePutInPlaceIsToldInOneBox)
{
    const QString file = engine().DataFolder() + QStringLiteral("/time.db");
    const QByteArray text = "this is not a database, it is a shopping list\n";
    if (tbLog *log = tbLog::Existing()) {
        log->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        QFile other(file + QStringLiteral(".other"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(text);
    }
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".other"), file));
    const qsizetype shownBefore = dialogs.Shown().size();
    EXPECT_FALSE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1));
    Commit();
    ASSERT_EQ(dialogs.Shown().size(), shownBefore + 1)
        << dialogs.Shown().join(QLatin1Char('\n')).toStdString();
    const QString shown = dialogs.Shown().last();
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("The entry could not be saved: time.db was taken away from ") + file))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("cannot be used"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Your edit is kept"))) << shown.toStdString();
    EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());
    EXPECT_FALSE(engine().TimeDatabaseUsable());
    EXPECT_FALSE(Messages(engine()).filter(QStringLiteral("Could not open time.db: ")).isEmpty());
    QFile left(file);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    EXPECT_EQ(left.readAll(), text);
}

// A file that is no time database put in place of time.db while the program
// ran takes no entry, however often it is asked, and is never written into;
// a usable one put there since (the good file moved back, a copy written
// over the wrong one, or none at all, so that a new one is made) takes the
// next entry, without a restart. Each later refusal is told in one box, as
// the first, without the log window.
TEST_F(TimeEntriesTest, AnEntryRefusedByAFileThatIsNoTimeDatabaseGoesIntoAUsableOnePutInItsPlaceSince)
{
    enum class Back { MovedBack, CopiedOver, Removed };
    const struct {
        const char *name;
        bool foreignDatabase; // the wrong file is an SQLite database of another kind
        Back back;
        QStringList entries; // what time.db at its place holds afterwards
    } cases[] = {
        {"a text file, the good one moved back", false, Back::MovedBack,
         {"2026-03-09 09:00:00|Before", "2026-03-09 11:00:00|After"}},
        {"a text file, the good one copied over it", false, Back::CopiedOver,
         {"2026-03-09 09:00:00|Before", "2026-03-09 11:00:00|After"}},
        {"a text file, removed", false, Back::Removed, {"2026-03-09 11:00:00|After"}},
        {"another database, the good one moved back", true, Back::MovedBack,
         {"2026-03-09 09:00:00|Before", "2026-03-09 11:00:00|After"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &e = EngineTestHelper::Start();
        const QString file = e.DataFolder() + QStringLiteral("/time.db");
        const QString good = file + QStringLiteral(".good");
        ASSERT_NO_FATAL_FAILURE(PutWrongFileInPlace(good, c.foreignDatabase));
        const auto bytesOf = [](const QString &path) {
            QFile in(path);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray wrong = bytesOf(file);
        const qsizetype shownBefore = dialogs.Shown().size();
        for (int refused = 0; refused < 2; ++refused) {
            EXPECT_FALSE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("Refused"), 1));
            Commit();
        }
        ASSERT_EQ(dialogs.Shown().size(), shownBefore + 2) << dialogs.Shown().join(QLatin1Char('\n')).toStdString();
        for (const QString &shown : dialogs.Shown().mid(shownBefore)) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("The entry could not be saved: "))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Your edit is kept"))) << shown.toStdString();
        }
        EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());
        EXPECT_EQ(modDuzuzaririr::TimeEntries::LastRefusal().WhenSaved,
            QStringLiteral("once a usable time database is in place"));
        EXPECT_EQ(bytesOf(file), wrong);

        switch (c.back) {
        case Back::MovedBack:
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QFile::rename(good, file));
            break;
        case Back::CopiedOver: {
            QFile over(file);
            ASSERT_TRUE(over.open(QIODevice::WriteOnly | QIODevice::Truncate));
            over.write(bytesOf(good));
            break;
        }
        case Back::Removed:
            ASSERT_TRUE(QFile::remove(file));
            break;
        }
        EXPECT_TRUE(store().SetEntry(QStringLiteral("2026-03-09 11:00:00"), 1, QStringLiteral("After"), 0.5));
        Commit();
        EXPECT_TRUE(e.TimeDatabaseUsable());
        EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries ORDER BY dateTime")),
            c.entries);
        EXPECT_EQ(dialogs.Shown().size(), shownBefore + 2);
        EXPECT_TRUE(Messages(e).contains(
            QStringLiteral("time.db at ") + file + QStringLiteral(" is a usable time database again: it is opened")));
    }
}

// The week view reads again whenever it comes to the front: while a file
// put in place of time.db is no time database, the read is told once, in a
// box without the log window (nothing has gone wrong in the program), and
// the good file put back is read from at once.
TEST_F(TimeEntriesTest, AWeekReadOfAFileThatIsNoTimeDatabasePutInPlaceIsToldOnceAndAGoodOnePutBackIsRead)
{
    const QString file = engine().DataFolder() + QStringLiteral("/time.db");
    const QString good = file + QStringLiteral(".good");
    const Date monday = *Date::FromSQLText(QStringLiteral("2026-03-09 00:00:00"));
    ASSERT_NO_FATAL_FAILURE(PutWrongFileInPlace(good));
    EXPECT_FALSE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("Refused"), 1));
    Commit();
    const qsizetype shownBefore = dialogs.Shown().size();
    EXPECT_FALSE(store().GetAllEntries(monday.TotalSecondsInteger()));
    EXPECT_FALSE(store().GetEntries(monday.TotalSecondsInteger()));
    ASSERT_EQ(dialogs.Shown().size(), shownBefore + 1) << dialogs.Shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.Shown().last().startsWith(QStringLiteral("The entries of the week could not be read: ")))
        << dialogs.Shown().last().toStdString();
    EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());

    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(good, file));
    EXPECT_EQ(Week(monday), QStringList { QStringLiteral("2026-03-09 09:00:00") });
    EXPECT_EQ(dialogs.Shown().size(), shownBefore + 1);
}

// Where time.db cannot be made again (a file stands where the data folder
// was), the entry is refused and the user is told why, in a box of its own;
// the file that went is not written. Reads go on from it meanwhile, and once
// the way is clear the next write makes time.db at its place.
TEST_F(TimeEntriesTest, AnEntryIsRefusedAndToldWhenTheTimeDatabaseCannotBeMadeAgain)
{
    const QString folder = engine().DataFolder();
    const QString file = folder + QStringLiteral("/time.db");
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(store().SetEntry(QStringLiteral("2026-03-09 09:00:00"), 1, QStringLiteral("Before"), 1));
    Commit();
    if (tbLog *log = tbLog::Existing()) {
        log->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(QDir().rename(folder, aside));
    {
        QFile inTheWay(folder);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }
    const qsizetype shownBefore = dialogs.Shown().size();
    EXPECT_FALSE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("After"), 0.5));
    Commit();
    ASSERT_EQ(dialogs.Shown().size(), shownBefore + 1);
    const QString shown = dialogs.Shown().last();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The entry could not be saved: time.db was taken away from ") + file))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("the data folder cannot be made again: ") + folder
        + QStringLiteral(" is not a folder")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Your edit is kept"))) << shown.toStdString();
    EXPECT_TRUE(tbLog::Existing() == nullptr || !tbLog::Existing()->isVisible());
    EXPECT_TRUE(modDuzuzaririr::TimeEntries::LastRefusal().Why.contains(QStringLiteral("cannot be made again")));
    EXPECT_FALSE(store().DeleteEntry(QStringLiteral("2026-03-09 09:00:00")));
    Commit();
    EXPECT_EQ(SqliteFileReader::Rows(aside + QStringLiteral("/time.db"), QStringLiteral("SELECT dateTime, entry FROM entries")),
        QStringList { QStringLiteral("2026-03-09 09:00:00|Before") });
    EXPECT_EQ(Week(Date(2026, 3, 9)), QStringList { QStringLiteral("2026-03-09 09:00:00") });

    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(store().SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("After"), 0.5));
    Commit();
    EXPECT_EQ(SqliteFileReader::Rows(file, QStringLiteral("SELECT dateTime, entry FROM entries")),
        QStringList { QStringLiteral("2026-03-09 10:00:00|After") });
}

}  // namespace
