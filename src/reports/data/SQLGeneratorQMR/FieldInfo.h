#pragma once

#include "platform/Variant.h"
#include "reports/data/SQLGeneratorQMR/Enums.h"

#include <QString>
#include <memory>

namespace SQLGeneratorQMR {

// One column of a statement: in the select list, in a condition (with its
// operator, value and connective), in a join, in grouping or ordering.
class FieldInfo {
public:
    FieldInfo() = default;
    FieldInfo(const QString &tableName, const QString &fieldName, const QString &fieldAlias,
              const QString &sqlFunction);

    // The qualified name: the table part (alias when set) and the column,
    // each encased, empty parts dropped, joined by ".".
    QString FullName() const;
    // "AND", "OR" or "" from Where.
    QString GetLogicOp() const;
    // The condition text; rewrites Clause and Value as the operator asks
    // (LIKE patterns). cInvalidValueException for a nil value.
    QString MakeWhere(bool parentheses);
    // 0 when table, column, alias and function are equal (letter case
    // ignored), -1 otherwise, also against nullptr.
    int Operator_Compare(const FieldInfo *other) const;
    // The select-list entry; the argument has no effect.
    QString SQLFields(const QString &quote) const;
    // The same entry with bare table and column names.
    QString SQLFields_MSSQL();

    // The literal of a value for this term's database kind.
    QString ValueString(const Variant &value) const;
    static QString GetClauseOp(eClauseOp code);

    eClauseOp Clause = 0;
    eDatabaseType DatabaseType = 0;
    QString EngineFieldEncasement = QStringLiteral("'");
    QString FieldAlias;
    QString FieldName;
    QString SQLFunction;
    QString TableAlias;
    QString TableName;
    Variant Value;
    eWhereClauseLogic Where = 0;

    // Grouping of a condition: parentheses opened before it and closed after
    // it; the generator writes them only when the whole condition list nests.
    qint64 Leading = 0;
    qint64 Trailing = 0;
    // A condition that was left out of the run stands as a constant term:
    // -1 none, 1 "1 = 1", 0 "1 = 0".
    int Neutral = -1;

private:
    QString GetTableName() const;
    QString GetFieldName() const;
    QString GetFieldAlias() const;
    QString MakeFieldNames(const QString &table, const QString &field, const QString &alias) const;
};

using FieldInfoRef = std::shared_ptr<FieldInfo>;

}  // namespace SQLGeneratorQMR
