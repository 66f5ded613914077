/*
 * Converts between JSON keys and the typed values of report items, and finds the styles they name.
 * The scalar readers share one path: look the key up, give the default for nil, refuse nested
 * structures where a single value belongs, then convert with a range check where the type needs
 * one. Failures pass through one rethrow helper that puts the key in front of the message and
 * keeps the exception's class, so outer callers can add their own context the same way. Colours
 * are more lenient and fall back to the default instead of failing.
 */
#include "reports/definition/items/ItemJSON.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/PrintItem.h"

#include <cmath>

namespace DEZ_PrintKit {

namespace {

// A missing key comes back as a nil Variant, so the readers treat it like a stored nil.
Variant valueOf(const JSONItem &json, const QString &key)
{
    return json.Lookup(key, Variant());
}

QString keyContext(const QString &key)
{
    return QStringLiteral("key \"%1\"").arg(key);
}

// Runs `read` and labels its failures, for example: key "size": the number is not finite. No
// return follows the catch because Rethrow never returns.
template <typename F>
auto readKey(const QString &key, F read) -> decltype(read())
{
    try {
        return read();
    } catch (const RuntimeException &e) {
        ItemJSON::Rethrow(e, keyContext(key));
    }
}

double finite(double v)
{
    if (!std::isfinite(v))
        throw OutOfBoundsException(QStringLiteral("the number is not finite"));
    return v;
}

// Called after the nil test and before the conversion, so a nested structure is reported as a type
// mismatch under its key.
void refuseStructure(const Variant &v)
{
    if (v.IsObject())
        throw TypeMismatchException(QStringLiteral("an object or array where a value belongs"));
}

}  // namespace

bool ItemJSON::ReadBoolean(const JSONItem &json, const QString &key, bool defaultValue)
{
    return readKey(key, [&] {
        const Variant v = valueOf(json, key);
        if (v.IsNil())
            return defaultValue;
        refuseStructure(v);
        return v.BooleanValue();
    });
}

QString ItemJSON::ReadString(const JSONItem &json, const QString &key, const QString &defaultValue)
{
    return readKey(key, [&] {
        const Variant v = valueOf(json, key);
        if (v.IsNil())
            return defaultValue;
        refuseStructure(v);
        return v.StringValue();
    });
}

double ItemJSON::ReadDouble(const JSONItem &json, const QString &key, double defaultValue)
{
    return readKey(key, [&] {
        const Variant v = valueOf(json, key);
        if (v.IsNil())
            return defaultValue;
        refuseStructure(v);
        return finite(v.DoubleValue());
    });
}

qint32 ItemJSON::ReadInt32(const JSONItem &json, const QString &key, qint32 defaultValue)
{
    return readKey(key, [&] {
        const Variant v = valueOf(json, key);
        if (v.IsNil())
            return defaultValue;
        refuseStructure(v);
        // Integers are compared in 64 bits before narrowing, so 3000000000 is refused instead of
        // wrapping to a negative number. Other forms go through the checked conversion from
        // double.
        if (v.GetType() == Variant::Type::Int32 || v.GetType() == Variant::Type::Int64) {
            const qint64 whole = v.Int64Value();
            if (whole < INT32_MIN || whole > INT32_MAX)
                throw OutOfBoundsException(QStringLiteral("%1 does not fit a 32-bit integer").arg(whole));
            return qint32(whole);
        }
        return CheckedToInt32(v.DoubleValue());
    });
}

qint64 ItemJSON::ReadInt64(const JSONItem &json, const QString &key, qint64 defaultValue)
{
    return readKey(key, [&] {
        const Variant v = valueOf(json, key);
        if (v.IsNil())
            return defaultValue;
        refuseStructure(v);
        // Returned without a detour through double, which is exact only up to 2^53:
        // 9007199254740993 would come back as 9007199254740992.
        if (v.GetType() == Variant::Type::Int32 || v.GetType() == Variant::Type::Int64)
            return v.Int64Value();
        return CheckedToInt64(v.DoubleValue());
    });
}

Color ItemJSON::ReadColor(const JSONItem &json, const QString &key, const Color &defaultValue)
{
    return readKey(key, [&] {
        const Variant v = valueOf(json, key);
        // Anything but text gives the default, so an object or a number here is no error, unlike
        // in the other readers.
        if (!v.IsText())
            return defaultValue;
        return Color::FromText(v.StringValue()).value_or(defaultValue);
    });
}

// False means only that the key is absent; a malformed value throws. Elements are stored as they
// are checked, so after an exception `values` may be partly overwritten. Elements past the fourth
// are ignored.
bool ItemJSON::ReadPosition(const JSONItem &json, double values[4])
{
    const QString key = QStringLiteral("position");
    if (!json.HasName(key))
        return false;
    readKey(key, [&] {
        const JSONItemRef array = json.Child(key);
        if (!array || !array->IsArray())
            throw TypeMismatchException(QStringLiteral("an array of four numbers is expected"));
        if (array->Count() < 4)
            throw OutOfBoundsException(QStringLiteral("%1 numbers where four are expected").arg(array->Count()));
        for (int i = 0; i < 4; ++i) {
            const Variant v = array->ValueAt(i);
            if (!v.IsNumber())
                throw TypeMismatchException(QStringLiteral("element %1 is not a number").arg(i));
            // The finiteness test must precede the range test: a NaN compares false with any limit
            // and would slip through.
            values[i] = finite(v.DoubleValue());
            // Beyond the largest page there is nothing to draw, and every
            // drawing of it (canvas, preview, PDF) would meet a coordinate
            // that fits no pixel: refused here, with the reason.
            if (std::abs(values[i]) > MaxPoints)
                throw OutOfBoundsException(QStringLiteral("element %1 (%2) lies beyond any page (%3 points)")
                                               .arg(i)
                                               .arg(values[i])
                                               .arg(MaxPoints));
        }
        return 0;
    });
    return true;
}

// Reads into a local array first, so a bad element leaves the item's box as it was. Without
// "position" the array is never filled and must not be used.
void ItemJSON::ReadBox(const JSONItem &json, PrintItem &item)
{
    double box[4];
    if (!ReadPosition(json, box))
        return;
    item.Left = box[0];
    item.SetTop(box[1]);
    item.Width = box[2];
    item.Height = box[3];
}

// The order is the one ReadBox expects: left, top, width, height.
void ItemJSON::WritePosition(JSONItem &json, double a, double b, double c, double d)
{
    const JSONItemRef array = JSONItem::NewArray();
    array->Append(a);
    array->Append(b);
    array->Append(c);
    array->Append(d);
    json.SetValue(QStringLiteral("position"), array);
}

// The fallback is made only when it is needed: loading asks once per item.
std::shared_ptr<PrintStyle> ItemJSON::StyleOrDefault(const QString &name)
{
    if (PrintStyleRef style = DictStyles::Lookup(name, nullptr))
        return style;
    return DefaultStyle();
}

// The second look-up goes through StyleOrDefault, which supplies the last step of the chain when
// "DefaultStyle" is missing as well.
std::shared_ptr<PrintStyle> ItemJSON::StyleForLine(const QString &name)
{
    if (PrintStyleRef style = DictStyles::Lookup(name, nullptr))
        return style;
    return StyleOrDefault(QStringLiteral("DefaultStyle"));
}

// Calls can be nested; each level puts its context in front, so the message reads from the
// outermost place inwards.
void ItemJSON::WithContext(const QString &context, const std::function<void()> &work)
{
    try {
        work();
    } catch (const RuntimeException &e) {
        Rethrow(e, context);
    }
}

// Builds a new exception because the message has to change. Throwing a copy of `error` would slice
// it to the base class, so the class is picked by comparing its name. The error number is carried
// over.
void ItemJSON::Rethrow(const RuntimeException &error, const QString &context)
{
    const QString message = context + QStringLiteral(": ") + error.Message();
    const QString kind = error.ClassName();
    const int number = error.ErrorNumber();
// `#Name` turns the class name into the text compared with `kind`. A class without a line in the
// list below arrives as a plain RuntimeException, so handlers for that class would no longer catch
// it.
#define TB_RETHROW_AS(Name)                    \
    if (kind == QLatin1String(#Name))          \
        throw Name(message, number);
    TB_RETHROW_AS(NilObjectException)
    TB_RETHROW_AS(OutOfBoundsException)
    TB_RETHROW_AS(KeyNotFoundException)
    TB_RETHROW_AS(TypeMismatchException)
    TB_RETHROW_AS(IOException)
    TB_RETHROW_AS(JSONException)
    TB_RETHROW_AS(IllegalCastException)
    TB_RETHROW_AS(UnsupportedOperationException)
    TB_RETHROW_AS(OutOfMemoryException)
#undef TB_RETHROW_AS
    throw RuntimeException(message, number);
}

}  // namespace DEZ_PrintKit
