/*
 * Draws a row's colour as a filled swatch beside its label.
 */
#include "reports/designer/inspector/ColorProperty.h"

#include "platform/GraphicsSurface.h"

namespace DEZ_PropertyListKit {

ColorProperty::ColorProperty(const QString &caption, const Variant &value)
{
    Caption = caption;
    Value = value;
}

void ColorProperty::Draw(GraphicsSurface &g, int y)
{
    DrawLabel(g, y);
    g.SetForeColor(Value.ColorValue());
    g.FillRect(Divider(g) + 4, y, g.Width() / 2.0 - 8, 12);
    // The surface keeps its colour between rows, so without this the next texts could appear in
    // the swatch's colour.
    g.SetForeColor(QColor(0, 0, 0));
}

}  // namespace DEZ_PropertyListKit
