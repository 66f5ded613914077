/*
 * Renders one column as SQL text: a select-list entry, a qualified name, or a condition with
 * operator and literal. Names are encased at the moment they are read, and a table alias takes the
 * place of the table name. A condition first settles its operator and value, stores both back in
 * the object, and only then joins name, operator and literal with blanks.
 */
#include "reports/data/SQLGeneratorQMR/FieldInfo.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"
#include "reports/data/SQLGeneratorQMR/cInvalidValueException.h"

#include <QStringList>
#include <cmath>

namespace SQLGeneratorQMR {

// All four parameters are strings, so swapped arguments still compile. TableAlias stays empty
// here; the generator sets it when a join repeats a table.
FieldInfo::FieldInfo(const QString &tableName, const QString &fieldName, const QString &fieldAlias,
                     const QString &sqlFunction)
    : FieldAlias(fieldAlias), FieldName(fieldName), SQLFunction(sqlFunction), TableName(tableName)
{
}

QString FieldInfo::GetTableName() const
{
    return Encase(TableAlias.isEmpty() ? TableName : TableAlias, EngineFieldEncasement);
}

QString FieldInfo::GetFieldName() const
{
    return Encase(FieldName, EngineFieldEncasement);
}

QString FieldInfo::GetFieldAlias() const
{
    return Encase(FieldAlias, EngineFieldEncasement);
}

QString FieldInfo::FullName() const
{
    QStringList parts;
    for (const QString &part : {GetTableName(), GetFieldName()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char('.'));
}

QString FieldInfo::GetLogicOp() const
{
    if (Where == WhereLogic::And)
        return QStringLiteral("AND");
    if (Where == WhereLogic::Or)
        return QStringLiteral("OR");
    return QString();
}

QString FieldInfo::GetClauseOp(eClauseOp code)
{
    switch (code) {
    case 0: return QStringLiteral("=");
    case 1: return QStringLiteral("LIKE");
    case 2: return QStringLiteral(">");
    case 3: return QStringLiteral(">=");
    case 4: return QStringLiteral("<");
    case 5: return QStringLiteral("<=");
    case 6: return QStringLiteral("<>");
    case 7: return QStringLiteral("LIKE");
    case 8: return QStringLiteral("LIKE");
    case 9: return QStringLiteral("IS NULL");
    case 10: return QStringLiteral("IS NOT NULL");
    case 11: return QStringLiteral("NOT LIKE");
    default: return QString();
    }
}

// The function wraps the qualified name before the alias is added: T, F, SUM and alias A give
// SUM(T.F) AS A, encasement aside. The FieldAlias member decides whether an alias is written; the
// parameter supplies its text.
QString FieldInfo::MakeFieldNames(const QString &table, const QString &field, const QString &alias) const
{
    QString entry = table + QLatin1Char('.') + field;
    if (!SQLFunction.isEmpty())
        entry = SQLFunction + QLatin1Char('(') + entry + QLatin1Char(')');
    if (!FieldAlias.isEmpty())
        entry += QStringLiteral(" AS ") + alias;
    return entry;
}

QString FieldInfo::SQLFields(const QString &) const
{
    return MakeFieldNames(GetTableName(), GetFieldName(), GetFieldAlias());
}

QString FieldInfo::SQLFields_MSSQL()
{
    // The name getters use the encasement current at the call, so it must be empty until table and
    // column are read and may become the quote only for the alias. It is not restored afterwards.
    EngineFieldEncasement.clear();
    const QString table = GetTableName();
    const QString field = GetFieldName();
    QString alias;
    if (!FieldAlias.isEmpty()) {
        EngineFieldEncasement = QStringLiteral("'");
        alias = GetFieldAlias();
    }
    return MakeFieldNames(table, field, alias);
}

QString FieldInfo::MakeWhere(bool parentheses)
{
    // Contains needs text: with the number 5 it becomes = 5. The prefix and suffix operators keep
    // their pattern and turn the value into text instead.
    if (Clause == ClauseOp::Contains && !Value.IsText())
        Clause = ClauseOp::Equals;
    else if (Clause == ClauseOp::StartsWith || Clause == ClauseOp::NotStartsWith || Clause == ClauseOp::EndsWith)
        Value = Variant(Value.StringValue());
    // Holds for IsNull and IsNotNull too: they need a non-nil value although no literal is written
    // for them.
    if (Value.IsNil())
        throw cInvalidValueException();
    // ab becomes %ab% for Contains, ab% for the two prefix operators and %ab for EndsWith. The
    // wildcards must be in place before ValueString puts the quotes around the text.
    if (Clause == ClauseOp::Contains)
        Value = Variant(QLatin1Char('%') + Value.StringValue() + QLatin1Char('%'));
    else if (Clause == ClauseOp::StartsWith || Clause == ClauseOp::NotStartsWith)
        Value = Variant(Value.StringValue() + QLatin1Char('%'));
    else if (Clause == ClauseOp::EndsWith)
        Value = Variant(QLatin1Char('%') + Value.StringValue());
    const QString literal = ValueString(Value);

    QStringList parts;
    if (parentheses)
        parts << QStringLiteral("(");
    parts << FullName() << GetClauseOp(Clause);
    if (!literal.isEmpty() && Clause != ClauseOp::IsNull && Clause != ClauseOp::IsNotNull)
        parts << literal;
    if (parentheses)
        parts << QStringLiteral(")");
    return parts.join(QLatin1Char(' '));
}

QString FieldInfo::ValueString(const Variant &value) const
{
    try {
        switch (value.GetType()) {
        case Variant::Type::Nil:
            return QStringLiteral("NULL");
        case Variant::Type::Double: {
            const double d = value.DoubleValue();
            // Whole doubles are written as integers, 3.0 as 3. Comparing back with the original
            // rejects a lossy conversion, so 2.5 goes on to NumberText.
            const auto whole = TryToInt64(d);
            if (whole && double(*whole) == d)
                return QString::number(*whole);
            // Not a number and the infinities have no SQL literal; written
            // as text they compare as text, never as SQL.
            if (!std::isfinite(d))
                return QLatin1Char('\'') + NumberText(d) + QLatin1Char('\'');
            return NumberText(d);
        }
        case Variant::Type::Boolean:
            return value.BooleanValue() ? QStringLiteral("1") : QStringLiteral("0");
        case Variant::Type::Date:
            return QLatin1Char('\'') + value.DateValue().SQLDateTime() + QLatin1Char('\'');
        case Variant::Type::Int32:
        case Variant::Type::Int64:
            return QString::number(value.Int64Value());
        case Variant::Type::Object:
        case Variant::Type::Picture:
            throw cInvalidValueException();
        default:
            return QLatin1Char('\'') + SQLEscape(value.StringValue(), DatabaseType) + QLatin1Char('\'');
        }
    } catch (const TypeMismatchException &) {
        throw cInvalidValueException();
    }
}

int FieldInfo::Operator_Compare(const FieldInfo *other) const
{
    if (!other)
        return -1;
    // Value, Clause and TableAlias take no part, so fields differing only there count as equal.
    return TextEquals(TableName, other->TableName) && TextEquals(FieldName, other->FieldName) &&
                   TextEquals(FieldAlias, other->FieldAlias) && TextEquals(SQLFunction, other->SQLFunction)
               ? 0
               : -1;
}

}  // namespace SQLGeneratorQMR
