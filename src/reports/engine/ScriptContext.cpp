/*
 * Gives a band's script its view of one row: SetRow puts the band, the row's field values, a
 * counter and an index of the band's items in place, and the calls declared to the script then
 * read and write through them. A script names an item by its UID, which the index turns into the
 * item. Getters go on from a field item to the row's value and convert it, while setters change
 * the item itself. A UID that leads to no suitable item never raises an error here: getters give
 * an empty text or zero and setters do nothing.
 */
#include "reports/engine/ScriptContext.h"

#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintShape.h"
#include "reports/definition/items/PrintText.h"

using namespace DEZ_PrintKit;

ScriptContext::ScriptContext()
{
    declareCalls();
}

ScriptContext::ScriptContext(const PrintBandRef &band, const DictionaryRef &fields, qint64 counter)
{
    declareCalls();
    SetRow(band, fields, counter);
}

ScriptContext::~ScriptContext() = default;

// The lambdas read the row's members when a call is made, not here, so one declaration serves
// every later SetRow. They capture this and thus work on this very object. They index their
// arguments unchecked, so the count passed must match the declared signature.
void ScriptContext::declareCalls()
{
    using Args = std::span<const ScriptValue>;
    AddMethod(QStringLiteral("Function SC_GetCounter() As Integer"),
              [this](Args) { return ScriptValue::FromInteger(SC_GetCounter()); });
    AddMethod(QStringLiteral("Function SC_GetFieldDoubleValue(uid As String) As Double"),
              [this](Args a) { return ScriptValue::FromDouble(SC_GetFieldDoubleValue(a[0].ToText())); });
    AddMethod(QStringLiteral("Function SC_GetFieldIntegerValue(uid As String) As Integer"),
              [this](Args a) { return ScriptValue::FromInteger(SC_GetFieldIntegerValue(a[0].ToText())); });
    AddMethod(QStringLiteral("Function SC_GetFieldRecordsetName(uid As String) As String"),
              [this](Args a) { return ScriptValue::FromText(SC_GetFieldRecordsetName(a[0].ToText())); });
    AddMethod(QStringLiteral("Function SC_GetFieldStringValue(uid As String) As String"),
              [this](Args a) { return ScriptValue::FromText(SC_GetFieldStringValue(a[0].ToText())); });
    AddMethod(QStringLiteral("Sub SC_SetPicture(uid As String, imageName As String)"), [this](Args a) {
        SC_SetPicture(a[0].ToText(), a[1].ToText());
        return ScriptValue();
    });
    AddMethod(QStringLiteral("Sub SC_SetStyle(uid As String, styleName As String)"), [this](Args a) {
        SC_SetStyle(a[0].ToText(), a[1].ToText());
        return ScriptValue();
    });
    AddMethod(QStringLiteral("Sub SC_SetTextItemValue(uid As String, text As String)"), [this](Args a) {
        SC_SetTextItemValue(a[0].ToText(), a[1].ToText());
        return ScriptValue();
    });
}

// Replaces the whole row state at once. A given itemsByUID is used as it is and must index the
// items of this band, or setters would change items elsewhere; without one the index is built from
// the band, and with no band either it is null and every look-up finds nothing.
void ScriptContext::SetRow(const PrintBandRef &band, const DictionaryRef &fields, qint64 counter,
                           const DictionaryRef &itemsByUID)
{
    mBand = band;
    DictFields = fields;
    Counter = counter;
    DictItems = itemsByUID ? itemsByUID : band ? ItemsByUID(*band) : nullptr;
}

// Holds references to the band's own items, not copies, so what a setter changes through the index
// stays changed in the band after the row. Items without a UID are left out, as no script could
// name them.
DictionaryRef ScriptContext::ItemsByUID(const PrintBand &band)
{
    auto items = std::make_shared<Dictionary>();
    for (const PrintItemRef &it : band.Items())
        if (it && !it->UID().isEmpty())
            items->SetValue(it->UID(), it);
    return items;
}

PrintItemRef ScriptContext::item(const QString &uid) const
{
    if (!DictItems || uid.isEmpty())
        return nullptr;
    return DictItems->Value(uid, Variant()).ObjectAs<PrintItem>();
}

// Takes two steps: the UID finds the field item, then its FieldName finds the value in the row. An
// empty Variant comes back when either is missing or the item is not a field.
Variant ScriptContext::fieldValue(const QString &uid) const
{
    auto field = std::dynamic_pointer_cast<PrintField>(item(uid));
    if (!field || !DictFields)
        return Variant();
    return DictFields->Value(field->FieldName, Variant());
}

QString ScriptContext::TextOf(const Variant &value)
{
    switch (value.GetType()) {
    case Variant::Type::Picture:
    case Variant::Type::Object:
        return QString();  // no text form; reading one must not end the script
    default:
        return value.StringValue();
    }
}

qint64 ScriptContext::IntegerOf(const Variant &value)
{
    switch (value.GetType()) {
    case Variant::Type::Boolean:
    case Variant::Type::Int32:
    case Variant::Type::Int64:
    case Variant::Type::Color:
        return value.Int64Value();
    case Variant::Type::String: {
        const QString text = value.StringValue();
        // Whole-number texts beyond 2^53 keep every digit.
        bool ok = false;
        // Read through a double, "9007199254740993" would end in 2. Text such as "12.5" is no
        // whole number and goes through Val instead, with 0 when the result does not convert.
        const qint64 exact = text.trimmed().toLongLong(&ok);
        return ok ? exact : TryToInt64(Val(text)).value_or(0);
    }
    case Variant::Type::Double:
    case Variant::Type::Date:
        return TryToInt64(value.DoubleValue()).value_or(0);
    default:
        return 0;
    }
}

// Pictures and objects count as zero instead of being asked for a number, in line with IntegerOf.
double ScriptContext::DoubleOf(const Variant &value)
{
    switch (value.GetType()) {
    case Variant::Type::Picture:
    case Variant::Type::Object:
        return 0.0;
    default:
        return value.DoubleValue();
    }
}

double ScriptContext::SC_GetFieldDoubleValue(const QString &uid) const
{
    return DoubleOf(fieldValue(uid));
}

qint64 ScriptContext::SC_GetFieldIntegerValue(const QString &uid) const
{
    return IntegerOf(fieldValue(uid));
}

// Returns the field's value in the row as text, the same as SC_GetFieldStringValue.
QString ScriptContext::SC_GetFieldRecordsetName(const QString &uid) const
{
    return SC_GetFieldStringValue(uid);
}

QString ScriptContext::SC_GetFieldStringValue(const QString &uid) const
{
    return TextOf(fieldValue(uid));
}

void ScriptContext::SC_SetPicture(const QString &uid, const QString &imageName)
{
    if (auto image = std::dynamic_pointer_cast<PrintImage>(item(uid)))
        image->Name = imageName;
}

void ScriptContext::SC_SetStyle(const QString &uid, const QString &styleName)
{
    const PrintItemRef target = item(uid);
    // Rectangles and ovals keep the name for the style table only; their look
    // comes from their own line and fill.
    if (auto text = std::dynamic_pointer_cast<PrintText>(target))
        text->ZadaruStyle = styleName;
    else if (auto shape = std::dynamic_pointer_cast<PrintShape>(target))
        shape->ZadaruStyle = styleName;
}

void ScriptContext::SC_SetTextItemValue(const QString &uid, const QString &text)
{
    if (auto textItem = std::dynamic_pointer_cast<PrintText>(item(uid)))
        textItem->Data = text;
}
