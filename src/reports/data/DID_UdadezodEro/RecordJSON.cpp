/*
 * Reads typed members out of a stored JSON record and raises an exception naming the key when a
 * value has the wrong kind. The optional readers look the member up with a Nil default, so an
 * absent key takes the Nil path, and then decide by the Variant's type. RequireRecord alone tests
 * the item pointer; the readers dereference it at once, so a caller checks the record first.
 */
#include "reports/data/DID_UdadezodEro/RecordJSON.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <cmath>

namespace DID_UdadezodEro {

namespace {

[[noreturn]] void wrongKind(const QString &key, const QString &expected)
{
    throw IllegalCastException(QStringLiteral("The value of \"%1\" is not %2").arg(key, expected));
}

QString textOf(const Variant &value, const QString &key, const QString &defaultValue)
{
    switch (value.GetType()) {
    case Variant::Type::Nil: return defaultValue;
    case Variant::Type::String: return value.StringValue();
    case Variant::Type::Int32:
    case Variant::Type::Int64: return QString::number(value.Int64Value());
    case Variant::Type::Double: return NumberText(value.DoubleValue());
    default: wrongKind(key, QStringLiteral("a text"));
    }
}

}  // namespace

void RecordJSON::RequireRecord(const JSONItemRef &item, const QString &what)
{
    if (!item)
        throw NilObjectException(QStringLiteral("No %1 record").arg(what));
}

QString RecordJSON::Text(const JSONItemRef &item, const QString &key, const QString &defaultValue)
{
    return textOf(item->Lookup(key, Variant()), key, defaultValue);
}

QString RecordJSON::RequiredText(const JSONItemRef &item, const QString &key)
{
    if (!item->HasName(key))
        throw KeyNotFoundException(QStringLiteral("The key \"%1\" is missing").arg(key));
    return textOf(item->Value(key), key, QString());
}

qint64 RecordJSON::Integer(const JSONItemRef &item, const QString &key, qint64 defaultValue)
{
    const Variant value = item->Lookup(key, Variant());
    switch (value.GetType()) {
    case Variant::Type::Nil: return defaultValue;
    case Variant::Type::Int32:
    case Variant::Type::Int64: return value.Int64Value();
    case Variant::Type::Double: {
        // TryToInt64 gives no value for a number it cannot turn into a qint64, and that becomes an
        // exception instead of a wrong count.
        const auto whole = TryToInt64(value.DoubleValue());
        if (!whole)
            wrongKind(key, QStringLiteral("a whole number in range"));
        return *whole;
    }
    case Variant::Type::String: {
        const auto whole = TryToInt64(Val(value.StringValue()));
        if (!whole)
            wrongKind(key, QStringLiteral("a whole number in range"));
        return *whole;
    }
    default: wrongKind(key, QStringLiteral("a number"));
    }
}

bool RecordJSON::Boolean(const JSONItemRef &item, const QString &key, bool defaultValue)
{
    const Variant value = item->Lookup(key, Variant());
    if (value.IsNil())
        return defaultValue;
    // Stricter than the other readers: a number such as 1 or the text "true" is refused, not
    // converted.
    if (value.GetType() != Variant::Type::Boolean)
        wrongKind(key, QStringLiteral("true or false"));
    return value.BooleanValue();
}

std::vector<JSONItemRef> RecordJSON::Objects(const JSONItemRef &item, const QString &key)
{
    std::vector<JSONItemRef> out;
    const Variant value = item->Lookup(key, Variant());
    if (value.IsNil())
        return out;
    const auto list = value.IsObject() ? value.ObjectAs<JSONItem>() : nullptr;
    if (!list)
        wrongKind(key, QStringLiteral("a list"));
    // This has to come before the array test, because an empty {} is accepted as no elements and
    // would raise there. The ToJSON methods start their lists with NewObject, so a list that
    // received no element may have been stored that way.
    if (list->Count() == 0)
        return out;
    if (!list->IsArray())
        wrongKind(key, QStringLiteral("a list"));
    for (int i = 0; i < list->Count(); ++i) {
        const Variant v = list->ValueAt(i);
        auto element = v.IsObject() ? v.ObjectAs<JSONItem>() : nullptr;
        // One bad element rejects the whole list; the elements gathered so far are dropped with
        // the exception.
        if (!element || !element->IsObject())
            wrongKind(key, QStringLiteral("a list of objects"));
        out.push_back(element);
    }
    return out;
}

}  // namespace DID_UdadezodEro
