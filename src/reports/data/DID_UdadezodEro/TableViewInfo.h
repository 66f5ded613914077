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

    QString Name;
    eType Type = TableKind::Table;

private:
    FieldInfoRef FindField(const QString &name) const;
    void GetDBMS(Database &db);
    void GetDBMS_SQLite(Database &db);
    void SortFieldList();

    FieldList aroFields;
};

using TableViewInfoRef = std::shared_ptr<TableViewInfo>;
using TableViewList = std::vector<TableViewInfoRef>;

}  // namespace DID_UdadezodEro
