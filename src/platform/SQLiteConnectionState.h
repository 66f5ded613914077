#pragma once

#include "platform/RecordSet.h"
#include "platform/Variant.h"

#include <QString>
#include <functional>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// What a SQLiteDatabase shares with the statements it prepared: the open
// connection (nullptr once closed), the lock that serialises calls on it, and
// the error state of the last operation. Internal to the SQLite classes.
struct SQLiteConnectionState {
    std::recursive_mutex mutex;
    sqlite3 *db = nullptr;
    bool error = false;
    int errorCode = 0;
    QString errorMessage;
    // How long a statement waits for another connection's lock, and what
    // runs as the wait begins (SQLiteDatabase::SetWaitStarted).
    int busyTimeoutMs = 5000;
    std::function<void()> waitStarted;

    void ClearError();
    void SetError(int code, const QString &message);
    // The error of the connection's last call.
    void SetErrorFromDb(int code);

    // Steps the statement to its end and collects its rows; nullptr (error
    // set) on failure. The statement is reset afterwards. With `maxBytes`
    // above 0 the rows may hold no more than that many bytes of values: a
    // query reading more fails with SQLITE_TOOBIG instead of filling memory.
    RecordSetRef ReadRows(sqlite3_stmt *stmt, qint64 maxBytes = 0);
    // Steps the statement to its end without keeping rows.
    bool Run(sqlite3_stmt *stmt);
    // Binds one value (0-based index) with a bind type code, or by its own
    // kind when code is 0. False with the error set when it cannot.
    bool BindValue(sqlite3_stmt *stmt, int index, const Variant &value, int code);
};
