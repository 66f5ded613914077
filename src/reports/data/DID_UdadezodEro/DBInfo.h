#pragma once

#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "reports/data/DID_UdadezodEro/BandQuery.h"
#include "reports/data/DID_UdadezodEro/Database.h"
#include "reports/data/DID_UdadezodEro/ForeignKeyList.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/data/DID_UdadezodEro/Relations.h"
#include "reports/data/DID_UdadezodEro/TableViewInfo.h"
#include "reports/data/SQLGeneratorQMR/Enums.h"
#include "reports/data/SQLGeneratorQMR/JoinInfo.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace SQLGeneratorQMR {
class Generator;
}

namespace DID_UdadezodEro {

class DBInfo;
struct LiveSchemaCache;
using DBInfoRef = std::shared_ptr<DBInfo>;

// The schema model of one report: its tables and views with their columns,
// the foreign keys, the join chains last built, the data filter and the
// constants; it builds the report's SELECT.
//
// Threads: the key list's lock guards the keys and the join graph; it is
// never held while an event, the notifier or a box runs. Loads fill new lists
// without the lock and swap them in.
class DBInfo : public Object {
public:
    DBInfo();

    // ---- events (unset: not raised; a Boolean answer counts as False) ----
    std::function<void(const QString &)> Message;
    std::function<bool(const QString &table, const QString &field)> OkayToAddField;
    std::function<bool(const QString &name)> OkayToAddTableView;

    // ---- lists ----
    TableViewList ListTables() const;
    TableViewList ListTablesAndViews() const;
    TableViewList ListViews() const;
    TableViewInfoRef LookupTableView(const QString &name, TableViewInfoRef fallback = nullptr) const;
    // The live key list itself (shared by the wrapper and every relation).
    const ForeignKeyListRef &ForeignKeys() const { return m_keys; }
    bool HasManualForeignKeys() const;
    bool IsSchemaLoaded() const;
    bool IsFieldOkay(const QString &table, const QString &field) const;
    static bool IsOkayToUse(const QString &name);
    qint64 FindBindType(const QString &table, const QString &field) const;
    void SetDatabase(DatabaseRef db) { mDB = std::move(db); }
    DatabaseRef GetDatabase() const { return mDB; }
    SQLGeneratorQMR::eDatabaseType DatabaseType() const { return m_databaseType; }
    void SetDatabaseType(SQLGeneratorQMR::eDatabaseType kind) { m_databaseType = kind; }

    // ---- loading ----
    // A database another program holds locked keeps the schema read before
    // (LastLoadLocked says so, and the last progress text is LockedMessage).
    void SchemaLoad(DatabaseRef db, bool keepManualKeys);
    bool LastLoadLocked() const { return m_loadLocked; }
    // Rebuilds the join graph from the tables, views and keys; returns the
    // warnings of keys into tables the schema lacks (one per key).
    QStringList BuildPathingCells();
    // Replaces tables, views, keys, relations and constants with a stored
    // "DBInfo" object and rebuilds the graph. A malformed object raises an
    // exception naming the key and changes nothing.
    void FromJSON(const JSONItemRef &description);
    // Adds the oldest form's "Tables", "View" and "Relations" (all or
    // nothing).
    void ConvertFromVersion_0(const JSONItemRef &definition);
    JSONItemRef ToJSON(DictionaryRef reportSchema, bool wholeSchema);
    // The data filter in the form of a report definition's "WhereConditions"
    // list (not part of the stored "DBInfo" object).
    JSONItemRef SaveWhereConditions() const;

    // ---- the report query ----
    // The report's SELECT from its bands (field items, sort lists, group
    // fields, limits), its data filter and the joins between its tables.
    // Empties sErr and sNameErr first and sets them as it goes.
    QString UpdateSQL(const std::vector<std::shared_ptr<DEZ_PrintKit::PrintBand>> &bands)
    {
        return UpdateSQLFromBands(BandQuery::Of(bands));
    }
    QString UpdateSQLFromBands(const std::vector<BandQuery> &bands);
    // The last build found the database locked: it checked the names against
    // the model only, and sNameErr is LockedMessage.
    bool LastBuildLocked() const { return m_buildLocked; }
    static QString LockedMessage();
    SQLGeneratorQMR::JoinInfoListRef BuildJoinInfoArray(const QString &baseTable, const QStringList &tables);
    QString BuildJoins(const QString &baseTable, const QStringList &tables);
    QStringList BuildJoinArray(QStringList &tables) const;
    bool HasDynamicVariables() const;
    bool HaveDynamicOptionalPopup(QueryConditionList &conditions) const;

    // ---- readers of the server kinds ----
    // SchemaLoad selects none of these (only SQLite connects); they keep the
    // contracts of the SQLite readers: a failed statement ends the reader
    // quietly, keeping what it appended. Outside text (a table name, the
    // database name) reaches a statement only as a bound value.
    void GetViews_Informix(Database &db, TableViewList &tables);
    void GetViews_MySQL(Database &db, TableViewList &tables);
    void GetViews_ODBC(Database &db, TableViewList &tables);
    void GetViews_Postgres(Database &db, TableViewList &tables);
    // Keys of a whole SQL Server database; its statement names the referenced
    // side first, so these keys point from the referenced table.
    void GetForeignKeys_MSSQL(Database &db, std::vector<ForeignKeyRef> &keys);
    void GetForeignKeys_MySQL(Database &db, std::vector<ForeignKeyRef> &keys);
    void GetForeignKeys_PostgreSQL(Database &db, std::vector<ForeignKeyRef> &keys);
    void GetForeignKeys_Informix(Database &, std::vector<ForeignKeyRef> &) {}
    // The keys of the MySQL schema `schema`, one per "table.column ->
    // table.column" row; nothing when the statement fails.
    static std::vector<ForeignKeyRef> MySQLForeignKeys(Database &db, const QString &schema);

    // A copy for a report run: its own records of keys, relations on its own
    // list, constants, conditions (cloned) and its own graph.
    DBInfoRef Clone() const;

    QueryConditionList aroQueryConditions;
    std::vector<RelationsRef> aroRelations;
    DictionaryRef dictConstants;
    // The last join build that met a missing chain.
    QString sErr;
    // The first report name (table, column) that the schema lacks, in the
    // missing-field texts; the run stops on it without querying.
    QString sNameErr;

private:
    friend class SchemaNameCheck;
    void raiseMessage(const QString &text) const;
    bool okayToAddTableView(const QString &name) const;
    void GetTables(Database &db, TableViewList &tables);
    void GetViews(Database &db, TableViewList &tables);
    // An empty name column reads each row's first column.
    void readViews(Database &db, const QString &sql, const QString &nameColumn, TableViewList &tables);
    void GetForeignKeys(Database &db, std::vector<ForeignKeyRef> &keys);
    void AddWhereConditions(SQLGeneratorQMR::Generator &generator, class SchemaNameCheck &check);
    void notifyChainError();
    RelationsRef relationFor(const QString &baseTable, const QString &table);

    TableViewList aroTablesViews;
    ForeignKeyListRef m_keys;
    SQLGeneratorQMR::eDatabaseType m_databaseType = 0;
    DatabaseRef mDB;
    DictionaryRef mdictReportSchema;
    QSet<QString> m_notifiedChainErrors;
    // The live columns the last query build looked up, kept while the
    // database's schema version and file stay the same.
    std::shared_ptr<LiveSchemaCache> m_liveCache;
    bool m_loadLocked = false;
    bool m_buildLocked = false;
};

}  // namespace DID_UdadezodEro
