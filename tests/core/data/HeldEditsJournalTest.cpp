#include "core/CoreDialogAnswers.h"
#include "core/DatabaseLockedElsewhere.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"
#include "core/SqliteFileReader.h"

#include "core/data/HeldEditsJournal.h"
#include "core/data/TimeEntries.h"
#include "platform/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Journal = modDuzuzaririr::HeldEditsJournal;

class HeldEditsJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestEnvironment::NewFolder(QStringLiteral("data"));
        db = folder + QStringLiteral("/time.db");
        journal = folder + QLatin1Char('/') + Journal::FileName();
    }
    void TearDown() override
    {
        Journal::SetBeforeHeldWrite({});
        holder.Close();
        EngineTestHelper::Stop();
    }

    // A start of the program on the folder; waits: how long a locked file
    // is waited for.
    Engine &Start(int waits = 5000)
    {
        EngineTestHelper::Stop();
        return EngineTestHelper::StartWaitingForLocks(folder, waits);
    }
    void Lock()
    {
        holder.SetDatabaseFile(db);
        ASSERT_TRUE(holder.Connect());
        ASSERT_TRUE(holder.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE;")));
    }
    QString Row(const QString &key) const
    {
        return SqliteFileReader::Rows(db,
            QStringLiteral("SELECT activityId, entry, duration FROM entries WHERE dateTime = '") + key
                + QStringLiteral("'"))
            .join(QLatin1Char(';'));
    }
    QStringList Aside() const
    {
        return QDir(folder).entryList({ Journal::FileName() + QStringLiteral(".unread-*") }, QDir::Files);
    }
    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CoreDialogAnswers dialogs;
    SQLiteDatabase holder;
    QString folder;
    QString db;
    QString journal;
};

// A killed run held edits the lock refused: the next start holds them again
// and, by the rule of what each was made over, writes them once the file is
// free, leaves a row changed since alone (told, the edit in the log), and
// writes nothing twice.
TEST_F(HeldEditsJournalTest, EditsHeldByAKilledRunAreWrittenOnceTheFileIsFreeOverNothingNewer)
{
    const QString at9 = QStringLiteral("2026-03-09 09:00:00");
    const QString at10 = QStringLiteral("2026-03-09 10:00:00");
    const QString at11 = QStringLiteral("2026-03-09 11:00:00");
    const QString at12 = QStringLiteral("2026-03-09 12:00:00");
    const QString at13 = QStringLiteral("2026-03-09 13:00:00");
    const QString at14 = QStringLiteral("2026-03-09 14:00:00");
    {
        Engine &engine = Start();
        engine.TimeEntries->SetEntry(at9, 101, QStringLiteral("as loaded"), 1);
        engine.TimeEntries->SetEntry(at10, 101, QStringLiteral("as loaded"), 1);
        engine.TimeEntries->SetEntry(at12, 101, QStringLiteral("to move"), 0.5);
        engine.TimeEntries->SetEntry(at14, 102, QStringLiteral("in the way"), 2);
        engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"),
            { { at9, at9, { 101, QStringLiteral("as loaded"), 1 }, { 102, QStringLiteral("edited"), 1.25 } },
                // Changed by another program after the edit was made.
                { at10, at10, { 101, QStringLiteral("before"), 1 }, { 101, QStringLiteral("mine"), 1 } },
                // No row yet.
                { at11, at11, {}, { 101, QStringLiteral("new"), 0 } } });
        engine.HeldEdits->SetHeld(QStringLiteral("tbEntryBrowser"),
            { { at12, at13, { 101, QStringLiteral("to move"), 0.5 }, { 101, QStringLiteral("moved"), 0.5 } },
                { at9, at14, { 102, QStringLiteral("edited"), 1.25 },
                    { 102, QStringLiteral("onto another"), 1 } } });
        ASSERT_TRUE(QFile::exists(journal));
        // Killed: nothing of the quit runs, the objects simply go.
    }
    Lock();
    Engine &engine = Start(10);
    EXPECT_TRUE(engine.TimeDatabaseLocked());
    EXPECT_TRUE(engine.HeldEdits->HasRecovered());
    ASSERT_TRUE(QFile::exists(journal));
    ASSERT_TRUE(holder.SQLExecute(QStringLiteral("ROLLBACK;")));
    for (int i = 0; i < 50 && engine.TimeDatabaseLocked(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_FALSE(engine.TimeDatabaseLocked());

    EXPECT_FALSE(engine.HeldEdits->HasRecovered());
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(Row(at9), QStringLiteral("102|edited|1.25"));
    EXPECT_EQ(Row(at10), QStringLiteral("101|as loaded|1"));
    EXPECT_EQ(Row(at11), QStringLiteral("101|new|0"));
    EXPECT_EQ(Row(at12), QString());
    EXPECT_EQ(Row(at13), QStringLiteral("101|moved|0.5"));
    EXPECT_EQ(Row(at14), QStringLiteral("102|in the way|2"));
    ASSERT_EQ(dialogs.Shown().size(), 1) << dialogs.Shown().join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(dialogs.Shown()[0].contains(at10 + QStringLiteral(", ") + at9));
    const QStringList messages = EngineTestHelper::Messages(engine);
    EXPECT_TRUE(
        messages.contains(QStringLiteral("A held edit from the last run was not written: the entry of ")
            + at10 + QStringLiteral(" has changed in time.db since. The edit was ") + at10
            + QStringLiteral(" (activity 101, duration 1, entry \"mine\")")));
    EXPECT_EQ(messages.filter(QStringLiteral("A held edit from the last run was written")).size(), 3);

    // Nothing is held any more: the next start writes nothing.
    Engine &again = Start();
    EXPECT_FALSE(again.HeldEdits->HasRecovered());
    EXPECT_TRUE(EngineTestHelper::Messages(again).filter(QStringLiteral("held edit")).isEmpty());
}

// time.db made anew since a run held its edits (deleted, or the data folder
// put back without it): the entries the edits were made over are gone, so
// nothing newer stands in their way, and the edits are written, a moved
// one at its new moment.
TEST_F(HeldEditsJournalTest, EditsHeldOverEntriesATimeDbMadeAnewDoesNotHoldAreWritten)
{
    const QString at9 = QStringLiteral("2026-03-09 09:00:00");
    const QString at12 = QStringLiteral("2026-03-09 12:00:00");
    const QString at13 = QStringLiteral("2026-03-09 13:00:00");
    {
        Engine &engine = Start();
        engine.TimeEntries->SetEntry(at9, 101, QStringLiteral("as loaded"), 1);
        engine.TimeEntries->SetEntry(at12, 101, QStringLiteral("to move"), 0.5);
        engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"),
            { { at9, at9, { 101, QStringLiteral("as loaded"), 1 },
                { 102, QStringLiteral("edited"), 1.25 } } });
        engine.HeldEdits->SetHeld(QStringLiteral("tbEntryBrowser"),
            { { at12, at13, { 101, QStringLiteral("to move"), 0.5 },
                { 101, QStringLiteral("moved"), 0.5 } } });
    }
    EngineTestHelper::Stop();
    ASSERT_TRUE(QFile::remove(db));
    Engine &engine = Start();
    EXPECT_FALSE(engine.HeldEdits->HasRecovered());
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(Row(at9), QStringLiteral("102|edited|1.25"));
    EXPECT_EQ(Row(at12), QString());
    EXPECT_EQ(Row(at13), QStringLiteral("101|moved|0.5"));
    EXPECT_TRUE(dialogs.Shown().isEmpty()) << dialogs.Shown().join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(EngineTestHelper::Messages(engine)
                  .filter(QStringLiteral("A held edit from the last run was written"))
                  .size(),
        2);
}

// Another window or program saving the entry in the moment between the
// look at what a held edit was made over and its write: that save waits
// for the write (here: is refused at once), and is never overwritten
// unseen, whether the edit was held by this run or the one before.
TEST_F(HeldEditsJournalTest, NoOtherWriteComesBetweenTheCheckOfAHeldEditAndItsWrite)
{
    const QString key = QStringLiteral("2026-03-09 09:00:00");
    const Journal::Edit edit { key, key, { 101, QStringLiteral("as loaded"), 1 },
        { 101, QStringLiteral("mine"), 1 } };
    for (const bool lastRun : { false, true }) {
        SCOPED_TRACE(lastRun ? "held by the run before" : "held by this run");
        Engine *engine = &Start();
        ASSERT_TRUE(engine->TimeEntries->SetEntry(key, 101, QStringLiteral("as loaded"), 1));
        SQLiteDatabase other;
        other.SetDatabaseFile(db);
        other.SetBusyTimeout(0);
        ASSERT_TRUE(other.Connect());
        bool between = false;
        bool otherWrote = true;
        int otherCode = 0;
        Journal::SetBeforeHeldWrite([&] {
            between = true;
            otherWrote = other.SQLExecute(
                QStringLiteral("UPDATE entries SET entry = 'saved elsewhere' WHERE dateTime = ?"), { key });
            otherCode = other.ErrorCode();
        });
        if (lastRun) {
            engine->HeldEdits->SetHeld(QStringLiteral("tbBrowser"), { edit });
            engine = &Start();
            EXPECT_FALSE(engine->HeldEdits->HasRecovered());
        } else {
            const Journal::Check check = Journal::WriteHeld(*engine, edit, [&] {
                return engine->TimeEntries->SetEntry(
                    key, edit.Now.ActivityId, edit.Now.Entry, edit.Now.Duration);
            });
            EXPECT_TRUE(check.Written);
            EXPECT_FALSE(check.Superseded);
        }
        Journal::SetBeforeHeldWrite({});
        ASSERT_TRUE(between);
        EXPECT_FALSE(otherWrote);
        EXPECT_EQ(otherCode, 5);
        EXPECT_EQ(Row(key), QStringLiteral("101|mine|1"));
        other.Close();
        EngineTestHelper::Stop();
        ASSERT_TRUE(QFile::remove(db));
    }
}

// The last try at the end of a session (a logout, a shutdown, SIGTERM) finds
// an entry changed since its edit was held: the edit goes to the log as
// ever, but no box waits for an answer nobody gives.
TEST_F(HeldEditsJournalTest, AnEditNotWrittenAtTheEndOfASessionIsLoggedWithoutABox)
{
    const QString key = QStringLiteral("2026-03-09 09:00:00");
    {
        Engine &engine = Start();
        engine.TimeEntries->SetEntry(key, 101, QStringLiteral("changed since"), 1);
        engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"),
            { { key, key, { 101, QStringLiteral("as loaded"), 1 }, { 101, QStringLiteral("mine"), 1 } } });
    }
    Lock();
    Engine &engine = Start(10);
    ASSERT_TRUE(engine.HeldEdits->HasRecovered());
    const qsizetype shown = dialogs.Shown().size();
    engine.SystemShuttingDown = true;
    // The file opens while the session ends.
    ASSERT_TRUE(holder.SQLExecute(QStringLiteral("ROLLBACK;")));
    holder.Close();
    for (int i = 0; i < 50 && engine.TimeDatabaseLocked(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_FALSE(engine.TimeDatabaseLocked());
    EXPECT_FALSE(engine.HeldEdits->HasRecovered());
    EXPECT_EQ(Row(key), QStringLiteral("101|changed since|1"));
    EXPECT_EQ(dialogs.Shown().size(), shown) << dialogs.Shown().join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(EngineTestHelper::Messages(engine).contains(
        QStringLiteral("A held edit from the last run was not written: the entry of ") + key
        + QStringLiteral(" has changed in time.db since. The edit was ") + key
        + QStringLiteral(" (activity 101, duration 1, entry \"mine\")")));
}

// The file of held edits could not be written (something in its place, as
// a full disk or a folder gone would refuse it): the window's next report of
// the same edits writes it once it can be, so a kill after that loses none.
TEST_F(HeldEditsJournalTest, EditsWhoseFileCouldNotBeWrittenAreWrittenAtTheNextReport)
{
    const QString key = QStringLiteral("2026-03-09 09:00:00");
    const QList<Journal::Edit> edits
        = { { key, key, { 101, QStringLiteral("as loaded"), 1 }, { 101, QStringLiteral("mine"), 1 } } };
    Engine &engine = Start();
    ASSERT_TRUE(QDir().mkdir(journal));
    engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), edits);
    EXPECT_FALSE(EngineTestHelper::Messages(engine)
                     .filter(QStringLiteral("The edits held for time.db could not be written to ") + journal)
                     .isEmpty());
    ASSERT_TRUE(QDir().rmdir(journal));
    engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), edits);
    ASSERT_TRUE(QFileInfo(journal).isFile());
    EXPECT_TRUE(Read(journal).contains("\"mine\""));
    // A start after a kill holds it again.
    Engine &again = Start();
    EXPECT_TRUE(EngineTestHelper::Messages(again).contains(
        QStringLiteral("1 edits of time entries held from the last run")));
}

// A data folder that takes no held-edits.json (a read-only mount, a full
// disk): the edits are kept in the state folder instead, so a logout loses
// none; they go back beside time.db once it can be written, and the next
// start holds them again from there and writes them. Of a file left beside
// time.db and a newer one kept meanwhile, the newer is what is held.
TEST_F(HeldEditsJournalTest, EditsTheDataFolderDoesNotTakeAreKeptInTheStateFolderUntilItDoes)
{
    const QString key = QStringLiteral("2026-03-09 09:00:00");
    const auto edit = [&](const char *now) {
        return QList<Journal::Edit> { { key, key, { 101, QStringLiteral("as loaded"), 1 },
            { 101, QString::fromUtf8(now), 1 } } };
    };
    Engine &engine = Start();
    engine.TimeEntries->SetEntry(key, 101, QStringLiteral("as loaded"), 1);
    const QString fallback = engine.HeldEdits->FallbackPath();
    EXPECT_TRUE(
        fallback.startsWith(TestEnvironment::HomeFolder() + QStringLiteral("/.local/state/tbDuzuzaririr/")))
        << fallback.toStdString();
    ASSERT_TRUE(QDir().mkdir(journal));
    engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), edit("first"));
    ASSERT_TRUE(QFileInfo(fallback).isFile());
    EXPECT_TRUE(Read(fallback).contains("\"first\""));
    EXPECT_EQ(
        EngineTestHelper::Messages(engine).filter(QStringLiteral("they are kept in ") + fallback).size(), 1);
    // The folder takes it again: the file goes back beside time.db.
    ASSERT_TRUE(QDir().rmdir(journal));
    engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), edit("first"));
    EXPECT_TRUE(Read(journal).contains("\"first\""));
    EXPECT_FALSE(QFile::exists(fallback));

    // Left beside time.db, older, while the newer edit went to the state folder.
    const QByteArray older = Read(journal);
    ASSERT_TRUE(QFile::remove(journal));
    ASSERT_TRUE(QDir().mkdir(journal));
    engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), edit("second"));
    ASSERT_TRUE(QDir().rmdir(journal));
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(
            QFileInfo(fallback).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    }
    // The session ends: the next start holds the newer edit and writes it.
    Engine &again = Start();
    EXPECT_TRUE(EngineTestHelper::Messages(again).contains(
        QStringLiteral("1 edits of time entries held from the last run")));
    EXPECT_FALSE(again.HeldEdits->HasRecovered());
    EXPECT_EQ(Row(key), QStringLiteral("101|second|1"));
    EXPECT_FALSE(QFile::exists(fallback));
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_TRUE(dialogs.Shown().isEmpty()) << dialogs.Shown().join(QStringLiteral(" / ")).toStdString();
}

// Where no disk takes the file of held edits, neither beside time.db nor in
// the state folder, a logout would take them along with no box to say so:
// the box of the refusal says it, and only then.
TEST_F(HeldEditsJournalTest, EditsNoDiskTakesAreToldAtTheRefusalToBeLostShouldTheProgramEnd)
{
    const QString key = QStringLiteral("2026-03-09 09:00:00");
    const QList<Journal::Edit> edits = { { key, key, {}, { 101, QStringLiteral("mine"), 1 } } };
    const QString note
        = QStringLiteral("Until then it is kept in memory only, as it cannot be written to disk either (");
    for (const bool stateFolderTakesIt : { true, false }) {
        SCOPED_TRACE(stateFolderTakesIt ? "the state folder takes it" : "no disk takes it");
        Engine &engine = Start();
        const QString fallback = engine.HeldEdits->FallbackPath();
        ASSERT_TRUE(QDir().mkpath(journal));
        if (!stateFolderTakesIt) {
            ASSERT_TRUE(QDir().mkpath(fallback));
        }
        engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), edits);
        EXPECT_EQ(engine.HeldEdits->NotOnDiskWhy().isEmpty(), stateFolderTakesIt);
        {
            DatabaseLockedElsewhere lock(engine.TimeDB);
            const qsizetype shownBefore = dialogs.Shown().size();
            EXPECT_FALSE(engine.TimeEntries->SetEntry(key, 101, QStringLiteral("mine"), 1));
            ASSERT_EQ(dialogs.Shown().size(), shownBefore + 1);
            const QString shown = dialogs.Shown().last();
            EXPECT_TRUE(shown.contains(QStringLiteral("locked by another program"))) << shown.toStdString();
            EXPECT_EQ(shown.contains(note), !stateFolderTakesIt) << shown.toStdString();
            EXPECT_EQ(shown.endsWith(
                          QStringLiteral("): should the program end first, at a logout too, it is lost.")),
                !stateFolderTakesIt)
                << shown.toStdString();
        }
        engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), {});
        ASSERT_TRUE(QDir().rmdir(journal));
        if (!stateFolderTakesIt) {
            ASSERT_TRUE(QDir().rmdir(fallback));
        }
        EXPECT_FALSE(QFile::exists(fallback));
    }
}

// Still refused at the start: the user is told once that the edits are
// kept, and they stay on disk for a later try.
TEST_F(HeldEditsJournalTest, EditsStillRefusedAtTheStartAreToldAndKept)
{
    const QString key = QStringLiteral("2026-03-09 09:00:00");
    Start().HeldEdits->SetHeld(
        QStringLiteral("tbBrowser"), { { key, key, {}, { 101, QStringLiteral("kept"), 0.5 } } });
    const QByteArray held = Read(journal);
    // Opened, but every write is refused.
    SQLiteDatabase other;
    other.SetDatabaseFile(db);
    ASSERT_TRUE(other.Connect());
    ASSERT_TRUE(other.SQLExecute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'refused here'); END")));
    other.Close();
    Engine &engine = Start();
    EXPECT_TRUE(engine.HeldEdits->HasRecovered());
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(
        dialogs.Shown()[0].startsWith(QStringLiteral("Edits of time entries that could not be saved before "
                                                     "the program last ended could not be saved now either: "
                                                     "the time database refused them (Error: 19 - refused "
                                                     "here).")))
        << dialogs.Shown()[0].toStdString();
    EXPECT_EQ(Read(journal), held);
    EXPECT_EQ(Row(key), QString());
}

// A journal that does not read is logged and kept aside, whole; nothing is
// written from it, the start goes on, and the next held edit starts a new one.
TEST_F(HeldEditsJournalTest, AJournalThatDoesNotReadIsKeptAsideAndLosesNothingElse)
{
    const struct {
        const char *name;
        const char *text;
        const char *why;
    } cases[] = {
        { "cut short", R"({"heldEdits":[{"key":"2026-03-09 09:00:00","writeAs":)", "" },
        { "empty", "", "" },
        { "not a list", R"({"heldEdits":{}})", "\"heldEdits\" is not a list" },
        { "a member of another kind",
            R"({"heldEdits":[{"key":"2026-03-09 09:00:00","writeAs":"2026-03-09 09:00:00",)"
            R"("was":{"activityId":0,"entry":"","duration":0},"now":{"activityId":"x","entry":"","duration":0}}]})",
            "\"activityId\" is missing or not a number" },
        { "another file", "[1, 2, 3]", "\"heldEdits\" is missing" },
    };
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineTestHelper::Stop();
        for (const QString &name : Aside())
            ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
        {
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        Engine &engine = Start();
        EXPECT_FALSE(engine.HeldEdits->HasRecovered());
        EXPECT_FALSE(QFile::exists(journal));
        const QStringList aside = Aside();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(Read(folder + QLatin1Char('/') + aside[0]), QByteArray(c.text));
        const QStringList told = EngineTestHelper::Messages(engine).filter(
            QStringLiteral("The edits held from the last run could not be read from ") + journal);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.why)));
        EXPECT_TRUE(
            told[0].endsWith(QStringLiteral("the file is kept as ") + folder + QLatin1Char('/') + aside[0]));
        EXPECT_TRUE(engine.TimeDatabaseUsable());
        EXPECT_TRUE(dialogs.Shown().isEmpty());
        const QString key = QStringLiteral("2026-03-09 09:00:00");
        engine.HeldEdits->SetHeld(
            QStringLiteral("tbBrowser"), { { key, key, {}, { 101, QStringLiteral("x"), 0 } } });
        EXPECT_TRUE(QFile::exists(journal));
        engine.HeldEdits->SetHeld(QStringLiteral("tbBrowser"), {});
        EXPECT_FALSE(QFile::exists(journal));
    }
}

} // namespace
