/*
 * Carries the state and steps common to box-shaped items with an outline. A derived class calls
 * readJSON from its constructor and writeJSON from its serializer, passing a function that handles
 * its corner keys, and calls drawShape to paint. A style supplies the starting look, and the
 * item's own JSON values then replace parts of it. Property names not known here go on to
 * PrintItem.
 */
#include "reports/definition/items/PrintShape.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/ItemJSON.h"

namespace DEZ_PrintKit {

PrintShape::PrintShape(double left, double top, double width, double height, DesignCanvas *canvas)
    : PrintItem(canvas)
{
    Left = left;
    SetTop(top);
    Width = width;
    Height = height;
}

void PrintShape::ApplyStyle(const PrintStyle &style)
{
    LineColor = style.LineColor;
    LineWidth = style.LineWidth;
    FillColor = style.FillColor;
    ZadaruStyle = style.Name;
}

// The comparison of class names is stricter than the cast: an oval and a rectangle are both
// PrintShape, yet neither can be copied into the other. Overrides may rely on this and cast
// without a test. FillColor belongs to the base and is not assigned here.
void PrintShape::Clone(const PrintItem &other)
{
    PrintItem::Clone(other);
    const auto *shape = dynamic_cast<const PrintShape *>(&other);
    if (!shape || shape->ClassName() != ClassName())
        throw IllegalCastException(QStringLiteral("%1 cannot be copied into %2").arg(other.ClassName(), ClassName()));
    ZadaruStyle = shape->ZadaruStyle;
    LineColor = shape->LineColor;
    LineWidth = shape->LineWidth;
}

void PrintShape::readJSON(const JSONItem &json, const std::function<void(const JSONItem &)> &readCorners)
{
    Locked = ItemJSON::ReadBoolean(json, QStringLiteral("Locked"), false);
    Visible = ItemJSON::ReadBoolean(json, QStringLiteral("visible"), true);
    SetUID(ItemJSON::ReadString(json, QStringLiteral("uid")));
    const QString style = ItemJSON::ReadString(json, QStringLiteral("style"), QStringLiteral("DefaultStyle"));
    // Must come before the reads below, since it sets the same width and colours and, in a
    // rectangle, the corners. When a key is absent, the fixed fallback given below applies, not
    // the style's value. ZadaruStyle takes the Name of the style that the lookup returned.
    ApplyStyle(*ItemJSON::StyleOrDefault(style));
    ItemJSON::ReadBox(json, *this);
    readCorners(json);
    LineWidth = ItemJSON::ReadDouble(json, QStringLiteral("LineWidth"), 1);
    FillColor = ItemJSON::ReadColor(json, QStringLiteral("FillColor"), Color(255, 255, 255, 0));
    LineColor = ItemJSON::ReadColor(json, QStringLiteral("LineColor"), Color(0, 0, 0, 0));
}

void PrintShape::writeJSON(JSONItem &json, const std::function<void(JSONItem &)> &writeCorners) const
{
    json.SetValue(QStringLiteral("Locked"), Locked);
    json.SetValue(QStringLiteral("visible"), Visible);
    json.SetValue(QStringLiteral("uid"), UID());
    // The position of this call fixes where the corner keys stand among the others; the caller has
    // already set "type".
    writeCorners(json);
    ItemJSON::WritePosition(json, Left, Top(), Width, Height);
    json.SetValue(QStringLiteral("style"), ZadaruStyle);
    json.SetValue(QStringLiteral("LineWidth"), LineWidth);
    json.SetValue(QStringLiteral("FillColor"), FillColor.ToCText());
    json.SetValue(QStringLiteral("LineColor"), LineColor.ToCText());
}

void PrintShape::drawShape(GraphicsSurface &g, double scale, bool oval, double cornerWidth, double cornerHeight)
{
    // Only the box follows the scale: at scale 2, Left 10 and Width 40 become 20 and 80, while a
    // corner radius of 6 stays 6.
    const double x = Left * scale;
    const double y = Top() * scale;
    const double w = Width * scale;
    const double h = Height * scale;
    // Corner sizes are radii and, like the pen, do not follow the zoom.
    g.SetForeColor(FillColor.ToQColor());
    if (oval)
        g.FillOval(x, y, w, h);
    else
        g.FillRoundRect(x, y, w, h, cornerWidth, cornerHeight);
    // A width of 0 or less means no outline, only the fill. The outline is painted second so that
    // the fill does not cover its inner half.
    if (LineWidth > 0) {
        g.SetPenSize(PenSize(LineWidth));
        g.SetForeColor(LineColor.ToQColor());
        if (oval)
            g.DrawOval(x, y, w, h);
        else
            g.DrawRoundRect(x, y, w, h, cornerWidth, cornerHeight);
        // Puts the pen back to 1, so that the base's drawing, which follows in the callers, does
        // not inherit the outline's width.
        g.SetPenSize(1);
    }
}

QStringList PrintShape::PropertyNames() const
{
    return PrintItem::PropertyNames()
           << QStringLiteral("LineColor") << QStringLiteral("LineWidth") << QStringLiteral("ZadaruStyle");
}

Variant PrintShape::GetProperty(const QString &name) const
{
    if (TextEquals(name, QStringLiteral("LineColor")))
        return LineColor;
    if (TextEquals(name, QStringLiteral("LineWidth")))
        return LineWidth;
    if (TextEquals(name, QStringLiteral("ZadaruStyle")))
        return ZadaruStyle;
    return PrintItem::GetProperty(name);
}

// Assigning ZadaruStyle here stores a name and leaves the look unchanged. A name added here also
// belongs in GetProperty and PropertyNames, which keep the same list.
bool PrintShape::SetProperty(const QString &name, const Variant &value)
{
    if (TextEquals(name, QStringLiteral("LineColor")))
        LineColor = value.ColorValue();
    else if (TextEquals(name, QStringLiteral("LineWidth")))
        LineWidth = value.DoubleValue();
    else if (TextEquals(name, QStringLiteral("ZadaruStyle")))
        ZadaruStyle = value.StringValue();
    else
        return PrintItem::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
