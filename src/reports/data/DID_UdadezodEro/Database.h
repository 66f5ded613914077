#pragma once

#include "platform/Object.h"
#include "platform/RecordSet.h"
#include "platform/Variant.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class SQLitePreparedStatement;

namespace DID_UdadezodEro {

class Database;
using DatabaseRef = std::shared_ptr<Database>;

// A report database connection in the error-flag style: a failed call
// returns false / nullptr and leaves Error, ErrorCode and ErrorMessage set.
// The report kit talks to the database only through this interface; the
// SQLite class is the one that connects, tests give their own.
class Database : public Object {
public:
    // The framework's class test: is this connection an SQLite database.
    virtual bool IsSQLite() const = 0;

    virtual bool Connect() = 0;
    virtual bool IsConnected() const = 0;
    virtual void Close() = 0;
    virtual bool Commit() = 0;
    virtual bool Rollback() = 0;
    virtual bool SQLExecute(const QString &sql) = 0;

    // The program's own statements (schema readers): run as they are.
    virtual RecordSetRef SQLSelect(const QString &sql, const QList<Variant> &values = {}) = 0;
    // Statements that come from a report file: the first statement only,
    // reading only, stopped by the time limit or `cancel`.
    virtual RecordSetRef SelectReadOnly(const QString &sql, const std::atomic<bool> *cancel = nullptr) = 0;
    virtual std::shared_ptr<SQLitePreparedStatement> Prepare(const QString &sql) = 0;

    // One record per table ("TableName" first).
    virtual RecordSetRef TableSchema() = 0;
    // One record per column of a table or view: "ColumnName", "FieldType"
    // (a ColumnTypes code), ..., "DeclaredType".
    virtual RecordSetRef FieldSchema(const QString &table) = 0;

    virtual bool Error() const = 0;
    virtual int ErrorCode() const = 0;
    virtual QString ErrorMessage() const = 0;
    // The last call failed because another connection holds the file
    // (SQLITE_BUSY, SQLITE_LOCKED): it says nothing of what the file holds.
    bool Locked() const { return Error() && (ErrorCode() == 5 || ErrorCode() == 6); }
    // How long a statement waits for another connection's lock; a kind
    // without such a wait ignores it.
    virtual void SetBusyTimeout(int) { }

    // Settings of the server kinds; an SQLite connection has none.
    virtual QString Host() const { return QString(); }
    virtual void SetHost(const QString &) {}
    virtual QString UserName() const { return QString(); }
    virtual void SetUserName(const QString &) {}
    virtual QString Password() const { return QString(); }
    virtual void SetPassword(const QString &) {}
    virtual QString DatabaseName() const { return QString(); }

    // The connection that makes a new wrapper's database of a kind. Tests
    // replace it (nullptr restores the SQLite one); the default gives an
    // SQLite connection for "SQLite" and nothing for every other kind.
    using Factory = std::function<DatabaseRef(const QString &kind)>;
    static void SetFactory(Factory factory);
    static DatabaseRef Create(const QString &kind);
};

}  // namespace DID_UdadezodEro
