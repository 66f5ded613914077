/*
 * Runs an engine against a time.db prepared in a new folder and checks what start-up makes of it:
 * created, migrated, backed up, refused or retried. A test puts the file into some state, opens an
 * engine on it, then reads the file back over a separate SQLite reader, so results rest on what
 * reached the disk as well as on the engine's own answers. Log lines and recorded dialogs show
 * which path was taken. Opening again within a test plays a restart on the same folder, so state
 * carries over in the file, the fake clock and the dialog recorder.
 */
#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"
#include "core/SqliteFileReader.h"

#include "core/data/TimeEntries.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/SQLiteDatabase.h"

#include <gtest/gtest.h>

namespace {

// Cuts each log line after its first "] ", so tests can compare bare messages: "[x] DB Error" has
// the bracket at 2, and the text from 4 on is "DB Error".
QStringList Messages(const Engine &engine)
{
    QStringList messages;
    for (const QString &line : engine.AppLog())
        messages.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    return messages;
}

// The layout before migration 1002: entries has jobId with a foreign key to jobs, and there is no
// migrations table. The ids 3 and 9 leave gaps and one row holds NULLs, so renumbered rows or lost
// NULLs would show after a rebuild.
const char *const kLegacyLayout =
    "CREATE TABLE jobs (id INTEGER PRIMARY KEY, name TEXT);"
    "INSERT INTO jobs VALUES (7, 'Old job');"
    "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, jobId INTEGER, entry TEXT, "
    "tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime), CONSTRAINT fk_job FOREIGN KEY (jobId) "
    "REFERENCES jobs (id));"
    "INSERT INTO entries VALUES (3, '2024-03-07 14:05:09', 1.5, 7, 'Wrote the report', 4, 'm');"
    "INSERT INTO entries VALUES (9, '2024-03-08 09:00:00', 0.25, 7, 'Call', NULL, NULL);";

class TimeDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before any engine is created, so the stamps written at start-up begin
        // at the fixture's fixed time.
        clock.Install();
        folder = TestEnvironment::NewFolder(QStringLiteral("data"));
        db = folder + QStringLiteral("/time.db");
    }
    // Runs before the fixture's members are destroyed, so the engine is stopped while the clock
    // and the dialog recorder still exist.
    void TearDown() override { EngineTestHelper::Stop(); }

    // Stops the previous engine first, so a second call in one test is a restart on the same
    // files. The steps keep start-up order: settings, then the database, then the stores. Use the
    // returned engine and not a reference from an earlier call.
    Engine &Open()
    {
        EngineTestHelper::Stop();
        Engine &engine = EngineTestHelper::Create(folder);
        modDuzuzaririr::LogStatementsTBS = true;
        engine.LoadSettings();
        engine.OpenTimeDatabase();
        engine.CreateStores();
        return engine;
    }
    QStringList Tables() const
    {
        return SqliteFileReader::Rows(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    }
    // Gives "number|name" in the order the records were inserted, so comparisons check the
    // sequence of migrations as well as their presence.
    QStringList Migrations() const
    {
        return SqliteFileReader::Rows(db, QStringLiteral("SELECT no, name FROM migrations ORDER BY id"));
    }
    // Returns bare file names, so a caller has to put the folder in front to open one. Only copies
    // made for migration 1002 match the pattern.
    QStringList Backups() const
    {
        return QDir(folder).entryList({QStringLiteral("time_1002_rename_jobId_*.bkp")});
    }

    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0))};
    // Belongs to the fixture and not to an engine, so the dialogs of several starts add up within
    // one test.
    CoreDialogAnswers dialogs;
    QString folder;
    QString db;
};

// A new file gets entries with activityId from the beginning, so neither 1000 nor 1002 is recorded
// and no copy is made; only 1001 runs as a migration.
TEST_F(TimeDatabaseTest, FreshFileGetsItsTablesAndOnlyTheActivitiesMigrationRecord)
{
    Engine &engine = Open();
    EXPECT_EQ(Tables(), (QStringList{"activities", "entries", "migrations"}));
    EXPECT_EQ(Migrations(), QStringList{QStringLiteral("1001|create activities table")});
    // SQLite keeps the text of the CREATE statement, so this pins column order, types and the
    // constraint's name, not just the columns' existence.
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'entries'")),
              QStringList{QStringLiteral(
                  "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId INTEGER, "
                  "entry TEXT, tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime))")});
    const QStringList messages = Messages(engine);
    // indexOf gives -1 for a missing message, so the two checks below prove that both were logged
    // and that the announcement came before the OK.
    const qsizetype about = messages.indexOf(QStringLiteral("DB Update 1001: create activities table"));
    const qsizetype ok = messages.indexOf(QStringLiteral("DB Update 1001 'create activities table': OK"));
    EXPECT_GE(about, 0);
    EXPECT_GT(ok, about);
    EXPECT_TRUE(Backups().isEmpty());
    EXPECT_TRUE(engine.TimeDatabaseUsable());
    EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(TimeDatabaseTest, SecondStartAppliesNothing)
{
    Open();
    // Whole rows are compared, including id and dtApplied, so a record that was deleted and
    // written again would be noticed even with the same number and name.
    const QStringList first = SqliteFileReader::Rows(db, QStringLiteral("SELECT * FROM migrations"));
    Engine &engine = Open();
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT * FROM migrations")), first);
    EXPECT_TRUE(Messages(engine).filter(QStringLiteral("DB Update")).isEmpty());
    EXPECT_TRUE(Backups().isEmpty());
}

// A write of the activities that was refused and never repeated (the
// process ended first) leaves the table behind the preferences: the next
// start writes the preferences' rows, and a table in step is left alone.
TEST_F(TimeDatabaseTest, StartWritesTheActivitiesTheTableIsBehindOn)
{
    const QString activities = QStringLiteral(
        "[{\"id\":101,\"name\":\"Design\",\"publish\":false,\"mappings\":{\"Office\":\"a/b\"}},"
        "{\"id\":102,\"name\":\"Calls\",\"publish\":true,\"mappings\":{}}]");
    // The rows as text: publish becomes 0 or 1, and the mapping's slash is stored as \/, which is
    // the same JSON value but a different string, so the expectation has to spell it that way.
    const QStringList wanted { QStringLiteral("101|Design|0|{\"Office\":\"a\\/b\"}"),
        QStringLiteral("102|Calls|1|{}") };
    // This message is the sign of a rewrite. The rows alone could not tell "in step" from "written
    // again with the same values".
    const QString told = QStringLiteral(
        "The activities of time.db differ from those of the preferences; writing them again");
    const auto table = [this] {
        return SqliteFileReader::Rows(
            db, QStringLiteral("SELECT id, name, publish, mappings FROM activities ORDER BY id"));
    };
    // The cases share one file and run in order. Each of the first three is repaired by the start
    // it triggers, which gives the next case the wanted rows to begin from.
    const struct {
        const char *name;
        const char *before;
        bool rewritten;
    } cases[] = {
        { "no rows yet", "DELETE FROM activities", true },
        { "an older name", "UPDATE activities SET name = 'Old' WHERE id = 102", true },
        { "an older job", "UPDATE activities SET mappings = '{}' WHERE id = 101", true },
        { "in step", "", false },
        // Last: the row stays, as a change in Preferences leaves it.
        { "a row of the table only",
            "INSERT INTO activities (id, name, publish, mappings) VALUES (7, 'Gone', 1, '{}')", false },
    };
    // The first engine stores the activities; the second start shows that they come back from the
    // preferences and that the table agrees before any case disturbs it.
    Open().SetActivities(activities);
    Open();
    ASSERT_EQ(table(), wanted);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The edit has to fall between two runs, as if the table had fallen behind while no engine
        // was open.
        EngineTestHelper::Stop();
        // An empty statement marks the case that changes nothing.
        if (*c.before) {
            ASSERT_TRUE(SqliteFileReader::Execute(db, QString::fromUtf8(c.before)));
        }
        Engine &engine = Open();
        EXPECT_EQ(Messages(engine).contains(told), c.rewritten);
        QStringList expected = wanted;
        // The rows are sorted by id, so 7 comes ahead of 101 and 102.
        if (QString::fromUtf8(c.before).startsWith(QStringLiteral("INSERT")))
            expected.prepend(QStringLiteral("7|Gone|1|{}"));
        EXPECT_EQ(table(), expected);
        // Holds for the surplus row too: a row that only the table has does not count as being
        // behind.
        EXPECT_FALSE(engine.ActivityRowsBehind());
        EXPECT_TRUE(dialogs.Shown().isEmpty());
    }
}

// Entries without a migrations table leads to all three migrations: 1000 adds the records table,
// 1001 the activities, and 1002 rebuilds entries after copying the file.
TEST_F(TimeDatabaseTest, LegacyFileIsBackedUpAndMigrated)
{
    ASSERT_TRUE(SqliteFileReader::Execute(db, QString::fromUtf8(kLegacyLayout)));
    Engine &engine = Open();
    EXPECT_TRUE(Messages(engine).contains(QStringLiteral("DB Update 1000: create migrations table")));
    EXPECT_EQ(Migrations(), (QStringList{"1000|create migrations table", "1001|create activities table",
                                        "1002|rename jobId to activityId and remove fk_job"}));
    // The job id 7 has to arrive in activityId unchanged, with the row ids, the durations and the
    // NULLs as they were.
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT id, dateTime, duration, activityId, entry, tag, meta "
                                                         "FROM entries ORDER BY id")),
              (QStringList{"3|2024-03-07 14:05:09|1.5|7|Wrote the report|4|m", "9|2024-03-08 09:00:00|0.25|7|Call|NULL|NULL"}));
    // Neither jobs nor the renamed old entries table may be left over after the rebuild.
    EXPECT_EQ(Tables(), (QStringList{"activities", "entries", "migrations"}));
    // The copy is the file as it was, and stays.
    const QStringList backups = Backups();
    // Stops the test here on a wrong count, since backups[0] is read below.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^time_1002_rename_jobId_\\d+\\.bkp$")).match(backups[0]).hasMatch());
    // The copy still holds the entries in the earlier layout.
    EXPECT_EQ(SqliteFileReader::Rows(folder + QLatin1Char('/') + backups[0],
                                     QStringLiteral("SELECT id, jobId, entry FROM entries ORDER BY id")),
              (QStringList{"3|7|Wrote the report", "9|7|Call"}));
    EXPECT_EQ(Messages(engine).filter(QStringLiteral("DB backed up to ")).size(), 1);
    // Distinct records within one second.
    const QStringList applied = SqliteFileReader::Rows(db, QStringLiteral("SELECT DISTINCT dtApplied FROM migrations"));
    // DISTINCT would merge equal stamps, so three rows mean three different values although the
    // clock stands at 10:00:00; the part after the seconds tells them apart.
    EXPECT_EQ(applied.size(), 3);
    EXPECT_TRUE(applied[0].startsWith(QStringLiteral("2026-03-09 10:00:00:")));

    // And the next start leaves it alone.
    Open();
    EXPECT_EQ(Backups().size(), 1);
}

// Only 1002 fails here. The records of 1000 and 1001 remain, so each migration is committed on its
// own and a later failure does not undo earlier ones.
TEST_F(TimeDatabaseTest, FailedRebuildIsReportedOnceRolledBackAndRetriedNextStart)
{
    ASSERT_TRUE(SqliteFileReader::Execute(db, QString::fromUtf8(kLegacyLayout)));
    // The table the rebuild renames into already exists: the rename fails inside
    // the transaction.
    ASSERT_TRUE(SqliteFileReader::Execute(db, QStringLiteral("CREATE TABLE _entries_old_1 (x INTEGER);")));

    Engine &engine = Open();
    const QStringList messages = Messages(engine);
    EXPECT_TRUE(messages.contains(QStringLiteral("DB Error")));
    // The filter matches part of a line, so the reason after "ERROR: " is left open while the
    // count still demands exactly one report.
    EXPECT_EQ(messages.filter(QStringLiteral("DB Update 1002 'rename jobId to activityId and remove fk_job': ERROR: ")).size(), 1);
    EXPECT_EQ(Migrations(), (QStringList{"1000|create migrations table", "1001|create activities table"}));
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown()[0].startsWith(QStringLiteral("There was an error updating your time entries database.")));
    // The transaction was rolled back: the old entries are untouched and the
    // connection takes new work.
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT id, jobId FROM entries ORDER BY id")),
              (QStringList{"3|7", "9|7"}));
    // SQLite refuses BEGIN inside an open transaction, so success here proves that the failed
    // rebuild did not leave one behind.
    EXPECT_TRUE(engine.TimeDB->SQLExecute(QStringLiteral("BEGIN TRANSACTION;")));
    EXPECT_TRUE(engine.TimeDB->SQLExecute(QStringLiteral("COMMIT;")));

    // Next start: the rebuild is tried again, with a new copy.
    ASSERT_TRUE(SqliteFileReader::Execute(db, QStringLiteral("DROP TABLE _entries_old_1;")));
    clock.AdvanceSeconds(5);
    Open();
    // The copy from the failed attempt is kept next to the new one; a retry must not replace it.
    EXPECT_EQ(Backups().size(), 2);
    EXPECT_EQ(Migrations().size(), 3);
}

// The file's bytes are the measure: neither the failed opening nor the later SetEntry may change
// them, and SetEntry has to cope with having no usable database.
TEST_F(TimeDatabaseTest, FileThatIsNotADatabaseIsLeftAloneAndEntriesAreRefused)
{
    const QByteArray text = "this is not a database, it is a shopping list\n";
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    Engine &engine = Open();
    EXPECT_FALSE(engine.TimeDatabaseUsable());
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown()[0].contains(QStringLiteral("not a database"))) << dialogs.Shown()[0].toStdString();
    engine.TimeEntries->SetEntry(QStringLiteral("2026-03-09 10:00:00"), 1, QStringLiteral("x"), 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    EXPECT_TRUE(Backups().isEmpty());
}

// SQLite can open this file without complaint, so unlike the text file it has to be refused for
// the tables it holds. No table of the engine's own may be added to it.
TEST_F(TimeDatabaseTest, ForeignDatabaseIsLeftAlone)
{
    ASSERT_TRUE(SqliteFileReader::Execute(db, QStringLiteral("CREATE TABLE recipes (name TEXT);")));
    Engine &engine = Open();
    EXPECT_FALSE(engine.TimeDatabaseUsable());
    EXPECT_EQ(Tables(), QStringList{QStringLiteral("recipes")});
    EXPECT_EQ(dialogs.Shown().size(), 1);
}

// SQLite takes a file of zero bytes as an empty database. It must therefore be treated like a
// missing file, with the same single record, and not like a foreign one.
TEST_F(TimeDatabaseTest, EmptyFileGetsTheTablesOfANewFile)
{
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Engine &engine = Open();
    EXPECT_TRUE(engine.TimeDatabaseUsable());
    EXPECT_EQ(Tables(), (QStringList{"activities", "entries", "migrations"}));
    EXPECT_EQ(Migrations(), QStringList{QStringLiteral("1001|create activities table")});
    EXPECT_TRUE(Backups().isEmpty());
    EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(TimeDatabaseTest, StartUpGoesOnWhenTheFileCannotBeOpened)
{
    // A folder where the file should be: SQLite cannot use it.
    ASSERT_TRUE(QDir().mkpath(db));
    EngineTestHelper::Stop();
    // Calls Init instead of using Open, because the steps that follow the database are part of
    // what is checked.
    Engine &engine = EngineTestHelper::Create(folder);
    engine.Init();
    EXPECT_FALSE(engine.TimeDatabaseUsable());
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown()[0].contains(QStringLiteral("time.db"))) << dialogs.Shown()[0].toStdString();
    // The stores, the updater and the bundles are still set up, in their order.
    EXPECT_TRUE(engine.Zizazoduvud && engine.TimeEntries);
    const QStringList messages = Messages(engine);
    const qsizetype interval = messages.indexOf(QStringLiteral("Service timer interval is 60 seconds"));
    // Above 0 rules out a missing message (-1) and also requires that something was logged
    // earlier. The next check allows no message between the two.
    EXPECT_GT(interval, 0);
    EXPECT_EQ(messages.indexOf(QStringLiteral("Auto update check enabled")), interval + 1);
    ASSERT_TRUE(engine.BundleManager);
    // The folder must not be removed or replaced to make room for a database file.
    EXPECT_TRUE(QFileInfo(db).isDir());
    EXPECT_EQ(engine.TimeEntries->GetEntries(0), nullptr);
}

// The decision to rebuild follows the columns and not the records: with activityId already there,
// 1002 is neither run nor recorded and no copy is made, while the missing migrations table still
// brings 1000 and 1001.
TEST_F(TimeDatabaseTest, ActivityIdPresentButRebuildUnrecordedDoesNothing)
{
    ASSERT_TRUE(SqliteFileReader::Execute(
        db, QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId "
                           "INTEGER, entry TEXT, tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime));")));
    Open();
    EXPECT_EQ(Migrations(), (QStringList{"1000|create migrations table", "1001|create activities table"}));
    EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(TimeDatabaseTest, RecordingAMigrationAgainUpdatesItsRow)
{
    Engine &engine = Open();
    clock.AdvanceSeconds(60);
    // The same number and name as the record from start-up. One row has to remain, with its stamp
    // moved on by the 60 seconds, from 10:00:00 to 10:01:00.
    EXPECT_TRUE(engine.MigrationCreateRecord(1001, QStringLiteral("create activities table")));
    const QStringList rows = SqliteFileReader::Rows(db, QStringLiteral("SELECT no, dtApplied FROM migrations"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("1001|2026-03-09 10:01:00:")));
}

}  // namespace

namespace {

TEST_F(TimeDatabaseTest, AMigrationAndItsRecordAreOneTransaction)
{
    // A current file whose migration records cannot be written: what happens
    // to a start killed between the two statements, made repeatable.
    ASSERT_TRUE(SqliteFileReader::Execute(
        db, QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId "
                           "INTEGER, entry TEXT, tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime));"
                           "CREATE TABLE migrations (id INTEGER PRIMARY KEY, no INTEGER, name TEXT, dtApplied TEXT, "
                           "CONSTRAINT un_migration_dtApplied_1 UNIQUE (dtApplied), CONSTRAINT un_migration_name_1 "
                           "UNIQUE (name));"
                           "CREATE TRIGGER refuse BEFORE INSERT ON migrations BEGIN SELECT RAISE(ABORT, 'records "
                           "refused'); END;")));
    Engine &engine = Open();
    QStringList messages = Messages(engine);
    EXPECT_FALSE(messages.filter(QStringLiteral("Migration Create Record Error: ")).isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("DB Error")));
    // The table went with its record.
    EXPECT_EQ(Tables(), (QStringList{"entries", "migrations"}));
    EXPECT_TRUE(engine.TimeDB->SQLExecute(QStringLiteral("BEGIN TRANSACTION;")));
    EXPECT_TRUE(engine.TimeDB->SQLExecute(QStringLiteral("COMMIT;")));

    ASSERT_TRUE(SqliteFileReader::Execute(db, QStringLiteral("DROP TRIGGER refuse;")));
    // The refused start may have shown dialogs already, so the second start is measured against
    // this count and not against zero.
    const qsizetype shown = dialogs.Shown().size();
    Engine &next = Open();
    messages = Messages(next);
    EXPECT_FALSE(messages.contains(QStringLiteral("DB Error")));
    // A table left over from the refused start would make the repeated CREATE fail with this text.
    EXPECT_TRUE(messages.filter(QStringLiteral("already exists")).isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("DB Update 1001 'create activities table': OK")));
    EXPECT_EQ(Tables(), (QStringList{"activities", "entries", "migrations"}));
    // There is no 1000 here, because the migrations table was already in the file.
    EXPECT_EQ(Migrations(), QStringList{QStringLiteral("1001|create activities table")});
    EXPECT_EQ(dialogs.Shown().size(), shown);
}

TEST_F(TimeDatabaseTest, FileIsCreatedForTheUserAloneAndAnOlderFileIsNarrowed)
{
    // Qt reports the owner's rights and the current user's rights as separate flags, so both pairs
    // are needed for an exact comparison. Group and others get nothing.
    const QFileDevice::Permissions mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                          | QFileDevice::WriteUser;
    Open();
    EXPECT_EQ(QFileInfo(db).permissions(), mine);
    EngineTestHelper::Stop();
    // Lets group and others read while no engine is running; the next start has to take exactly
    // those rights away again.
    QFile::setPermissions(db, mine | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    Engine &engine = Open();
    EXPECT_TRUE(engine.TimeDatabaseUsable());
    EXPECT_EQ(QFileInfo(db).permissions(), mine);
}

// Adds a second connection that keeps time.db locked while an engine starts. Tests call Open first
// so the file and its tables exist, then Lock, then OpenLocked, and release the lock with a
// ROLLBACK on the holder before reading the file.
class LockedTimeDatabaseTest : public TimeDatabaseTest {
protected:
    // Another connection holds the whole file, as a backup tool copying it would.
    void Lock()
    {
        holder.SetDatabaseFile(db);
        ASSERT_TRUE(holder.Connect());
        // A failed ASSERT leaves only this helper and not the calling test; the test's own check
        // that the engine reports a lock would then fail.
        ASSERT_TRUE(holder.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE;")));
    }
    // Follows the same order as Open, but the lock timing has to be set before OpenTimeDatabase,
    // which already meets the lock.
    Engine &OpenLocked()
    {
        EngineTestHelper::Stop();
        Engine &engine = EngineTestHelper::Create(folder);
        engine.SetTimeDatabaseLockTiming(10, 0);
        engine.LoadSettings();
        engine.OpenTimeDatabase();
        engine.CreateStores();
        return engine;
    }
    // Lets the background tries run; each is one timer event.
    static void RunTries(Engine &engine, int events)
    {
        // Ends as soon as the engine no longer counts the file as locked. The number of rounds is
        // an upper limit, so a test cannot hang if that never happens.
        for (int i = 0; i < events && engine.TimeDatabaseLocked(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    SQLiteDatabase holder;
};

TEST_F(LockedTimeDatabaseTest, ABrieflyLockedFileIsOpenedWhenReleased)
{
    Open();
    Lock();
    Engine &engine = OpenLocked();
    EXPECT_TRUE(engine.TimeDatabaseLocked());
    EXPECT_FALSE(engine.TimeDatabaseUsable());
    EXPECT_TRUE(Messages(engine).contains(
        QStringLiteral("time.db is locked by another program (database is locked); trying again in the background")));
    EXPECT_TRUE(dialogs.Shown().isEmpty());

    // The holder changed nothing, so the rollback just releases the file.
    ASSERT_TRUE(holder.SQLExecute(QStringLiteral("ROLLBACK;")));
    RunTries(engine, 50);
    EXPECT_FALSE(engine.TimeDatabaseLocked());
    EXPECT_TRUE(engine.TimeDatabaseUsable());
    EXPECT_TRUE(Messages(engine).contains(QStringLiteral("time.db is no longer locked and has been opened")));
    EXPECT_TRUE(dialogs.Shown().isEmpty());
    // The stores were created while the file was still locked. This write shows that they work
    // with the database opened later, without being set up again.
    engine.TimeEntries->SetEntry(QStringLiteral("2026-03-09 10:00:00"), 101, QStringLiteral("x"), 1.5);
    EXPECT_EQ(SqliteFileReader::Rows(db, QStringLiteral("SELECT dateTime, entry FROM entries")),
              QStringList{QStringLiteral("2026-03-09 10:00:00|x")});
}

TEST_F(LockedTimeDatabaseTest, AFileThatStaysLockedIsReportedAsLockedNotAsUnusable)
{
    Open();
    Lock();
    Engine &engine = OpenLocked();
    // The lock is held throughout, so the tries run out and the engine gives up with a single
    // dialog, not one for each try.
    RunTries(engine, 50);
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown()[0].startsWith(QStringLiteral("time.db is still locked by another program.")))
        << dialogs.Shown()[0].toStdString();
    EXPECT_FALSE(engine.TimeDatabaseUsable());
    EXPECT_TRUE(Messages(engine).filter(QStringLiteral("not a database")).isEmpty());
    // The holder has to let go before the file can be read back below.
    ASSERT_TRUE(holder.SQLExecute(QStringLiteral("ROLLBACK;")));
    // Nothing was written into the file meanwhile.
    EXPECT_EQ(Migrations(), QStringList{QStringLiteral("1001|create activities table")});
}

}  // namespace
