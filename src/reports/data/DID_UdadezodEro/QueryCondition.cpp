#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"

namespace DID_UdadezodEro {

namespace {
qint64 groupingCount(const JSONItemRef &element, const QString &key)
{
    const qint64 count = RecordJSON::Integer(element, key);
    if (count > QueryCondition::MaxGrouping)
        throw IllegalCastException(
            QStringLiteral("The value of \"%1\" is above %2").arg(key).arg(QueryCondition::MaxGrouping));
    return count;
}
}  // namespace

QueryCondition::QueryCondition(const JSONItemRef &element)
{
    RecordJSON::RequireRecord(element, QStringLiteral("condition"));
    Field = RecordJSON::Text(element, QStringLiteral("field"));
    Type = RecordJSON::Text(element, QStringLiteral("type"));
    Operator = RecordJSON::Text(element, QStringLiteral("operator"));
    Value = RecordJSON::Text(element, QStringLiteral("value"));
    AndOr = RecordJSON::Text(element, QStringLiteral("andOr"));
    bIsRuntime = RecordJSON::Boolean(element, QStringLiteral("isruntime"));
    sInterfaceType = RecordJSON::Text(element, QStringLiteral("interfacetype"), QStringLiteral("default"));
    sUserLabel = RecordJSON::Text(element, QStringLiteral("userlabel"));
    sMin = RecordJSON::Text(element, QStringLiteral("min"));
    sMax = RecordJSON::Text(element, QStringLiteral("max"));
    Leading = groupingCount(element, QStringLiteral("leading"));
    Trailing = groupingCount(element, QStringLiteral("Trailing"));
    for (const auto &pair : RecordJSON::Objects(element, QStringLiteral("userlist")))
        aroUserValues.emplace_back(RecordJSON::Text(pair, QStringLiteral("UserText")),
                                   RecordJSON::Text(pair, QStringLiteral("UserTag")));
    sQuery = RecordJSON::Text(element, QStringLiteral("query"));
    bOptionalSelect = RecordJSON::Boolean(element, QStringLiteral("optionalselect"));
}

QueryConditionRef QueryCondition::Clone() const
{
    auto copy = std::make_shared<QueryCondition>();
    copy->AndOr = AndOr;
    copy->bIsRuntime = bIsRuntime;
    copy->bOptionalSelect = bOptionalSelect;
    copy->Field = Field;
    copy->Operator = Operator;
    copy->sInterfaceType = sInterfaceType;
    copy->sMax = sMax;
    copy->sMin = sMin;
    copy->sQuery = sQuery;
    copy->sUserLabel = sUserLabel;
    copy->Type = Type;
    copy->Value = Value;
    copy->Leading = Leading;
    copy->Trailing = Trailing;
    copy->Tag = Tag;
    copy->TagHumanReadable = TagHumanReadable;
    copy->aroUserValues = aroUserValues;
    return copy;
}

JSONItemRef QueryCondition::SerializeJSON() const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("andOr"), AndOr);
    item->SetValue(QStringLiteral("field"), Field);
    item->SetValue(QStringLiteral("operator"), Operator);
    item->SetValue(QStringLiteral("type"), Type);
    item->SetValue(QStringLiteral("value"), Value);
    item->SetValue(QStringLiteral("isruntime"), bIsRuntime);
    item->SetValue(QStringLiteral("interfacetype"), sInterfaceType);
    item->SetValue(QStringLiteral("userlabel"), sUserLabel);
    item->SetValue(QStringLiteral("min"), sMin);
    item->SetValue(QStringLiteral("max"), sMax);
    item->SetValue(QStringLiteral("leading"), Variant(Leading));
    item->SetValue(QStringLiteral("Trailing"), Variant(Trailing));
    if (!aroUserValues.empty()) {
        auto list = JSONItem::NewArray();
        for (const auto &[text, tag] : aroUserValues) {
            auto pair = JSONItem::NewObject();
            pair->SetValue(QStringLiteral("UserText"), text);
            pair->SetValue(QStringLiteral("UserTag"), tag);
            list->Append(Variant(pair));
        }
        item->SetValue(QStringLiteral("userlist"), Variant(list));
    }
    item->SetValue(QStringLiteral("query"), sQuery);
    item->SetValue(QStringLiteral("optionalselect"), bOptionalSelect);
    return item;
}

QString QueryCondition::TagText(const Variant &tag)
{
    switch (tag.GetType()) {
    case Variant::Type::Nil: return QString();
    case Variant::Type::Boolean: return tag.BooleanValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Variant::Type::Int32:
    case Variant::Type::Int64: return QString::number(tag.Int64Value());
    case Variant::Type::Double: return NumberText(tag.DoubleValue());
    case Variant::Type::Date: return tag.DateValue().SQLDateTime();
    default: return tag.StringValue();
    }
}

}  // namespace DID_UdadezodEro
