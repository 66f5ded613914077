#pragma once

#include "reports/data/SQLGeneratorQMR/Enums.h"
#include "reports/data/SQLGeneratorQMR/FieldInfo.h"
#include "reports/data/SQLGeneratorQMR/JoinInfo.h"
#include "reports/data/SQLGeneratorQMR/LimitOffset.h"
#include "reports/data/SQLGeneratorQMR/OrderBy.h"
#include "reports/data/SQLGeneratorQMR/TableInfo.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DID_UdadezodEro {
class Database;
}

namespace SQLGeneratorQMR {

// Collects the pieces of one SELECT and renders them on request; it never
// runs the statement. One generator serves one query on one thread.
class Generator {
public:
    explicit Generator(std::shared_ptr<DID_UdadezodEro::Database> db);

    void AddField(const QString &tableName, const QString &fieldName, const QString &alias, const QString &sqlFunction);
    void AddGroupBy(const QString &tableName, const QString &fieldName);
    void AddLimit(qint64 limit);
    void AddOrderBy(const QString &tableName, const QString &fieldName, bool descending);
    // Returns the new condition term, for callers that group conditions or
    // stand one in for a term left out of the run.
    FieldInfoRef AddSimpleWhere(const QString &tableName, const QString &fieldName, const Variant &value,
                                eClauseOp op, eWhereClauseLogic logic);
    void AddTable(const QString &tableName);
    void ClearFields() { aroFields.clear(); }
    void ClearGroups() { aroGroupBy.clear(); }
    void ClearJoins() { aroJoins->clear(); }
    void ClearLimit() { moLimit.reset(); }
    void ClearOrderBy() { aroOrderBy.clear(); }
    void ClearTables() { aroTables.clear(); }
    void ClearWhere() { aroWhere.clear(); }
    int FieldCount() const { return int(aroFields.size()); }
    bool FieldExists(const FieldInfo *field) const;
    // The distinct tables of the select list, in order of first appearance.
    QStringList GetTables() const;
    // Keeps the caller's list itself: both see the same joins afterwards.
    void SetJoinArray(JoinInfoListRef joins) { aroJoins = joins ? std::move(joins) : std::make_shared<JoinInfoList>(); }
    QString SQL();

    std::vector<FieldInfoRef> aroFields;
    std::vector<FieldInfoRef> aroGroupBy;
    JoinInfoListRef aroJoins = std::make_shared<JoinInfoList>();
    std::vector<OrderByRef> aroOrderBy;
    std::vector<TableInfoRef> aroTables;
    std::vector<FieldInfoRef> aroWhere;
    eDatabaseType DatabaseType = 0;
    std::shared_ptr<DID_UdadezodEro::Database> DB;
    LimitOffsetRef moLimit;
    eStatementType StatementType = 0;

    // True when the conditions' Leading and Trailing counts nest: each count
    // taken as 0 when negative, the running depth never below 0 and back at
    // 0 after the last condition.
    static bool GroupingNests(const std::vector<qint64> &leading, const std::vector<qint64> &trailing);

private:
    void Reset();
    void CheckForTableAliasRequirements();
    void CheckDuplicateAliasNames();
    void SetFieldEncasement() {}
    void SetFieldEncasementLoops(const QString &quote);
    bool MakeEval(QString &from);
    QString MakeFieldNames();
    QString MakeJoins();
    QString MakeWhere();
    QString MakeGroupBy();
    QString MakeOrderBy();
    QString MakeLimit(bool trailing) const;
    QString MakeStatement();
    bool isSQLite() const;
};

}  // namespace SQLGeneratorQMR
