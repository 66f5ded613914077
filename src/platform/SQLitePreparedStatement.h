#pragma once

#include "platform/RecordSet.h"
#include "platform/Variant.h"

#include <QString>
#include <map>
#include <memory>

struct SQLiteConnectionState;
struct sqlite3;
struct sqlite3_stmt;

// A compiled statement of one SQLiteDatabase. Parameters are numbered from 0
// (the first "?" is 0). Each one gets a bind type code and a value; they are
// applied when the statement runs, so the order of BindType and Bind does not
// matter. Failures set the database's error state; nothing throws.
//
// Bind type codes: 1 integer, 2 real, 3 text, 4 blob, 5 null, 100 boolean
// (stored as 1 or 0), 101 64-bit integer. A value without a code is bound by
// its own kind (nil as null, Boolean as 1/0, integers, Doubles, anything else
// as its text).
class SQLitePreparedStatement {
public:
    static constexpr int SQLITE_INTEGER_TYPE = 1;
    static constexpr int SQLITE_REAL_TYPE = 2;
    static constexpr int SQLITE_TEXT_TYPE = 3;
    static constexpr int SQLITE_BLOB_TYPE = 4;
    static constexpr int SQLITE_NULL_TYPE = 5;
    static constexpr int SQLITE_BOOLEAN_TYPE = 100;
    static constexpr int SQLITE_INT64_TYPE = 101;

    SQLitePreparedStatement(std::shared_ptr<SQLiteConnectionState> state, sqlite3 *owner, sqlite3_stmt *stmt);
    ~SQLitePreparedStatement();
    SQLitePreparedStatement(const SQLitePreparedStatement &) = delete;
    SQLitePreparedStatement &operator=(const SQLitePreparedStatement &) = delete;

    void BindType(int index, int code);
    void Bind(int index, const Variant &value);
    void Bind(int index, const Variant &value, int code);
    int ParameterCount() const;

    // The rows, or nullptr on failure.
    RecordSetRef SQLSelect();
    bool SQLExecute();

private:
    bool apply();

    std::shared_ptr<SQLiteConnectionState> m_state;
    sqlite3 *m_owner;
    sqlite3_stmt *m_stmt;
    std::map<int, int> m_types;
    std::map<int, Variant> m_values;
};
