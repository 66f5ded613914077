/*
 * Runs one compiled statement as often as wanted, with its values kept in maps on this side.
 * Binding calls only fill those maps; each run takes the connection's lock, and apply() binds the
 * stored values afresh before the shared state steps the statement. Values and codes last from run
 * to run until overwritten.
 */
#include "platform/SQLitePreparedStatement.h"

#include "platform/SQLiteConnectionState.h"

#include <sqlite3.h>

SQLitePreparedStatement::SQLitePreparedStatement(std::shared_ptr<SQLiteConnectionState> state, sqlite3 *owner,
                                                 sqlite3_stmt *stmt)
    : m_state(std::move(state)), m_owner(owner), m_stmt(stmt)
{
}

SQLitePreparedStatement::~SQLitePreparedStatement()
{
    // Finalizing is allowed after the connection was closed (it stays a
    // zombie until its last statement goes).
    std::lock_guard lock(m_state->mutex);
    sqlite3_finalize(m_stmt);
}

void SQLitePreparedStatement::BindType(int index, int code)
{
    m_types[index] = code;
}

void SQLitePreparedStatement::Bind(int index, const Variant &value)
{
    // A code stored earlier for this index still applies.
    m_values[index] = value;
}

void SQLitePreparedStatement::Bind(int index, const Variant &value, int code)
{
    m_types[index] = code;
    m_values[index] = value;
}

int SQLitePreparedStatement::ParameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt);
}

bool SQLitePreparedStatement::apply()
{
    m_state->ClearError();
    // Also catches a database closed and opened again: this unfinalized statement keeps the old
    // connection allocated, so a new one cannot share its address.
    if (m_state->db != m_owner) {
        m_state->SetError(SQLITE_MISUSE, QStringLiteral("The database connection of this statement is closed"));
        return false;
    }
    // SQLite refuses to bind while a statement is mid-run, and a reset alone keeps the old
    // bindings.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (const auto &[index, value] : m_values) {
        // With two parameters, 0 and 1 pass and 2 fails.
        if (index < 0 || index >= count) {
            m_state->SetError(SQLITE_RANGE, QStringLiteral("Parameter %1 is out of range (the statement has %2)").arg(index).arg(count));
            return false;
        }
        const auto type = m_types.find(index);
        if (!m_state->BindValue(m_stmt, index, value, type == m_types.end() ? 0 : type->second))
            return false;
    }
    // A parameter given a type but no value is bound as null by SQLite itself.
    return true;
}

RecordSetRef SQLitePreparedStatement::SQLSelect()
{
    // Held until the last row is read, so no other thread can close the connection after apply()
    // has checked it.
    std::lock_guard lock(m_state->mutex);
    if (!apply())
        return nullptr;
    return m_state->ReadRows(m_stmt);
}

bool SQLitePreparedStatement::SQLExecute()
{
    std::lock_guard lock(m_state->mutex);
    if (!apply())
        return false;
    return m_state->Run(m_stmt);
}
