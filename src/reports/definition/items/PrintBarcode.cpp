/*
 * Holds a barcode's format number and text as a report item, and moves them between JSON, copies
 * and named properties. Common traits such as the box, uid and visibility live in the base item,
 * to which copying, drawing and unknown properties are passed on. Drawing paints a grey box and
 * does not encode the text into bars.
 */
#include "reports/definition/items/PrintBarcode.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/items/ItemJSON.h"

namespace DEZ_PrintKit {

PrintBarcode::PrintBarcode(DesignCanvas *canvas) : PrintItem(canvas) {}

// Keys are spelled as SerializeJSON writes them, including the mixed case of "Locked" and
// "visible"; a change on one side must be made on the other. The "type" key is not checked here. A
// value of the wrong form throws with its key named.
PrintBarcode::PrintBarcode(const JSONItemRef &json, DesignCanvas *canvas) : PrintItem(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read a barcode from"));
    const JSONItem &j = *json;
    BarcodeFormat = ItemJSON::ReadInt64(j, QStringLiteral("BarcodeFormat"), 8);
    BarcodeText = ItemJSON::ReadString(j, QStringLiteral("BarcodeText"));
    Locked = ItemJSON::ReadBoolean(j, QStringLiteral("Locked"), false);
    Visible = ItemJSON::ReadBoolean(j, QStringLiteral("visible"), true);
    SetUID(ItemJSON::ReadString(j, QStringLiteral("uid")));
    ItemJSON::ReadBox(j, *this);
}

void PrintBarcode::Clone(const PrintItem &other)
{
    PrintItem::Clone(other);
    // The pointer form of the cast yields null for another kind of item, so the failure can be
    // reported with that item's class name.
    const auto *barcode = dynamic_cast<const PrintBarcode *>(&other);
    if (!barcode)
        throw IllegalCastException(QStringLiteral("%1 cannot be copied into a barcode").arg(other.ClassName()));
    BarcodeFormat = barcode->BarcodeFormat;
    BarcodeText = barcode->BarcodeText;
}

// Gives a blank barcode; this item's values reach it only through Clone.
PrintItemRef PrintBarcode::NewOfSameKind(DesignCanvas *canvas) const
{
    return std::make_shared<PrintBarcode>(canvas);
}

JSONItemRef PrintBarcode::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("BarcodeFormat"), BarcodeFormat);
    json->SetValue(QStringLiteral("BarcodeText"), BarcodeText);
    json->SetValue(QStringLiteral("type"), QStringLiteral("barcode"));
    json->SetValue(QStringLiteral("Locked"), Locked);
    json->SetValue(QStringLiteral("visible"), Visible);
    json->SetValue(QStringLiteral("uid"), UID());
    ItemJSON::WritePosition(*json, Left, Top(), Width, Height);
    return json;
}

// Every coordinate is multiplied by `scale`: at 1.5, a left edge of 10 and a width of 100 become
// 15 and 150. The base draws last, so whatever it paints lies over the grey.
void PrintBarcode::Draw(GraphicsSurface &g, double scale)
{
    g.SetForeColor(Color(153, 153, 153).ToQColor());
    g.FillRect(Left * scale, Top() * scale, Width * scale, Height * scale);
    PrintItem::Draw(g, scale);
}

// A property added here also needs a branch in GetProperty and SetProperty, or its name falls
// through to the base.
QStringList PrintBarcode::PropertyNames() const
{
    return PrintItem::PropertyNames() << QStringLiteral("BarcodeFormat") << QStringLiteral("BarcodeText");
}

Variant PrintBarcode::GetProperty(const QString &name) const
{
    if (TextEquals(name, QStringLiteral("BarcodeFormat")))
        return BarcodeFormat;
    if (TextEquals(name, QStringLiteral("BarcodeText")))
        return BarcodeText;
    return PrintItem::GetProperty(name);
}

// True means the name was handled here; for other names the base decides the result.
bool PrintBarcode::SetProperty(const QString &name, const Variant &value)
{
    if (TextEquals(name, QStringLiteral("BarcodeFormat")))
        BarcodeFormat = value.Int64Value();
    else if (TextEquals(name, QStringLiteral("BarcodeText")))
        BarcodeText = value.StringValue();
    else
        return PrintItem::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
