#include "core/data/TimeEntries.h"

#include "core/engine/Engine.h"
#include "core/data/modDuzuzaririr.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/windows/CoreDialogs.h"
#include "platform/Date.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLitePreparedStatement.h"
#include "platform/ScopeGuard.h"

#include <utility>

namespace modDuzuzaririr {

bool TimeEntries::s_busyBoxShown = true;

void TimeEntries::WithoutBusyBox(const std::function<void()> &work)
{
    const bool shown = std::exchange(s_busyBoxShown, false);
    const ScopeGuard restore([shown] { s_busyBoxShown = shown; });
    work();
}

void TimeEntries::ReportDatabaseError(const std::shared_ptr<SQLiteDatabase> &db)
{
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    const int code = db->ErrorCode();
    const QString line
        = QStringLiteral("Error: ") + QString::number(code) + QStringLiteral(" - ") + db->ErrorMessage();
    // SQLITE_BUSY and SQLITE_LOCKED: another program (a backup, a copy, a
    // second connection) holds the file for now. Nothing has gone wrong in
    // here, so the log window with its call for a bug report stays shut; the
    // user is told what happened to the edit instead.
    if (code != 5 && code != 6) {
        engine->Log(QStringLiteral("APP"), line, true);
        return;
    }
    engine->Log(QStringLiteral("APP"), line, false);
    if (!s_busyBoxShown)
        return;
    const QString busy
        = QStringLiteral("The entry could not be saved: the time database is busy, locked by "
                         "another program (%1).\n\nYour edit is kept and is written again when you "
                         "next leave the entry or close the window.");
    CoreDialogs::Alert(busy.arg(line));
}

TimeEntries::TimeEntries(std::shared_ptr<SQLiteDatabase> db) : m_db(std::move(db)) {}

void TimeEntries::SetEntry(const QString &dateTime, qint64 activityId, const QString &entry, double duration)
{
    // A file that is not a time database is never written into.
    if (Engine *engine = App().Engine.get(); engine && engine->TimeDB == m_db && !engine->TimeDatabaseUsable()) {
        engine->Log(QStringLiteral("APP"), QStringLiteral("Error: the time database is not usable; the entry was not saved"),
                    true);
        return;
    }
    auto statement = CreateQueryTBS(
        m_db,
        QStringLiteral("INSERT INTO entries (dateTime, activityId, entry, duration) VALUES (?, ?, ?, ?) ON CONFLICT "
                       "(dateTime) DO UPDATE SET activityId = ?, entry = ?, duration = ?"),
        {3, 1, 3, 2, 1, 3, 2}, {dateTime, activityId, entry, duration, activityId, entry, duration});
    if (statement)
        statement->SQLExecute();
    if (m_db->Error())
        ReportDatabaseError(m_db);
}

void TimeEntries::DeleteEntry(const QString &dateTime)
{
    if (Engine *engine = App().Engine.get(); engine && engine->TimeDB == m_db && !engine->TimeDatabaseUsable()) {
        engine->Log(QStringLiteral("APP"), QStringLiteral("Error: the time database is not usable; nothing was deleted"),
                    true);
        return;
    }
    auto statement = CreateQueryTBS(m_db, QStringLiteral("DELETE FROM entries WHERE dateTime = ?"), {3}, {dateTime});
    if (statement)
        statement->SQLExecute();
    if (m_db->Error())
        ReportDatabaseError(m_db);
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
    if (Engine *engine = App().Engine.get(); engine && engine->TimeDB == m_db && !engine->TimeDatabaseUsable()) {
        engine->Log(QStringLiteral("APP"), QStringLiteral("The time database is not usable"), true);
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
        if (Engine *engine = App().Engine.get())
            engine->Log(QStringLiteral("APP"), m_db->ErrorMessage(), true);
        return nullptr;
    }
    return rows;
}

}  // namespace modDuzuzaririr
