/*
 * Keeps a text item's key in step across its forms: read from JSON, written back, copied, reached
 * by property name and painted as wrapped text. Font, style and further properties come from
 * PrintText, while the JSON form is built here in full. Painting ends in PrintItem::Draw, which
 * adds the selection marks or the boundary frame over the text.
 */
#include "reports/definition/items/PrintConstant.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/items/GetWrapLines.h"
#include "reports/definition/items/ItemJSON.h"

namespace DEZ_PrintKit {

PrintConstant::PrintConstant(DesignCanvas *canvas) : PrintText(canvas) {}

// Starts from the plain canvas constructor and reads each key itself, so a property added to the
// class has to be read here and written in SerializeJSON as well.
PrintConstant::PrintConstant(const JSONItemRef &json, DesignCanvas *canvas) : PrintText(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read a constant from"));
    const JSONItem &j = *json;
    ConstantKey = ItemJSON::ReadString(j, QStringLiteral("constant"));
    Locked = ItemJSON::ReadBoolean(j, QStringLiteral("Locked"), false);
    Visible = ItemJSON::ReadBoolean(j, QStringLiteral("visible"), true);
    CanGrow = ItemJSON::ReadBoolean(j, QStringLiteral("canGrow"), false);
    SetUID(ItemJSON::ReadString(j, QStringLiteral("uid")));
    ApplyStyle(*ItemJSON::StyleOrDefault(ItemJSON::ReadString(j, QStringLiteral("style"), QStringLiteral("DefaultStyle"))));
    ItemJSON::ReadBox(j, *this);
}

void PrintConstant::Clone(const PrintItem &other)
{
    PrintText::Clone(other);
    const auto *constant = dynamic_cast<const PrintConstant *>(&other);
    if (!constant)
        throw IllegalCastException(QStringLiteral("%1 cannot be copied into a constant").arg(other.ClassName()));
    ConstantKey = constant->ConstantKey;
}

PrintItemRef PrintConstant::NewOfSameKind(DesignCanvas *canvas) const
{
    // The NoStyle constructor is private, so std::make_shared could not call it; the pointer is
    // built with new inside the class instead.
    return std::shared_ptr<PrintConstant>(new PrintConstant(canvas, NoStyle{}));
}

JSONItemRef PrintConstant::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("type"), QStringLiteral("constant"));
    json->SetValue(QStringLiteral("uid"), UID());
    json->SetValue(QStringLiteral("constant"), ConstantKey);
    json->SetValue(QStringLiteral("Locked"), Locked);
    json->SetValue(QStringLiteral("visible"), Visible);
    json->SetValue(QStringLiteral("canGrow"), CanGrow);
    json->SetValue(QStringLiteral("style"), ZadaruStyle);
    ItemJSON::WritePosition(*json, Left, Top(), Width, Height);
    return json;
}

void PrintConstant::Draw(GraphicsSurface &g, double scale)
{
    if (ConstantKey.isEmpty())
        return;
    const int visibleWidth = VisibleWidth(g, Left);
    g.PushClip(Left, Top(), Width, Height);
    try {
        SetUpFont(g, double(TextSize) * scale);
        g.SetForeColor(ForeColor.ToQColor());
        QStringList lines = GetWrapLines(g, ConstantKey, DrawnLength(Width * scale, "The width"));
        // When wrapping leaves the first line empty, the whole key takes its place, so the item
        // still shows its key. Any further lines stay as they were.
        if (!lines.isEmpty() && lines.first().isEmpty())
            lines.first() = ConstantKey;
        // A hidden constant is still marked in the designer, by hatching in place of its text.
        if (Visible)
            drawLines(g, lines, scale, true);
        else
            hatch(g, g.Width(), g.Height(), visibleWidth, 10);
    } catch (...) {
        // DrawnLength can throw, and so can the calls around it. The clip has to come off before
        // the exception goes on, or whatever is painted next on this surface would stay cut to
        // this item's box.
        g.PopClip();
        throw;
    }
    g.PopClip();
    // Data is empty: the text drawing adds only the frame.
    PrintItem::Draw(g, scale);
}

QStringList PrintConstant::PropertyNames() const { return PrintText::PropertyNames() << QStringLiteral("ConstantKey"); }

Variant PrintConstant::GetProperty(const QString &name) const
{
    if (TextEquals(name, QStringLiteral("ConstantKey")))
        return ConstantKey;
    return PrintText::GetProperty(name);
}

bool PrintConstant::SetProperty(const QString &name, const Variant &value)
{
    if (TextEquals(name, QStringLiteral("ConstantKey"))) {
        ConstantKey = value.StringValue();
        return true;
    }
    return PrintText::SetProperty(name, value);
}

}  // namespace DEZ_PrintKit
