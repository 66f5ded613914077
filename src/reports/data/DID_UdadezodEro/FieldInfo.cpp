/*
 * Fills a schema field from its stored JSON record and writes it back under the same four key
 * names. A key name changed on one side has to change on the other.
 */
#include "reports/data/DID_UdadezodEro/FieldInfo.h"

#include "reports/data/DID_UdadezodEro/RecordJSON.h"

namespace DID_UdadezodEro {

FieldInfo::FieldInfo(const JSONItemRef &record)
{
    // Runs before the reads below, which take for granted that there is a record.
    RecordJSON::RequireRecord(record, QStringLiteral("field"));
    TableName = RecordJSON::RequiredText(record, QStringLiteral("TableName"));
    FieldName = RecordJSON::RequiredText(record, QStringLiteral("FieldName"));
    XojoType = RecordJSON::RequiredText(record, QStringLiteral("XojoType"));
    DBMSType = RecordJSON::RequiredText(record, QStringLiteral("DBMSType"));
}

JSONItemRef FieldInfo::ToJSON() const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("TableName"), TableName);
    item->SetValue(QStringLiteral("FieldName"), FieldName);
    item->SetValue(QStringLiteral("XojoType"), XojoType);
    item->SetValue(QStringLiteral("DBMSType"), DBMSType);
    return item;
}

}  // namespace DID_UdadezodEro
