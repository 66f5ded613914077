/*
 * Creates report databases through a replaceable factory and adapts the platform's SQLite
 * connection to the Database interface.
 */
#include "reports/data/DID_UdadezodEro/SQLiteReportDatabase.h"

#include <mutex>

namespace DID_UdadezodEro {

namespace {
std::mutex factoryMutex;
Database::Factory &factorySlot()
{
    static Database::Factory factory;
    return factory;
}
}  // namespace

void Database::SetFactory(Factory factory)
{
    std::lock_guard lock(factoryMutex);
    factorySlot() = std::move(factory);
}

DatabaseRef Database::Create(const QString &kind)
{
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = factorySlot();
    }
    // An installed factory has the final word, even when it returns null; the built-in SQLite
    // choice below applies only without one.
    if (factory)
        return factory(kind);
    if (kind.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return std::make_shared<SQLiteReportDatabase>();
    return nullptr;
}

SQLiteReportDatabase::SQLiteReportDatabase() : SQLiteReportDatabase(std::make_shared<SQLiteDatabase>())
{
}

SQLiteReportDatabase::SQLiteReportDatabase(SQLiteDatabaseRef connection) : m_db(std::move(connection))
{
    m_db->SetInMemory(true);
    m_limits.timeLimitMs = ReportQueryTimeLimitMs;
}

bool SQLiteReportDatabase::Connect()
{
    return m_db->Connect();
}

RecordSetRef SQLiteReportDatabase::SelectReadOnly(const QString &sql, const std::atomic<bool> *cancel)
{
    // Works on a copy, so one call's cancel flag does not stay in m_limits for the next. Without a
    // flag, the one already in the limits applies.
    ReadOnlyQueryLimits limits = m_limits;
    if (cancel)
        limits.cancel = cancel;
    return m_db->SelectReadOnly(sql, {}, limits);
}

RecordSetRef SQLiteReportDatabase::TableSchema()
{
    // Views are left out, as only entries of type 'table' are selected.
    return m_db->SQLSelect(QStringLiteral("SELECT name AS TableName FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
}

}  // namespace DID_UdadezodEro
