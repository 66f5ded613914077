/*
 * Draws a row whose stored code appears as its dictionary name, followed by the drop-down mark.
 */
#include "reports/designer/inspector/EnumProperty.h"

#include "platform/GraphicsSurface.h"

namespace DEZ_PropertyListKit {

EnumProperty::EnumProperty(const QString &caption, const Variant &value, const DictionaryRef &items) : ItemsDict(items)
{
    Caption = caption;
    Value = value;
}

void EnumProperty::Draw(GraphicsSurface &g, int y)
{
    DrawLabel(g, y);
    // After an edit Value already holds the name, so its own text serves as the fallback.
    const Variant shown = ItemsDict ? ItemsDict->Lookup(Value, Value.StringValue()) : Variant(Value.StringValue());
    g.DrawString(shown.StringValue(), Divider(g) + 4, Baseline(g, y));
    DrawTriangle(g, y);
}

}  // namespace DEZ_PropertyListKit
