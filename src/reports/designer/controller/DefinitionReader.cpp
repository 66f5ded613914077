/*
 * Reads typed values out of a parsed JSON report definition. Lists and objects go through child,
 * most numbers through numberOf, which also takes numeric text; a value of the wrong kind ends in
 * refuse, which throws. An absent or null value is not wrong and gives nullptr, an empty text,
 * zero or the caller's default. Nothing is kept between calls, so the reads can come in any order.
 */
#include "reports/designer/controller/DefinitionReader.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QStringDecoder>

#include <cmath>

namespace {

[[noreturn]] void refuse(const QString &key, const QString &what)
{
    throw TypeMismatchException(QStringLiteral("\"%1\" is not %2.").arg(key, what));
}

JSONItemRef child(const JSONItemRef &json, const QString &key, bool wantArray)
{
    if (!json || !json->HasName(key))
        return nullptr;
    const Variant value = json->Value(key);
    if (value.IsNil())
        return nullptr;
    const JSONItemRef item = value.ObjectAs<JSONItem>();
    if (!item || item->IsArray() != wantArray) {
        // An empty item reads as either, since it is written "{}".
        if (item && item->Count() == 0)
            return item;
        refuse(key, wantArray ? QStringLiteral("a list") : QStringLiteral("an object"));
    }
    return item;
}

double numberOf(const Variant &value, const QString &key)
{
    if (value.IsNumber())
        return value.DoubleValue();
    // IsNumeric is asked before Val reads the text, so that text holding no number is refused
    // instead of being read as some value.
    if (value.IsText() && IsNumeric(value.StringValue()))
        return Val(value.StringValue());
    refuse(key, QStringLiteral("a number"));
}

}  // namespace

std::optional<QString> DefinitionReader::FileText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder call gives a proxy that decodes when it becomes a QString, so the text has to be
    // built before hasError is asked.
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

JSONItemRef DefinitionReader::Object(const JSONItemRef &json, const QString &key)
{
    return child(json, key, false);
}

JSONItemRef DefinitionReader::Array(const JSONItemRef &json, const QString &key)
{
    return child(json, key, true);
}

JSONItemRef DefinitionReader::ObjectAt(const JSONItemRef &list, const QString &listName, int index)
{
    // The caller must pass a list that exists and an index within it. An empty list passes as an
    // empty object, as it does in child.
    const JSONItemRef item = list->ValueAt(index).ObjectAs<JSONItem>();
    if (!item || (item->IsArray() && item->Count() > 0))
        refuse(QStringLiteral("%1 element %2").arg(listName).arg(index), QStringLiteral("an object"));
    return item;
}

QString DefinitionReader::Text(const JSONItemRef &json, const QString &key)
{
    if (!json || !json->HasName(key))
        return QString();
    const Variant value = json->Value(key);
    if (value.IsNil())
        return QString();
    if (value.IsObject())
        refuse(key, QStringLiteral("a text"));
    return value.StringValue();
}

qint64 DefinitionReader::Integer(const JSONItemRef &json, const QString &key, qint64 defaultValue)
{
    if (!json || !json->HasName(key) || json->Value(key).IsNil())
        return defaultValue;
    const double value = numberOf(json->Value(key), key);
    // A number that does not fit a qint64 is refused here rather than cut to size.
    const std::optional<qint64> whole = TryToInt64(value);
    if (!whole)
        refuse(key, QStringLiteral("a whole number"));
    return *whole;
}

double DefinitionReader::Number(const JSONItemRef &json, const QString &key, double defaultValue)
{
    if (!json || !json->HasName(key) || json->Value(key).IsNil())
        return defaultValue;
    const double value = numberOf(json->Value(key), key);
    if (!std::isfinite(value))
        refuse(key, QStringLiteral("a finite number"));
    return value;
}

double DefinitionReader::PageNumber(const JSONItemRef &json, const QString &key)
{
    const double value = Number(json, key, 0);
    // Number has already refused NaN, which would slip through both comparisons below. The limits
    // 0 and 100000 themselves are allowed.
    if (value < 0 || value > MaxPagePoints)
        refuse(key, QStringLiteral("a page measure from 0 to 100000 points"));
    return value;
}

QList<qint32> DefinitionReader::Integers(const JSONItemRef &list, const QString &listName, int count)
{
    // Checked before the loop so that ValueAt stays inside the list. Elements past count are
    // ignored: a list of 5 read with a count of 4 gives the first 4.
    if (list->Count() < count)
        refuse(listName, QStringLiteral("a list of %1 numbers").arg(count));
    QList<qint32> values;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1 element %2").arg(listName).arg(i);
        const std::optional<qint32> whole = TryToInt32(numberOf(list->ValueAt(i), name));
        if (!whole)
            refuse(name, QStringLiteral("a whole number"));
        values.append(*whole);
    }
    return values;
}

double DefinitionReader::VersionNumber(const JSONItemRef &json, const QString &key)
{
    if (!json || !json->HasName(key))
        return 0;
    const Variant value = json->Value(key);
    if (value.IsNil())
        return 0;
    if (value.IsNumber())
        return value.DoubleValue();
    if (value.IsObject())
        refuse(key, QStringLiteral("a version"));
    const double number = Val(value.StringValue());
    // Unlike numberOf, this read refuses no text; a result that is not finite counts as 0.
    return std::isfinite(number) ? number : 0;
}
