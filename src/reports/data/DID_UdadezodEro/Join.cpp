/*
 * Turns one step of a join chain into a generator join term or into plain SQL text, and stores it
 * as JSON. Type decides the outcome in each case: a value other than 1 or 2 gives a null term or
 * an empty text.
 */
#include "reports/data/DID_UdadezodEro/Join.h"

#include "reports/data/DID_UdadezodEro/RecordJSON.h"

namespace DID_UdadezodEro {

Join::Join(const JSONItemRef &record)
{
    RecordJSON::RequireRecord(record, QStringLiteral("join"));
    Column = RecordJSON::Text(record, QStringLiteral("Column"));
    ForeignColumn = RecordJSON::Text(record, QStringLiteral("ForeignColumn"));
    ForeignTable = RecordJSON::Text(record, QStringLiteral("ForeignTable"));
    Table = RecordJSON::Text(record, QStringLiteral("Table"));
    Type = RecordJSON::Integer(record, QStringLiteral("Type"));
}

SQLGeneratorQMR::JoinInfoRef Join::GetJoinInfo() const
{
    if (Type != 1 && Type != 2)
        return nullptr;
    // Both types give the same term: the ForeignTable side comes first as the earlier table, then
    // Table as the joined one.
    auto earlier = std::make_shared<SQLGeneratorQMR::FieldInfo>(ForeignTable, ForeignColumn, QString(), QString());
    auto joined = std::make_shared<SQLGeneratorQMR::FieldInfo>(Table, Column, QString(), QString());
    for (const auto &field : {earlier, joined}) {
        field->DatabaseType = DatabaseType;
        // Type 0 clears the encasement the field was created with. The loop copies only the
        // pointers, so the change reaches the fields handed to the term below.
        if (DatabaseType == 0)
            field->EngineFieldEncasement.clear();
    }
    auto info = std::make_shared<SQLGeneratorQMR::JoinInfo>(earlier, joined, SQLGeneratorQMR::JoinKind::Left);
    info->DatabaseType = DatabaseType;
    return info;
}

QString Join::GetJoin() const
{
    // For example "customers On orders.customer = customers.id", with customers as Table.
    if (Type == 2)
        return Table + QStringLiteral(" On ") + ForeignTable + QLatin1Char('.') + ForeignColumn + QStringLiteral(" = ") +
               Table + QLatin1Char('.') + Column;
    if (Type == 1)
        return ForeignTable + QStringLiteral(" On ") + Table;
    return QString();
}

QString Join::GetTable() const
{
    if (Type == 1)
        return ForeignTable;
    if (Type == 2)
        return Table;
    return QString();
}

JSONItemRef Join::ToJSON() const
{
    // DatabaseType is not stored, so a join read back has 0 until it is set again.
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("Column"), Column);
    item->SetValue(QStringLiteral("ForeignColumn"), ForeignColumn);
    item->SetValue(QStringLiteral("ForeignTable"), ForeignTable);
    item->SetValue(QStringLiteral("Table"), Table);
    item->SetValue(QStringLiteral("Type"), Variant(Type));
    return item;
}

}  // namespace DID_UdadezodEro
