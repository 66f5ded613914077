#include "core/data/TimeEntries.h"

#include "core/app/tbDuzuzaririr.h"
#include "core/data/HeldEditsJournal.h"
#include "core/data/modDuzuzaririr.h"
#include "core/engine/Engine.h"
#include "core/windows/CoreDialogs.h"
#include "platform/Date.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "platform/ScopeGuard.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace modDuzuzaririr {

namespace {

// SQLite says no more than "attempt to write a readonly database" or "unable
// to open database file" when the data folder takes no writes (a read-only
// mount, no write permission): the system's own words say which, and a
// folder that cannot be written is no fault of the program. Empty when the
// folder and the file of the time database can be written.
QString NotWritableWhy()
{
    Engine *engine = App().Engine.get();
    if (!engine || !engine->TimeDB || engine->TimeDB->DatabaseFile().isEmpty())
        return {};
    const QString file = QFileInfo(engine->TimeDB->DatabaseFile()).absoluteFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    const struct {
        QString path;
        QString what;
    } places[]
        = { { folder, QStringLiteral("the data folder ") }, { file, QStringLiteral("the time database ") } };
    for (const auto &place : places) {
        if (::access(QFile::encodeName(place.path).constData(), W_OK) == 0)
            continue;
        const int error = errno;
        if (error == EROFS || error == EACCES || error == EPERM)
            return place.what + place.path + QStringLiteral(" cannot be written (") + qt_error_string(error)
                + QStringLiteral(")");
    }
    return {};
}

// Refusals that come from the file or the disk, not from anything gone
// wrong in here: a box says what happened to the edit, and the log window
// with its call for a bug report stays shut.
bool RefusedFromOutside(int code)
{
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
    case 8: // SQLITE_READONLY
    case 13: // SQLITE_FULL
        return true;
    case 14: // SQLITE_CANTOPEN: the journal beside time.db could not be made
        return !NotWritableWhy().isEmpty();
    default:
        return false;
    }
}

// What becomes of a refused edit. Held where no disk takes it, it would go
// with the program at a logout, where no box can say so: the user learns
// it now.
QString KeptText()
{
    QString text
        = QStringLiteral("Your edit is kept and is written again when you next leave the entry or close the "
                         "window.");
    Engine *engine = App().Engine.get();
    const QString why = engine && engine->HeldEdits ? engine->HeldEdits->NotOnDiskWhy() : QString();
    if (!why.isEmpty())
        text += QStringLiteral(
                    " Until then it is kept in memory only, as it cannot be written to disk either (")
            + why + QStringLiteral("): should the program end first, at a logout too, it is lost.");
    return text;
}

} // namespace

bool TimeEntries::s_refusalBoxShown = true;
TimeEntries::Refusal TimeEntries::s_lastRefusal;
bool TimeEntries::s_refusedReadTold = false;
TimeEntries::Deferred TimeEntries::s_deferred;

TimeEntries::Refusal TimeEntries::RefusalFor(int code, const QString &message)
{
    if (code == 8 || code == 14) {
        const QString why = NotWritableWhy();
        if (!why.isEmpty())
            return { why, QStringLiteral("once it can be written again") };
    }
    switch (code) {
    case 0:
        return { QStringLiteral("the file in place of the time database is not one this program can use"),
            QStringLiteral("once a usable time database is in place and the program has started again"),
            true };
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return { QStringLiteral("the time database is busy, locked by another program"),
            QStringLiteral("once the file is free") };
    case 8: // SQLITE_READONLY
        return { QStringLiteral("the time database is read-only: the file or its folder cannot be written"),
            QStringLiteral("once it can be written again") };
    case 10: // SQLITE_IOERR
        return { QStringLiteral("the disk reported an error while the time database was written"),
            QStringLiteral("once the disk takes them again") };
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return { QStringLiteral("the time database file is damaged"),
            QStringLiteral("once the file is mended") };
    case 13: // SQLITE_FULL
        return { QStringLiteral("the disk that holds the time database is full"),
            QStringLiteral("once there is room on the disk again") };
    case 14: // SQLITE_CANTOPEN
        return { QStringLiteral("the time database file could not be opened"),
            QStringLiteral("once it can be opened again") };
    default:
        return { QStringLiteral("the time database refused them (Error: ") + QString::number(code)
                + QStringLiteral(" - ") + message + QStringLiteral(")"),
            QStringLiteral("once it takes them again") };
    }
}

TimeEntries::Refusal TimeEntries::LastRefusal()
{
    if (s_lastRefusal.Why.isEmpty())
        return { QStringLiteral("the time database refused them"),
            QStringLiteral("once it takes them again") };
    return s_lastRefusal;
}

void TimeEntries::NoteRefusal(int code, const QString &message)
{
    s_lastRefusal = RefusalFor(code, message);
}

void TimeEntries::WithoutRefusalBox(const std::function<void()> &work)
{
    const bool shown = std::exchange(s_refusalBoxShown, false);
    const ScopeGuard restore([shown] { s_refusalBoxShown = shown; });
    work();
}

void TimeEntries::ReportDatabaseError(const std::shared_ptr<SQLiteDatabase> &db)
{
    ReportRefusal(db->ErrorCode(), db->ErrorMessage());
}

void TimeEntries::ReportRefusal(int code, const QString &message)
{
    if (s_deferred.Deferring) {
        if (s_deferred.Code == 0) {
            s_deferred.Code = code;
            s_deferred.Message = message;
        }
        return;
    }
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    NoteRefusal(code, message);
    // On disk before a box waits for the user.
    if (engine->HeldEdits)
        engine->HeldEdits->Refresh();
    const QString line = QStringLiteral("Error: ") + QString::number(code) + QStringLiteral(" - ") + message;
    if (!RefusedFromOutside(code)) {
        engine->Log(QStringLiteral("APP"), line, s_refusalBoxShown);
        return;
    }
    engine->Log(QStringLiteral("APP"), line, false);
    if (!s_refusalBoxShown)
        return;
    CoreDialogs::Alert(QStringLiteral("The entry could not be saved: %1 (%2).\n\n%3")
                           .arg(s_lastRefusal.Why, line, KeptText()));
}

TimeEntries::TimeEntries(std::shared_ptr<SQLiteDatabase> db) : m_db(std::move(db)) {}

bool TimeEntries::WritableInPlace()
{
    Engine *engine = App().Engine.get();
    if (!engine || engine->TimeDB != m_db || engine->KeepTimeDatabaseInPlace())
        return true;
    const QString why = engine->TimeDatabaseMovedWhy();
    s_lastRefusal = { why, QStringLiteral("once time.db can be made there again") };
    // On disk before a box waits for the user, where the folder allows.
    if (engine->HeldEdits)
        engine->HeldEdits->Refresh();
    // Nothing has gone wrong in here: the log window with its call for a bug
    // report stays shut.
    if (s_refusalBoxShown)
        CoreDialogs::Alert(
            QStringLiteral("The entry could not be saved: ") + why + QStringLiteral(".\n\n") + KeptText());
    return false;
}

bool TimeEntries::Usable(const QString &what)
{
    // A file that is not a time database is never written into.
    Engine *engine = App().Engine.get();
    if (!engine || engine->TimeDB != m_db || engine->TimeDatabaseUsable())
        return true;
    NoteRefusal(0, QString());
    const QString line = QStringLiteral("Error: the time database is not usable; ") + what;
    if (!engine->UnusableTimeDatabaseMetWhileRunning()) {
        engine->Log(QStringLiteral("APP"), line, s_refusalBoxShown);
        return false;
    }
    // Put in place from outside while the program ran, and looked at again
    // at every write: told as the first refusal of it was, in one box
    // without the log window.
    s_lastRefusal.WhenSaved = QStringLiteral("once a usable time database is in place");
    if (engine->HeldEdits)
        engine->HeldEdits->Refresh();
    engine->Log(QStringLiteral("APP"), line, false);
    if (s_refusalBoxShown)
        CoreDialogs::Alert(QStringLiteral("The entry could not be saved: ") + s_lastRefusal.Why
            + QStringLiteral(".\n\n") + KeptText());
    return false;
}

bool TimeEntries::WriteTogether(const std::function<bool()> &work)
{
    if (!WritableInPlace() || !Usable(QStringLiteral("the entry was not saved")))
        return false;
    if (!m_db->SQLExecute(QStringLiteral("BEGIN IMMEDIATE"))) {
        ReportDatabaseError(m_db);
        return false;
    }
    bool done = false;
    {
        const FlagGuard deferring(s_deferred.Deferring);
        if (!deferring.Previous())
            s_deferred.Code = 0;
        done = work();
        if (done && !m_db->SQLExecute(QStringLiteral("COMMIT"))) {
            ReportDatabaseError(m_db);
            done = false;
        }
        if (!done)
            m_db->SQLExecute(QStringLiteral("ROLLBACK"));
    }
    if (s_deferred.Code != 0 && !s_deferred.Deferring)
        ReportRefusal(std::exchange(s_deferred.Code, 0), s_deferred.Message);
    return done;
}

bool TimeEntries::SetEntry(const QString &dateTime, qint64 activityId, const QString &entry, double duration)
{
    if (!WritableInPlace() || !Usable(QStringLiteral("the entry was not saved")))
        return false;
    auto statement = CreateQueryTBS(
        m_db,
        QStringLiteral("INSERT INTO entries (dateTime, activityId, entry, duration) VALUES (?, ?, ?, ?) ON CONFLICT "
                       "(dateTime) DO UPDATE SET activityId = ?, entry = ?, duration = ?"),
        {3, 1, 3, 2, 1, 3, 2}, {dateTime, activityId, entry, duration, activityId, entry, duration});
    if (statement)
        statement->SQLExecute();
    if (!m_db->Error())
        return true;
    ReportDatabaseError(m_db);
    return false;
}

bool TimeEntries::DeleteEntry(const QString &dateTime)
{
    if (!WritableInPlace() || !Usable(QStringLiteral("nothing was deleted")))
        return false;
    auto statement = CreateQueryTBS(m_db, QStringLiteral("DELETE FROM entries WHERE dateTime = ?"), {3}, {dateTime});
    if (statement)
        statement->SQLExecute();
    if (!m_db->Error())
        return true;
    ReportDatabaseError(m_db);
    return false;
}

std::shared_ptr<RecordSet> TimeEntries::GetEntries(qint64 start)
{
    return QueryWeek(
        QStringLiteral("SELECT *, activities.publish as publish FROM entries INNER JOIN activities ON activities.id = "
                       "entries.activityId  WHERE (entry != '' OR duration != 0 OR activityId != 0)     AND dateTime >= "
                       "? AND dateTime <= ?   ORDER BY dateTime"),
        start);
}

std::shared_ptr<RecordSet> TimeEntries::GetAllEntries(qint64 start)
{
    return QueryWeek(
        QStringLiteral("SELECT *, activities.publish as publish, activities.id IS NOT NULL AS hasActivity FROM entries "
                       "LEFT JOIN activities ON activities.id = entries.activityId WHERE (entry != '' OR duration != 0 "
                       "OR activityId != 0) AND dateTime >= ? AND dateTime <= ? ORDER BY dateTime"),
        start);
}

std::shared_ptr<RecordSet> TimeEntries::QueryWeek(const QString &sql, qint64 start)
{
    Engine *const owner = App().Engine.get();
    const bool ours = owner && owner->TimeDB == m_db;
    // A usable file put back since is read from.
    if (ours && owner->UnusableTimeDatabaseMetWhileRunning())
        owner->KeepTimeDatabaseInPlace();
    if (Engine *engine = owner; ours && !engine->TimeDatabaseUsable()) {
        if (!engine->UnusableTimeDatabaseMetWhileRunning()) {
            engine->Log(QStringLiteral("APP"), QStringLiteral("The time database is not usable"), true);
            return nullptr;
        }
        // A file put in place of time.db from outside while the program ran:
        // nothing has gone wrong in here, and the window reads again each
        // time it comes to the front. Told once, as a lock that keeps reads
        // out is, and the week shown stays.
        engine->Log(QStringLiteral("APP"), QStringLiteral("The time database is not usable"), false);
        if (!std::exchange(s_refusedReadTold, true))
            CoreDialogs::Alert(QStringLiteral("The entries of the week could not be read: %1.\n\nNothing was "
                                              "changed. Choose the week again, or come back to the window, once "
                                              "a usable time database is in place.")
                                   .arg(RefusalFor(0, QString()).Why));
        return nullptr;
    }
    Date first = Date::FromTotalSeconds(double(start));
    // Seven calendar days, not 604,800 seconds: a week that holds a clock change
    // is an hour shorter or longer.
    Date last = first;
    last.SetDay(first.Day() + 7);
    auto statement = CreateQueryTBS(m_db, sql, {3, 3}, {first.SQLDate(), last.SQLDate()});
    std::shared_ptr<RecordSet> rows = statement ? statement->SQLSelect() : nullptr;
    if (!rows) {
        Engine *engine = App().Engine.get();
        if (!engine)
            return nullptr;
        const int code = m_db->ErrorCode();
        if (code != 5 && code != 6) {
            engine->Log(QStringLiteral("APP"), m_db->ErrorMessage(), true);
            return nullptr;
        }
        // Another program holds the file, reads and all: nothing has gone
        // wrong in here. Told once: the window that asked reads again when
        // it is back in front, and the box's closing brings it there.
        const QString line
            = QStringLiteral("Error: ") + QString::number(code) + QStringLiteral(" - ") + m_db->ErrorMessage();
        engine->Log(QStringLiteral("APP"), line, false);
        if (!std::exchange(s_refusedReadTold, true))
            CoreDialogs::Alert(QStringLiteral("The entries of the week could not be read: the time database is "
                                              "busy, locked by another program (%1).\n\nNothing was changed. "
                                              "Choose the week again, or come back to the window, once the file "
                                              "is free.")
                                   .arg(line));
        return nullptr;
    }
    s_refusedReadTold = false;
    return rows;
}

}  // namespace modDuzuzaririr
