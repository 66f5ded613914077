// The engine's time database: opening or creating "time.db" and its migrations.
#include "core/engine/Engine.h"

#include "core/app/BuildSettings.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/data/HeldEditsJournal.h"
#include "core/data/modDuzuzaririr.h"
#include "core/helpers/SQLiteHelpers.h"
#include "core/windows/CoreDialogs.h"
#include "core/windows/tbLog.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kApp = QStringLiteral("APP");

const QString kEntriesTable = QStringLiteral(
    "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, activityId INTEGER, entry TEXT, "
    "tag INTEGER, meta TEXT, CONSTRAINT un_dateTime_2 UNIQUE (dateTime))");
const QString kMigrationsTable = QStringLiteral(
    "CREATE TABLE migrations (id INTEGER PRIMARY KEY, no INTEGER, name TEXT, dtApplied TEXT, CONSTRAINT "
    "un_migration_dtApplied_1 UNIQUE (dtApplied), CONSTRAINT un_migration_name_1 UNIQUE (name))");
const QString kActivitiesTable = QStringLiteral(
    "CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, publish INTEGER, mappings TEXT, tag INTEGER, meta "
    "TEXT)");

const QString kMigration1000 = QStringLiteral("create migrations table");
const QString kMigration1001 = QStringLiteral("create activities table");
const QString kMigration1002 = QStringLiteral("rename jobId to activityId and remove fk_job");

}  // namespace

void Engine::ShowLogWindowAndAlert(const QString &message)
{
    tbLog::Instance().ShowAndScrollToBottom();
    CoreDialogs::Alert(message);
}

void Engine::OpenTimeDatabase()
{
    const QString path = m_dataFolder + QStringLiteral("/time.db");
    TimeDB = std::make_shared<SQLiteDatabase>();
    TimeDB->SetDatabaseFile(path);
    TimeDB->SetBusyTimeout(m_lockWaitMs);
    // An edit that waits for another program's lock is in no file until the
    // lock lets go: it goes on disk with the held ones first, so that a kill
    // or a logout meanwhile loses nothing. The windows that hold the edits
    // are asked on the main thread only.
    TimeDB->SetWaitStarted([] {
        Engine *engine = App().Engine.get();
        if (engine && engine->HeldEdits && MainThread::IsMainThread())
            engine->HeldEdits->Refresh();
    });

    QString why;
    if (!QFileInfo::exists(path) && !CreateTimeDatabaseFile(*TimeDB, &why) && !TimeDB->IsConnected()) {
        const QString message = QStringLiteral("Could not create time.db: ") + why;
        tbLog::Instance().ShowAndScrollToBottom();
        Log(kApp, message, false);
        CoreDialogs::Alert(message);
    }
    if (QFileInfo::exists(path)) {
        // Files written before were readable by everyone.
        const QFileDevice::Permissions mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if ((QFile::permissions(path) & ~(mine | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            QFile::setPermissions(path, mine);
        if (!ConnectAndMigrate() && TimeDatabaseBusy())
            RetryWhileLocked();
    } else {
        m_timeDatabaseUsable = false;
    }
    // Every start, whatever happened before; on a database that is not open
    // they simply fail.
    TimeDB->SQLExecute(QStringLiteral("PRAGMA foreign_keys=off;"));
    TimeDB->SQLExecute(QStringLiteral("DROP TABLE IF EXISTS jobs"));
}

bool Engine::CreateTimeDatabaseFile(SQLiteDatabase &db, QString *why)
{
    // Created for the user alone before SQLite opens it; its journal files
    // take the same mode.
    QFile(db.DatabaseFile())
        .open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!db.CreateDatabaseFile()) {
        *why = db.ErrorMessage();
        return false;
    }
    // Both tables or neither: a start cut short in between leaves an empty
    // file, which the next start treats as new.
    if (db.SQLExecute(QStringLiteral("BEGIN TRANSACTION;")) && db.SQLExecute(kEntriesTable)
        && db.SQLExecute(kMigrationsTable) && db.SQLExecute(QStringLiteral("COMMIT;")))
        return true;
    // Read before the rollback clears it.
    *why = db.ErrorMessage();
    if (db.InTransaction())
        db.SQLExecute(QStringLiteral("ROLLBACK;"));
    return false;
}

void Engine::RetryWhileLocked()
{
    // Another program holds the file for a moment (a backup, a copy, a
    // second instance closing): not a reason to give it up for the whole
    // run.
    m_timeDatabaseUsable = false;
    m_timeDatabaseLocked = true;
    Log(kApp,
        QStringLiteral("time.db is locked by another program (") + TimeDB->ErrorMessage()
            + QStringLiteral("); trying again in the background"),
        false);
    TimeDB->Close();
    m_lockRetriesLeft = 6;
    m_lockRetryTimer = std::make_unique<QTimer>();
    m_lockRetryTimer->setSingleShot(true);
    QObject::connect(
        m_lockRetryTimer.get(), &QTimer::timeout, m_lockRetryTimer.get(), [this] { RetryLockedTimeDatabase(); });
    m_lockRetryTimer->start(m_lockRetryMs);
}

bool Engine::TimeDatabaseBusy() const
{
    return TimeDB && (TimeDB->ErrorCode() == 5 || TimeDB->ErrorCode() == 6);
}

void Engine::TellUnusableTimeDatabase(const QString &message)
{
    // A file put in place of time.db while the program ran is told by the
    // write it refuses (KeepTimeDatabaseInPlace), in one box that says what
    // became of the edit: this one would come first, with the log window's
    // call for a bug report, for the same file.
    if (m_reopeningTimeDatabase) {
        Log(kApp, message, false);
        return;
    }
    tbLog::Instance().ShowAndScrollToBottom();
    Log(kApp, message, false);
    CoreDialogs::Alert(message);
}

// False when the file could not be opened or probed; the reason is then in
// the database's error state, and a busy file has been neither reported
// nor marked unusable.
bool Engine::ConnectAndMigrate()
{
    if (!TimeDB->Connect()) {
        if (TimeDatabaseBusy())
            return false;
        const QString message = QStringLiteral("Could not open time.db: ") + TimeDB->ErrorMessage();
        TellUnusableTimeDatabase(message);
        m_timeDatabaseUsable = false;
        return false;
    }
    if (!ProbeTimeDatabase())
        return false;
    m_timeDatabaseUsable = true;
    MigrateTimeDatabase();
    CatchUpActivityRows();
    return true;
}

void Engine::RetryLockedTimeDatabase()
{
    --m_lockRetriesLeft;
    // Short waits from here on: the tries run on the main thread.
    TimeDB->SetBusyTimeout(std::min(250, m_lockWaitMs));
    if (ConnectAndMigrate()) {
        TimeDB->SetBusyTimeout(m_lockWaitMs);
        m_timeDatabaseLocked = false;
        Log(kApp, QStringLiteral("time.db is no longer locked and has been opened"), false);
        TimeDB->SQLExecute(QStringLiteral("PRAGMA foreign_keys=off;"));
        TimeDB->SQLExecute(QStringLiteral("DROP TABLE IF EXISTS jobs"));
        if (HeldEdits)
            HeldEdits->WriteRecovered(*this, true);
        return;
    }
    if (!TimeDatabaseBusy()) {
        m_timeDatabaseLocked = false;
        return;
    }
    TimeDB->Close();
    TimeDB->SetBusyTimeout(m_lockWaitMs);
    if (m_lockRetriesLeft > 0) {
        m_lockRetryTimer->start(m_lockRetryMs);
        return;
    }
    const QString message = QStringLiteral(
        "time.db is still locked by another program. Time entries cannot be saved until it is released and the "
        "application is started again.");
    tbLog::Instance().ShowAndScrollToBottom();
    Log(kApp, message, false);
    CoreDialogs::Alert(message);
}

bool Engine::KeepTimeDatabaseInPlace()
{
    m_timeDatabaseMovedWhy.clear();
    if (!TimeDB)
        return true;
    // The file refused may have been replaced since (a backup copied back,
    // the good file moved back): it is looked at as at a start.
    const bool lookAgain
        = m_unusableMetWhileRunning && !m_timeDatabaseUsable && !m_timeDatabaseLocked && !TimeDB->IsConnected();
    if (!lookAgain && (!TimeDB->IsConnected() || !TimeDB->FileMoved()))
        return true;
    const QString path = TimeDB->DatabaseFile();
    const auto refuse = [&](const QString &why) {
        m_timeDatabaseMovedWhy = QStringLiteral("time.db was taken away from ") + path
            + QStringLiteral(" while the program ran, and ") + why;
        Log(kApp, QStringLiteral("Error: ") + m_timeDatabaseMovedWhy, false);
        return false;
    };
    // The statements of a transaction stand or fall together: one begun on
    // the file that went is refused whole.
    if (TimeDB->InTransaction())
        return refuse(QStringLiteral("the change under way was not written"));
    // The file that went stays open until another stands in its place: the
    // windows read on from it meanwhile, and nothing is written into it.
    if (!QFileInfo::exists(path)) {
        QString blocking;
        QString why;
        if (!MakeDataFolder(&blocking, &why))
            return refuse(QStringLiteral("the data folder cannot be made again: ") + why);
        SQLiteDatabase fresh;
        fresh.SetDatabaseFile(path);
        const bool made = CreateTimeDatabaseFile(fresh, &why);
        fresh.Close();
        if (!made)
            return refuse(QStringLiteral("a new time.db cannot be made there: ") + why);
        Log(kApp, QStringLiteral("time.db was taken away from ") + path
                + QStringLiteral(" while the program ran: a new one has been made there"), false);
    } else if (!lookAgain) {
        Log(kApp, QStringLiteral("time.db at ") + path
                + QStringLiteral(" is no longer the file the program had open: it is opened instead"), false);
    }
    TimeDB->Close();
    // The table list kept for this connection was the other file's.
    SQLiteHelpers::ResetTableCache();
    const bool opened = [this] {
        const FlagGuard reopening(m_reopeningTimeDatabase);
        return ConnectAndMigrate();
    }();
    if (opened) {
        if (std::exchange(m_unusableMetWhileRunning, false))
            Log(kApp, QStringLiteral("time.db at ") + path + QStringLiteral(" is a usable time database again: it is opened"),
                false);
        TimeDB->SQLExecute(QStringLiteral("PRAGMA foreign_keys=off;"));
        TimeDB->SQLExecute(QStringLiteral("DROP TABLE IF EXISTS jobs"));
        return true;
    }
    if (TimeDatabaseBusy()) {
        RetryWhileLocked();
        return refuse(QStringLiteral("the time.db there is busy, locked by another program"));
    }
    // Nothing is written into it; the next write looks again.
    m_unusableMetWhileRunning = true;
    if (lookAgain)
        return true;
    return refuse(QStringLiteral("the file there cannot be used: ") + TimeDB->ErrorMessage());
}

bool Engine::ProbeTimeDatabase()
{
    // SQLite opens any file and fails only at the first statement; ask now,
    // before anything could be written into a file that is not ours.
    auto tables = TimeDB->SQLSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (!tables || TimeDB->Error()) {
        if (TimeDatabaseBusy())
            return false;
        const QString message = QStringLiteral("time.db is not a database this application can use (")
            + TimeDB->ErrorMessage() + QStringLiteral("). It has been left as it is, and time entries cannot be saved until it is replaced.");
        m_timeDatabaseUsable = false;
        TimeDB->Close();
        TellUnusableTimeDatabase(message);
        return false;
    }
    bool any = false;
    bool hasEntries = false;
    while (!tables->AfterLastRow()) {
        any = true;
        if (tables->IdxField(1).StringValue().compare(QStringLiteral("entries"), Qt::CaseInsensitive) == 0)
            hasEntries = true;
        tables->MoveNext();
    }
    tables->Close();
    if (!any) {
        // An empty file: it gets its tables as a new file does.
        Log(kApp, QStringLiteral("time.db is empty: creating its tables"), false);
        TimeDB->SQLExecute(QStringLiteral("BEGIN TRANSACTION;"));
        TimeDB->SQLExecute(kEntriesTable);
        TimeDB->SQLExecute(kMigrationsTable);
        TimeDB->SQLExecute(QStringLiteral("COMMIT;"));
        return true;
    }
    if (!hasEntries) {
        const QString message = QStringLiteral(
            "time.db is a database of another kind (it has no table of time entries). It has been left as it is, "
            "and time entries cannot be saved until it is replaced.");
        m_timeDatabaseUsable = false;
        TimeDB->Close();
        TellUnusableTimeDatabase(message);
        return false;
    }
    return true;
}

// Each migration's statements and its record are one transaction, so that a
// start cut short between them leaves the migration pending, not half done.
// MigrationCheckErrorsAndLog commits it, or rolls it back after reading and
// logging the error.
bool Engine::BeginMigration()
{
    TimeDB->SQLExecute(QStringLiteral("BEGIN TRANSACTION;"));
    m_migrationOpen = !TimeDB->Error();
    return m_migrationOpen;
}

void Engine::MigrateTimeDatabase()
{
    if (!SQLiteHelpers::TableExists(TimeDB, QStringLiteral("migrations"))) {
        Log(kApp, QStringLiteral("DB Update 1000: create migrations table"), false);
        if (BeginMigration())
            TimeDB->SQLExecute(kMigrationsTable);
        MigrationCheckErrorsAndLog(1000, kMigration1000);
    }
    if (!MigrationApplied(1001, kMigration1001)) {
        if (BeginMigration())
            TimeDB->SQLExecute(kActivitiesTable);
        MigrationCheckErrorsAndLog(1001, kMigration1001);
    }
    bool hasActivityId = false;
    auto schema = TimeDB->FieldSchema(QStringLiteral("entries"));
    if (schema) {
        while (!schema->AfterLastRow()) {
            if (schema->IdxField(1).StringValue() == QStringLiteral("activityId")) {
                hasActivityId = true;
                break;
            }
            schema->MoveNext();
        }
        schema->Close();
    } else {
        Log(kApp, QStringLiteral("entriesSchema nil"), false);
    }
    if (!hasActivityId && !MigrationApplied(1002, kMigration1002))
        Migration1002();
}

void Engine::Migration1002()
{
    Log(kApp, QStringLiteral("Backup time.db file..."), false);
    TimeDB->Close();

    const QString path = TimeDB->DatabaseFile();
    const QFileInfo file(path);
    QString counter = Format(double(Clock::Instance().Microseconds()), QStringLiteral("#0.0000000000"));
    const qsizetype dot = counter.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        counter.remove(dot, 1);
    const QString backupPath = file.absolutePath() + QStringLiteral("/time_1002_rename_jobId_") + counter + QStringLiteral(".bkp");
    QFile::copy(path, backupPath);

    bool good = false;
    QString backupHash;
    try {
        const QString original = modDuzuzaririr::MD5Hash(QFileInfo(path));
        backupHash = modDuzuzaririr::MD5Hash(QFileInfo(backupPath));
        good = original.size() > 5 && original == backupHash;
    } catch (const RuntimeException &) {
        good = false;
    }
    if (!good) {
        Log(kApp, QStringLiteral("Could not backup time.db"), false);
        ShowLogWindowAndAlert(QStringLiteral("Could not backup time.db"));
        return;
    }
    Log(kApp, QStringLiteral("DB backed up to ") + QFileInfo(backupPath).absoluteFilePath() + QStringLiteral(" with hash ")
                  + backupHash,
        false);

    if (!TimeDB->Connect()) {
        const QString message = TimeDB->ErrorMessage();
        Log(kApp, QStringLiteral("Could not reopen time.db after backup: ") + message, false);
        ShowLogWindowAndAlert(QStringLiteral("Could not reopen time.db  after backup: ") + message);
        return;
    }

    // Foreign keys can only be switched off outside a transaction.
    TimeDB->SQLExecute(QStringLiteral("PRAGMA foreign_keys=off;"));
    if (!TimeDB->Error() && BeginMigration()) {
        const QStringList steps = {
            QStringLiteral("ALTER TABLE entries RENAME TO _entries_old_1"),
            kEntriesTable,
            QStringLiteral("INSERT INTO entries (id, dateTime, duration, activityId, entry, tag, meta)SELECT id, "
                           "dateTime, duration, jobId, entry, tag, meta FROM _entries_old_1"),
            QStringLiteral("DROP TABLE _entries_old_1")};
        for (const QString &step : steps) {
            TimeDB->SQLExecute(step);
            if (TimeDB->Error())
                break;
        }
    }
    MigrationCheckErrorsAndLog(1002, kMigration1002);
}

bool Engine::MigrationApplied(qint64 no, const QString &name)
{
    QList<Variant> values;
    values << Variant(no) << Variant(name);
    auto statement = modDuzuzaririr::CreateQueryTBS(
        TimeDB, QStringLiteral("SELECT * FROM migrations   WHERE no = ? AND name = ? "), {1, 3}, values);
    auto rows = statement ? statement->SQLSelect() : nullptr;
    const QString updateLine = QStringLiteral("DB Update ") + QString::number(no) + QStringLiteral(": ") + name;
    if (rows) {
        if (!rows->AfterLastRow()) {
            rows->Close();
            return true;
        }
        Log(kApp, updateLine, false);
        rows->Close();
        return false;
    }
    Log(kApp, TimeDB->ErrorMessage(), true);
    Log(kApp, updateLine, false);
    return false;
}

void Engine::MigrationCheckErrorsAndLog(qint64 no, const QString &name)
{
    const bool open = std::exchange(m_migrationOpen, false);
    if (!TimeDB->Error() && MigrationCreateRecord(no, name)
        && (!open || TimeDB->SQLExecute(QStringLiteral("COMMIT;")))) {
        Log(kApp, QStringLiteral("DB Update ") + QString::number(no) + QStringLiteral(" '") + name + QStringLiteral("': OK"),
            false);
        return;
    }
    Log(kApp, QStringLiteral("DB Error"), false);
    Log(kApp,
        QStringLiteral("DB Update ") + QString::number(no) + QStringLiteral(" '") + name + QStringLiteral("': ERROR: ")
            + QString::number(TimeDB->ErrorCode()) + QStringLiteral(" ") + TimeDB->ErrorMessage(),
        false);
    // The error has been read: now the rollback may clear it.
    if (open)
        TimeDB->SQLExecute(QStringLiteral("ROLLBACK;"));
    tbLog::Instance().ShowAndScrollToBottom();
    if (!m_migrationErrorShown) {
        m_migrationErrorShown = true;
        CoreDialogs::Alert(QStringLiteral("There was an error updating your time entries database. Please contact ")
                           + BuildSettings::SupportEmail() + QStringLiteral(" with the contents of the Log window."));
    }
}

bool Engine::MigrationCreateRecord(qint64 no, const QString &name)
{
    const Date now = Clock::Instance().Now();
    if (m_firstMigrationToday < 0)
        m_firstMigrationToday = std::trunc(double(Clock::Instance().Microseconds()));
    if (m_migrationPauseMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_migrationPauseMs));
    double elapsed = double(Clock::Instance().Microseconds()) - m_firstMigrationToday;
    // The records of one run must differ even when the counter stood still
    // between two of them (a coarse or a test clock).
    if (elapsed <= m_lastMigrationElapsed)
        elapsed = m_lastMigrationElapsed + 1;
    m_lastMigrationElapsed = elapsed;
    const QString dtApplied = now.SQLDateTime() + QStringLiteral(":") + NumberText(elapsed);
    QList<Variant> values;
    values << Variant(dtApplied) << Variant(no) << Variant(name) << Variant(dtApplied);
    auto statement = modDuzuzaririr::CreateQueryTBS(
        TimeDB,
        QStringLiteral("INSERT INTO migrations (dtApplied, no, name) VALUES (?, ?, ?) ON CONFLICT (name) DO UPDATE SET "
                       "dtApplied = ?"),
        {3, 1, 3, 3}, values);
    if (statement)
        statement->SQLExecute();
    if (!TimeDB->Error())
        return true;
    Log(kApp,
        QStringLiteral("Migration Create Record Error: ") + QString::number(TimeDB->ErrorCode()) + QStringLiteral(" - ")
            + TimeDB->ErrorMessage(),
        false);
    return false;
}
