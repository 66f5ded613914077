/*
 * Draws a date-format row: label, value cut to fit, then the drop-down mark, last because its
 * white patch must cover any text beneath.
 */
#include "reports/designer/inspector/DateProperty.h"

#include "platform/GraphicsSurface.h"

namespace DEZ_PropertyListKit {

DateProperty::DateProperty(const QString &caption, const Variant &value, bool readOnly)
{
    Caption = caption;
    Value = value;
    ReadOnly = readOnly;
}

void DateProperty::Draw(GraphicsSurface &g, int y)
{
    DrawLabel(g, y);
    bool cut = false;
    DrawCutValue(g, y, cut);
    if (cut)
        IsTextArea = true;
    DrawTriangle(g, y);
}

}  // namespace DEZ_PropertyListKit
