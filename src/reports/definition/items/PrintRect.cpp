/*
 * Adds two corner radii to what PrintShape already does for a filled and outlined box. Reading,
 * writing, styling, copying and property access each handle the corners here and hand the rest to
 * PrintShape. For JSON the order is reversed: PrintShape runs the sequence and calls back into a
 * lambda at the point where the corner keys belong.
 */
#include "reports/definition/items/PrintRect.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/ItemJSON.h"

namespace DEZ_PrintKit {

PrintRect::PrintRect(DesignCanvas *canvas) : PrintShape(canvas) {}

PrintRect::PrintRect(double left, double top, double width, double height, DesignCanvas *canvas)
    : PrintShape(left, top, width, height, canvas)
{
    LineColor = Color(0, 0, 0, 0);
    // The fourth number is transparency, so 0 makes this white opaque, while the oval's geometry
    // constructor uses 255 for an invisible fill.
    FillColor = Color(255, 255, 255, 0);
}

PrintRect::PrintRect(const JSONItemRef &json, DesignCanvas *canvas) : PrintShape(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read a rectangle from"));
    // This runs in the constructor body, when the object is already a PrintRect, so the virtual
    // ApplyStyle inside readJSON reaches the override below. The corner keys are read after it and
    // replace the style's radii; their fallback is 0, not the style's value.
    readJSON(*json, [this](const JSONItem &j) {
        CornerWidth = ItemJSON::ReadDouble(j, QStringLiteral("cornerwidth"), 0);
        CornerHeight = ItemJSON::ReadDouble(j, QStringLiteral("cornerheight"), 0);
    });
}

void PrintRect::ApplyStyle(const PrintStyle &style)
{
    CornerWidth = style.CornerWidth;
    CornerHeight = style.CornerHeight;
    PrintShape::ApplyStyle(style);
}

void PrintRect::Clone(const PrintItem &other)
{
    PrintShape::Clone(other);
    // The static_cast relies on the call above, which throws unless both items report the same
    // ClassName. Keep that call first.
    const auto &rect = static_cast<const PrintRect &>(other);
    CornerWidth = rect.CornerWidth;
    CornerHeight = rect.CornerHeight;
}

PrintItemRef PrintRect::NewOfSameKind(DesignCanvas *canvas) const { return std::make_shared<PrintRect>(canvas); }

JSONItemRef PrintRect::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("type"), QStringLiteral("rect"));
    writeJSON(*json, [this](JSONItem &j) {
        j.SetValue(QStringLiteral("cornerwidth"), CornerWidth);
        j.SetValue(QStringLiteral("cornerheight"), CornerHeight);
    });
    return json;
}

void PrintRect::Draw(GraphicsSurface &g, double scale)
{
    drawShape(g, scale, false, CornerWidth, CornerHeight);
    PrintItem::Draw(g, scale);
}

QStringList PrintRect::PropertyNames() const
{
    QStringList names = PrintShape::PropertyNames();
    // Both names go in at the same index, directly after the base's names, so the second insertion
    // pushes the first one back. The order becomes CornerHeight, CornerWidth, then LineColor and
    // the other names from PrintShape.
    names.insert(PrintItem::PropertyNames().size(), QStringLiteral("CornerWidth"));
    names.insert(PrintItem::PropertyNames().size(), QStringLiteral("CornerHeight"));
    return names;
}

Variant PrintRect::GetProperty(const QString &name) const
{
    if (TextEquals(name, QStringLiteral("CornerHeight")))
        return CornerHeight;
    if (TextEquals(name, QStringLiteral("CornerWidth")))
        return CornerWidth;
    return PrintShape::GetProperty(name);
}

bool PrintRect::SetProperty(const QString &name, const Variant &value)
{
    if (TextEquals(name, QStringLiteral("CornerHeight")))
        CornerHeight = value.DoubleValue();
    else if (TextEquals(name, QStringLiteral("CornerWidth")))
        CornerWidth = value.DoubleValue();
    else
        return PrintShape::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
