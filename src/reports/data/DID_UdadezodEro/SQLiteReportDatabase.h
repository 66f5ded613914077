#pragma once

#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/Database.h"

namespace DID_UdadezodEro {

// The report kit's SQLite connection over the platform's SQLiteDatabase.
// Connect keeps an open connection open; without a file it opens an empty
// database in memory. Report statements (SelectReadOnly) run on the
// platform's guarded path with a time limit of 60 seconds.
class SQLiteReportDatabase : public Database {
public:
    SQLiteReportDatabase();
    explicit SQLiteReportDatabase(SQLiteDatabaseRef connection);

    static constexpr qint64 ReportQueryTimeLimitMs = 60000;

    bool IsSQLite() const override { return true; }
    bool Connect() override;
    bool IsConnected() const override { return m_db->IsConnected(); }
    void Close() override { m_db->Close(); }
    bool Commit() override { return m_db->Commit(); }
    bool Rollback() override { return m_db->Rollback(); }
    bool SQLExecute(const QString &sql) override { return m_db->SQLExecute(sql); }
    RecordSetRef SQLSelect(const QString &sql, const QList<Variant> &values = {}) override
    {
        return m_db->SQLSelect(sql, values);
    }
    RecordSetRef SelectReadOnly(const QString &sql, const std::atomic<bool> *cancel = nullptr) override;
    std::shared_ptr<SQLitePreparedStatement> Prepare(const QString &sql) override { return m_db->Prepare(sql); }
    // The tables of sqlite_master in the order they were created, SQLite's
    // own tables included.
    RecordSetRef TableSchema() override;
    RecordSetRef FieldSchema(const QString &table) override { return m_db->FieldSchema(table); }
    bool Error() const override { return m_db->Error(); }
    int ErrorCode() const override { return m_db->ErrorCode(); }
    QString ErrorMessage() const override { return m_db->ErrorMessage(); }
    void SetBusyTimeout(int milliseconds) override { m_db->SetBusyTimeout(milliseconds); }

    QString DatabaseFile() const { return m_db->DatabaseFile(); }
    void SetDatabaseFile(const QString &path) { m_db->SetDatabaseFile(path); }
    void SetReadOnly(bool readOnly) { m_db->SetReadOnly(readOnly); }
    // Kept in memory for an encrypted file; this SQLite build reads none,
    // and the key is never written anywhere.
    void SetEncryptionKey(const QString &key) { m_encryptionKey = key; }
    SQLiteDatabaseRef Connection() const { return m_db; }
    // Limits of report statements; tests shorten the time.
    void SetReportQueryLimits(const ReadOnlyQueryLimits &limits) { m_limits = limits; }

private:
    SQLiteDatabaseRef m_db;
    QString m_encryptionKey;
    ReadOnlyQueryLimits m_limits;
};

}  // namespace DID_UdadezodEro
