/*
 * Supplies the oval's constructors, its "type" key and its drawing call, and leaves the box,
 * outline, style and remaining JSON keys to PrintShape.
 */
#include "reports/definition/items/PrintOval.h"

#include "platform/RuntimeException.h"

namespace DEZ_PrintKit {

PrintOval::PrintOval(DesignCanvas *canvas) : PrintShape(canvas) {}

PrintOval::PrintOval(double left, double top, double width, double height, DesignCanvas *canvas)
    : PrintShape(left, top, width, height, canvas)
{
    FillColor = Color(255, 255, 255, 255);
}

PrintOval::PrintOval(const JSONItemRef &json, DesignCanvas *canvas) : PrintShape(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read an oval from"));
    // An oval has no corner keys, so the hook that PrintShape calls for them does nothing;
    // SerializeJSON passes an equally empty one.
    readJSON(*json, [](const JSONItem &) {});
}

PrintItemRef PrintOval::NewOfSameKind(DesignCanvas *canvas) const { return std::make_shared<PrintOval>(canvas); }

JSONItemRef PrintOval::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("type"), QStringLiteral("oval"));
    writeJSON(*json, [](JSONItem &) {});
    return json;
}

void PrintOval::Draw(GraphicsSurface &g, double scale)
{
    // The two zeros are corner radii, which drawShape does not use when its oval flag is true.
    drawShape(g, scale, true, 0, 0);
    PrintItem::Draw(g, scale);
}

}  // namespace DEZ_PrintKit
