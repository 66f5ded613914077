#pragma once

#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/MenuItem.h"
#include "platform/Object.h"
#include "reports/data/DID_UdadezodEro/BandQuery.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/Database.h"
#include "reports/data/DID_UdadezodEro/SchemaDesigner.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class SQLitePreparedStatement;

namespace DID_UdadezodEro {

class DBWrapper;
using DBWrapperRef = std::shared_ptr<DBWrapper>;

// The report kit's one handle on a report database: the connection, the
// report's schema model and, while a designer is attached, the designer the
// model's questions and progress texts go to. Only "SQLite" connects; any
// other kind tells the user once that it is not supported.
class DBWrapper : public Object {
public:
    explicit DBWrapper(const QString &kind);
    ~DBWrapper() override;

    // ---- connection and statements ----
    bool Connect();
    void Close();
    void Commit();
    void Rollback();
    void SQLExecute(const QString &sql);
    // A statement from a report (its query, a parameter list): read-only,
    // first statement only, stopped by the time limit or `cancel`.
    RecordSetRef SQLSelect(const QString &sql, const std::atomic<bool> *cancel = nullptr);
    std::shared_ptr<SQLitePreparedStatement> Prepare(const QString &sql);
    Variant PrepareCube(const QString &) { return Variant(); }
    qint64 BindType(const QString &qualifiedName);
    DatabaseRef GetDB() const { return mdb; }
    DatabaseRef db() const { return mdb; }
    void SetDB(DatabaseRef database);
    // Hands over a connection the designer opened itself.
    void SetSQLiteDB(DatabaseRef database) { SetDB(std::move(database)); }
    bool Error() const;
    int ErrorCode() const;
    QString ErrorMessage() const;

    // ---- schema ----
    void LoadSchema(SchemaDesignerRef designer, bool keepManualRelations);
    bool LoadFromJSON(const JSONItemRef &definition);
    TableViewList ListTables() const { return oDBInfo->ListTables(); }
    TableViewList ListTablesAndViews() const { return oDBInfo->ListTablesAndViews(); }
    TableViewList ListViews() const { return oDBInfo->ListViews(); }
    const ForeignKeyListRef &ForeignKeys() const { return oDBInfo->ForeignKeys(); }
    void ForeignKeysAppend(const ForeignKeyRef &key);
    void ForeignKeysClear();
    // Appends the keys of a MySQL connection's database (its name bound to
    // the statement); nothing when the statement fails.
    void ForeignKeysMySQL();
    void ResetSchema();
    DictionaryRef Constants();
    void SetConstants(DictionaryRef constants) { oDBInfo->dictConstants = std::move(constants); }
    QString GetDBMSDataType(const QString &qualifiedName) const;
    bool IsValidTableFieldName(const QString &qualifiedName) const;
    // True and the message set for the first field name the schema lacks.
    bool CheckForMissingFields(const std::vector<BandQuery> &bands, QString &message) const;
    bool CheckForMissingFields(const std::vector<std::shared_ptr<DEZ_PrintKit::PrintBand>> &bands,
                               QString &message) const
    {
        return CheckForMissingFields(BandQuery::Of(bands), message);
    }

    // ---- menus ----
    MenuItemRef BuildSchemaMenu() const;
    MenuItemRef BuildSchemaMenu(const QStringList &fullFieldNames, bool allTableFields) const;
    MenuItemRef BuildSchemaMenuCompact() const;

    // ---- settings ----
    QString ConnectionString() const;
    QString SQLiteDataSource() const;
    QString DatabaseName() const;
    void SetDatabaseName(const QString &) {}
    QString DataSource() const { return QString(); }
    void SetDataSource(const QString &) {}
    QString Host() const;
    void SetHost(const QString &host);
    QString UserName() const;
    void SetUserName(const QString &user);
    QString Password() const;
    void SetPassword(const QString &password);
    qint64 Port() const { return 0; }
    void SetPort(qint64) {}
    QString SQLiteDatabaseFile() const;
    void SetSQLiteDatabaseFile(const QString &path);
    void SetEncryptionKey(const QString &key);

    // The file path inside an SQLite connection string's Base64 part (line
    // breaks ignored); empty when it holds none.
    static QString DecodeSQLiteDataSource(const QString &connectionString);

    // A copy for a report run: the model's copy, an unconnected read-only
    // connection to the same file, no designer.
    DBWrapperRef Clone() const;

    bool HasForeignKeys = false;
    std::shared_ptr<DBInfo> oDBInfo;
    QString SQL;
    QString Type;

private:
    void attachHandlers();
    bool isSQLiteKind() const;
    Database &connection() const;

    DatabaseRef mdb;
    SchemaDesignerRef oDesigner;
};

// The aggregate functions of a field item, below an empty row.
MenuItemRef BuildAggregateMenu();
// A platform column-type code as a column type of a database kind.
QString fieldTypeIntegerToDatabaseColumnType(qint64 columnTypeCode, const QString &databaseKind);

}  // namespace DID_UdadezodEro
