/*
 * Builds a table relation from one of three sources (a stored JSON record, a row of a key query,
 * or a typed arrow text) and writes it back to JSON. The stored record carries its own name, while
 * the other two sources derive one in the form "table.column = table.column".
 */
#include "reports/data/DID_UdadezodEro/ForeignKey.h"

#include "platform/RuntimeException.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"

#include <QStringList>

namespace DID_UdadezodEro {

ForeignKey::ForeignKey(const JSONItemRef &record)
{
    RecordJSON::RequireRecord(record, QStringLiteral("foreign key"));
    ManualEntry = RecordJSON::Boolean(record, QStringLiteral("ManualEntry"));
    Column = RecordJSON::Text(record, QStringLiteral("Column"));
    ForeignColumn = RecordJSON::Text(record, QStringLiteral("ForeignColumn"));
    ForeignTable = RecordJSON::Text(record, QStringLiteral("ForeignTable"));
    // This key is lower case, unlike its neighbours; ToJSON writes it the same way.
    Name = RecordJSON::Text(record, QStringLiteral("name"));
    Table = RecordJSON::Text(record, QStringLiteral("Table"));
}

ForeignKey::ForeignKey(const RecordSet &row)
{
    Table = row.Field(QStringLiteral("table_name")).StringValue();
    Column = row.Field(QStringLiteral("column_name")).StringValue();
    ForeignTable = row.Field(QStringLiteral("foreign_table_name")).StringValue();
    ForeignColumn = row.Field(QStringLiteral("foreign_column_name")).StringValue();
    // Has to follow the four assignments above, since the name is put together from them.
    CreateName();
    ManualEntry = false;
}

ForeignKey::ForeignKey(const QString &text, bool)
{
    const QString arrow = QStringLiteral(" -> ");
    // The name is the whole text with the arrow exchanged: "orders.customer -> customers.id"
    // becomes "orders.customer = customers.id", the same form CreateName gives.
    Name = QString(text).replace(arrow, QStringLiteral(" = "));
    const QStringList pieces = text.split(arrow);
    if (pieces.size() < 2)
        throw OutOfBoundsException(QStringLiteral("The key text has no \" -> \""));
    const QStringList left = pieces[0].split(QLatin1Char('.'));
    const QStringList right = pieces[1].split(QLatin1Char('.'));
    // A split gives at least one piece even for an empty text, so only the second piece needs a
    // size check.
    Table = left[0];
    if (left.size() < 2)
        throw OutOfBoundsException(QStringLiteral("The key text names no column of its table"));
    Column = left[1];
    ForeignTable = right[0];
    if (right.size() < 2)
        throw OutOfBoundsException(QStringLiteral("The key text names no column of its foreign table"));
    ForeignColumn = right[1];
}

ForeignKeyRef ForeignKey::Clone() const
{
    // Copied member by member, so a new field of the class must be added here and in ToJSON.
    auto copy = std::make_shared<ForeignKey>();
    copy->ManualEntry = ManualEntry;
    copy->Column = Column;
    copy->ForeignColumn = ForeignColumn;
    copy->ForeignTable = ForeignTable;
    copy->Name = Name;
    copy->Table = Table;
    return copy;
}

void ForeignKey::CreateName()
{
    Name = Table + QLatin1Char('.') + Column + QStringLiteral(" = ") + ForeignTable + QLatin1Char('.') + ForeignColumn;
}

JSONItemRef ForeignKey::ToJSON() const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("ManualEntry"), ManualEntry);
    item->SetValue(QStringLiteral("Column"), Column);
    item->SetValue(QStringLiteral("ForeignColumn"), ForeignColumn);
    item->SetValue(QStringLiteral("ForeignTable"), ForeignTable);
    item->SetValue(QStringLiteral("name"), Name);
    item->SetValue(QStringLiteral("Table"), Table);
    return item;
}

}  // namespace DID_UdadezodEro
