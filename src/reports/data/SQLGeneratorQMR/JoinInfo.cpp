/*
 * Builds the text of one join: MakeJoin takes the keyword from GetJoinType and the condition from
 * GetOnClause, then puts the table names around them. The null check on both fields sits in
 * GetOnClause, so that call has to come before MakeJoin reads Field1 or Field2.
 */
#include "reports/data/SQLGeneratorQMR/JoinInfo.h"

#include "platform/RuntimeException.h"
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"

namespace SQLGeneratorQMR {

QString JoinInfo::GetJoinType() const
{
    switch (JoinType) {
    case 0: return QStringLiteral("INNER JOIN");
    case 1: return QStringLiteral("LEFT JOIN");
    case 2: return QStringLiteral("RIGHT JOIN");
    case 3: return QStringLiteral("FULL JOIN");
    default: return QString();
    }
}

QString JoinInfo::GetOnClause()
{
    if (!Field1 || !Field2)
        throw NilObjectException(QStringLiteral("A join needs both of its columns"));
    Field1->DatabaseType = DatabaseType;
    Field2->DatabaseType = DatabaseType;
    // The encasement is cleared in the field objects themselves and is not put back, so it stays
    // empty after this call.
    if (DatabaseType == 0) {
        Field1->EngineFieldEncasement.clear();
        Field2->EngineFieldEncasement.clear();
    }
    return Field1->FullName() + QStringLiteral(" = ") + Field2->FullName();
}

QString JoinInfo::MakeJoin(bool first)
{
    const QString keyword = GetJoinType();
    const QString condition = GetOnClause();
    QString joined = SQLIdentifier(Field2->TableName);
    if (!Field2->TableAlias.isEmpty())
        joined += QStringLiteral(" AS ") + SQLIdentifier(Field2->TableAlias);
    const QString tail = keyword + QLatin1Char(' ') + joined + QStringLiteral(" ON ") + condition;
    if (first)
        return SQLIdentifier(Field1->TableName) + QLatin1Char(' ') + tail;
    return tail;
}

}  // namespace SQLGeneratorQMR
