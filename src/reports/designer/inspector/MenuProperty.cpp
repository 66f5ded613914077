/*
 * Draws a menu row as label, value text 4 pixels right of the divider, and a drop-down mark only
 * when a menu exists and has entries.
 */
#include "reports/designer/inspector/MenuProperty.h"

#include "platform/GraphicsSurface.h"

namespace DEZ_PropertyListKit {

MenuProperty::MenuProperty(const QString &caption, const Variant &value, const MenuItemRef &menu) : oMenu(menu)
{
    Caption = caption;
    Value = value;
}

void MenuProperty::Draw(GraphicsSurface &g, int y)
{
    DrawLabel(g, y);
    g.DrawString(Value.StringValue(), Divider(g) + 4, Baseline(g, y));
    if (oMenu && oMenu->Count() > 0)
        DrawTriangle(g, y);
}

}  // namespace DEZ_PropertyListKit
