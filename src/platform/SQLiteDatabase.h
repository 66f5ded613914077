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
struct SQLiteConnectionState;

// Limits of a query that comes from outside (report files).
struct ReadOnlyQueryLimits {
    // Stop after this many milliseconds of the application clock; 0: no limit.
    qint64 timeLimitMs = 0;
    // Stop as soon as this flag is set (from any thread); nullptr: none.
    const std::atomic<bool> *cancel = nullptr;
    // The most bytes of values the rows may hold (a cross join of two large
    // tables would otherwise fill memory); 0: no cap.
    qint64 maxBytes = 256LL * 1024 * 1024;
};

// A connection to one SQLite database file, in the error-flag style: a failed
// call returns false / nullptr and sets Error, ErrorCode (SQLite's primary
// result code) and ErrorMessage, which describe the last operation; nothing
// here throws. Every connection waits up to 5 seconds for a lock held by
// another connection before it reports "database is locked".
//
// One connection may be used from several threads; its calls are serialised.
class SQLiteDatabase : public Object {
public:
    SQLiteDatabase();
    ~SQLiteDatabase() override;
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    QString DatabaseFile() const { return m_file; }
    void SetDatabaseFile(const QString &path) { m_file = path; }
    // Open read-only (no writing through this connection at all). Takes
    // effect at the next Connect.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    // Without a file, Connect opens an empty private database in memory
    // instead of failing (for a connection that has no file yet).
    void SetInMemory(bool inMemory) { m_inMemory = inMemory; }
    bool InMemory() const { return m_inMemory; }
    // How long a statement waits for another connection's lock before it
    // fails with "database is locked" (5 s unless set); applies to an open
    // connection at once.
    void SetBusyTimeout(int milliseconds);
    // Run on the calling thread when a statement begins to wait for another
    // connection's lock, before the wait; the call is made inside the
    // statement, so it must not use this connection.
    void SetWaitStarted(std::function<void()> started);

    // Creates the file (or opens it when it exists) and leaves the connection
    // open; true on success.
    bool CreateDatabaseFile();
    // Opens the existing file; true on success. An open connection stays open.
    // A file that is missing, or is no regular file (a FIFO would block the
    // open), fails with SQLITE_CANTOPEN (14); one that is not a database with
    // SQLITE_NOTADB (26).
    bool Connect();
    bool IsConnected() const;
    void Close();
    // True when the open connection's file is no longer the one at its path:
    // it was deleted or renamed (its folder with it), or another file took
    // its name. False for a closed or in-memory connection.
    bool FileMoved() const;
    // True while a transaction begun on the connection is not yet ended.
    bool InTransaction() const;

    // Runs every statement of the text in turn, stopping at the first failure.
    // The values, when given, are bound to the "?" of the (single) statement.
    bool SQLExecute(const QString &sql);
    bool SQLExecute(const QString &sql, const QList<Variant> &values);
    // Runs the first statement of the text; the rows it gives, or nullptr on
    // failure.
    RecordSetRef SQLSelect(const QString &sql);
    RecordSetRef SQLSelect(const QString &sql, const QList<Variant> &values);
    // nullptr (and the error state set) when the SQL does not compile.
    std::shared_ptr<SQLitePreparedStatement> Prepare(const QString &sql);

    bool Commit() { return SQLExecute(QStringLiteral("COMMIT")); }
    bool Rollback() { return SQLExecute(QStringLiteral("ROLLBACK")); }
    qint64 LastRowID() const;

    // One record per column of the table, in column order: ColumnName,
    // FieldType (a ColumnTypes code from the declared type), IsPrimary,
    // NotNull, Length (0), DeclaredType (the declared type text), DefaultValue.
    // No records for a missing table.
    RecordSetRef FieldSchema(const QString &table);
    // One record per table (TableName), sqlite's own tables left out, by name.
    RecordSetRef TableSchema();

    // The guarded path for queries written outside the program: only the first
    // statement of the text runs; an authorizer lets it read and nothing more
    // (no writing, no ATTACH, no PRAGMA that sets anything, no temporary
    // objects); it stops at the time limit or when the cancel flag is set, and
    // then reports SQLite's "interrupted" code with a message that says which.
    // While it runs the connection is in SQLite's defensive mode and trusts no
    // function or view of the schema, and the rows it reads are capped at
    // the limits' maxBytes (SQLITE_TOOBIG beyond).
    RecordSetRef SelectReadOnly(const QString &sql, const QList<Variant> &values = {},
                                const ReadOnlyQueryLimits &limits = ReadOnlyQueryLimits());

    bool Error() const;
    int ErrorCode() const;
    QString ErrorMessage() const;

    // True when SQLite reserves the name as a keyword (letter case ignored),
    // so that it can only stand as an identifier between quotes.
    static bool IsKeyword(const QString &name);

private:
    bool open(int flags);

    QString m_file;
    bool m_readOnly = false;
    bool m_inMemory = false;
    std::shared_ptr<SQLiteConnectionState> m_state;
};

using SQLiteDatabaseRef = std::shared_ptr<SQLiteDatabase>;
