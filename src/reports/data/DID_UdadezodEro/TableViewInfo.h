#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "reports/data/DID_UdadezodEro/FieldInfo.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DID_UdadezodEro {

class Database;
class DBInfo;

// Kinds of a table-or-view record; a stored value outside them stays as read.
using eType = qint64;
namespace TableKind {
constexpr eType Table = 0;
constexpr eType View = 1;
}  // namespace TableKind

using FieldList = std::vector<FieldInfoRef>;

// One table or view of the schema model with its columns.
class TableViewInfo : public Object {
public:
    TableViewInfo() = default;
    explicit TableViewInfo(const JSONItemRef &record);

    // -1 without such a field; 0 when `db` is no SQLite connection;
    // otherwise the SQLite bind code by the field's type name.
    qint64 FindBindType(const QString &fieldName, const Database *db) const;
    // Reads the columns from the database (those `info` approves), orders
    // them and fills their declared types. A failure to read them is told
    // through the report data notifier; the record keeps what it had.
    void GetFieldSchema(Database &db, DBInfo &info);
    FieldList &ListFields() { return aroFields; }
    const FieldList &ListFields() const { return aroFields; }
    FieldInfoRef LookupField(const QString &name, FieldInfoRef fallback = nullptr) const;
    void ManualAddField(const FieldInfoRef &field) { aroFields.push_back(field); }
    JSONItemRef ToJSON(const QStringList &fieldNames, bool allFields) const;

    static QString GetFieldType(qint64 code);
    // The value type named by a PostgreSQL type name ("character varying",
    // "timestamp with time zone", "double precision", ...).
    static QString GetFieldType_Postgres(const QString &typeName);

    // ---- readers of the server kinds ----
    // Nothing selects these (only SQLite connects); they keep the contracts
    // of GetFieldSchema (catalog readers: the catalog's order, no declared
    // types) and of the SQLite declared-type pass (a failed statement
    // changes nothing). The record's name reaches a statement as a bound
    // value, or as a quoted identifier where it names the table itself.
    void GetDBMS_Informix(Database &db);
    void GetDBMS_MySQL(Database &db);
    void GetDBMS_PostgreSQL(Database &db);
    // Also writes each result column's name, then a rule, to the system log.
    void GetDBMS_ODBC(Database &db);
    void GetFieldSchema_Informix(Database &db, DBInfo &info);
    // QMR_Database::DatabaseException when the statement fails.
    void GetFieldSchema_Postgres(Database &db, DBInfo &info);

    QString Name;
    eType Type = TableKind::Table;

private:
    FieldInfoRef FindField(const QString &name) const;
    void GetDBMS(Database &db);
    void GetDBMS_SQLite(Database &db);
    void applyDeclaredTypes(Database &db, const QString &sql, const QString &bound, const QString &nameColumn,
                            const QString &typeColumn);
    void appendCatalogField(DBInfo &info, const QString &fieldName, const QString &valueType);
    void SortFieldList();

    FieldList aroFields;
};

using TableViewInfoRef = std::shared_ptr<TableViewInfo>;
using TableViewList = std::vector<TableViewInfoRef>;

}  // namespace DID_UdadezodEro
