// The engine's time database: opening or creating "time.db" and its migrations.
#include "core/Engine.h"

#include "core/BuildSettings.h"
#include "core/CoreDialogs.h"
#include "core/SQLiteHelpers.h"
#include "core/modDuzuzaririr.h"
#include "core/tbLog.h"
#include "platform/Clock.h"
#include "platform/RuntimeException.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>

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

    if (!QFileInfo::exists(path)) {
        if (TimeDB->CreateDatabaseFile()) {
            TimeDB->SQLExecute(kEntriesTable);
            TimeDB->SQLExecute(kMigrationsTable);
        } else {
            const QString message = QStringLiteral("Could not create time.db: ") + TimeDB->ErrorMessage();
            tbLog::Instance().ShowAndScrollToBottom();
            Log(kApp, message, false);
            CoreDialogs::Alert(message);
        }
    }
    if (QFileInfo::exists(path)) {
        if (!TimeDB->Connect()) {
            const QString message = QStringLiteral("Could not open time.db: ") + TimeDB->ErrorMessage();
            tbLog::Instance().ShowAndScrollToBottom();
            Log(kApp, message, false);
            CoreDialogs::Alert(message);
            m_timeDatabaseUsable = false;
        } else {
            ProbeTimeDatabase();
            if (m_timeDatabaseUsable)
                MigrateTimeDatabase();
        }
    } else {
        m_timeDatabaseUsable = false;
    }
    // Every start, whatever happened before; on a database that is not open
    // they simply fail.
    TimeDB->SQLExecute(QStringLiteral("PRAGMA foreign_keys=off;"));
    TimeDB->SQLExecute(QStringLiteral("DROP TABLE IF EXISTS jobs"));
}

void Engine::ProbeTimeDatabase()
{
    // SQLite opens any file and fails only at the first statement; ask now,
    // before anything could be written into a file that is not ours.
    auto tables = TimeDB->SQLSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (!tables || TimeDB->Error()) {
        const QString message = QStringLiteral("time.db is not a database this application can use (")
            + TimeDB->ErrorMessage() + QStringLiteral("). It has been left as it is, and time entries cannot be saved until it is replaced.");
        m_timeDatabaseUsable = false;
        TimeDB->Close();
        tbLog::Instance().ShowAndScrollToBottom();
        Log(kApp, message, false);
        CoreDialogs::Alert(message);
        return;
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
        TimeDB->SQLExecute(kEntriesTable);
        TimeDB->SQLExecute(kMigrationsTable);
        return;
    }
    if (!hasEntries) {
        const QString message = QStringLiteral(
            "time.db is a database of another kind (it has no table of time entries). It has been left as it is, "
            "and time entries cannot be saved until it is replaced.");
        m_timeDatabaseUsable = false;
        TimeDB->Close();
        tbLog::Instance().ShowAndScrollToBottom();
        Log(kApp, message, false);
        CoreDialogs::Alert(message);
    }
}

void Engine::MigrateTimeDatabase()
{
    if (!SQLiteHelpers::TableExists(TimeDB, QStringLiteral("migrations"))) {
        Log(kApp, QStringLiteral("DB Update 1000: create migrations table"), false);
        TimeDB->SQLExecute(kMigrationsTable);
        MigrationCheckErrorsAndLog(1000, kMigration1000);
    }
    if (!MigrationApplied(1001, kMigration1001)) {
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

    const QStringList steps = {
        QStringLiteral("PRAGMA foreign_keys=off;"),
        QStringLiteral("BEGIN TRANSACTION;"),
        QStringLiteral("ALTER TABLE entries RENAME TO _entries_old_1"),
        kEntriesTable,
        QStringLiteral("INSERT INTO entries (id, dateTime, duration, activityId, entry, tag, meta)SELECT id, dateTime, "
                       "duration, jobId, entry, tag, meta FROM _entries_old_1"),
        QStringLiteral("DROP TABLE _entries_old_1"),
        QStringLiteral("COMMIT;")};
    bool inTransaction = false;
    bool failed = false;
    for (const QString &step : steps) {
        TimeDB->SQLExecute(step);
        if (TimeDB->Error()) {
            failed = true;
            break;
        }
        if (step.startsWith(QStringLiteral("BEGIN")))
            inTransaction = true;
        else if (step.startsWith(QStringLiteral("COMMIT")))
            inTransaction = false;
    }
    // The outcome is read (and the failure reported) before the rollback: a
    // successful ROLLBACK clears the error, and the failed migration would then
    // be recorded as done.
    MigrationCheckErrorsAndLog(1002, kMigration1002);
    if (failed && inTransaction)
        TimeDB->SQLExecute(QStringLiteral("ROLLBACK;"));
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
    if (!TimeDB->Error() && MigrationCreateRecord(no, name)) {
        Log(kApp, QStringLiteral("DB Update ") + QString::number(no) + QStringLiteral(" '") + name + QStringLiteral("': OK"),
            false);
        return;
    }
    Log(kApp, QStringLiteral("DB Error"), false);
    Log(kApp,
        QStringLiteral("DB Update ") + QString::number(no) + QStringLiteral(" '") + name + QStringLiteral("': ERROR: ")
            + QString::number(TimeDB->ErrorCode()) + QStringLiteral(" ") + TimeDB->ErrorMessage(),
        false);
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
