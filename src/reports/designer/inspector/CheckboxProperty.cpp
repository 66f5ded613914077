/*
 * Draws a row's value as one of three small check box pictures to the right of its label.
 */
#include "reports/designer/inspector/CheckboxProperty.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "reports/designer/inspector/InspectorPictures.h"

#include <cmath>

namespace DEZ_PropertyListKit {

CheckboxProperty::CheckboxProperty(const QString &caption, const Variant &value)
{
    Caption = caption;
    Value = value;
}

void CheckboxProperty::Draw(GraphicsSurface &g, int y)
{
    DrawLabel(g, y);
    QString picture;
    // A value that cannot be read as a Boolean throws here; catching it gives the row a third
    // picture instead of breaking off the whole paint pass.
    try {
        picture = Value.BooleanValue() ? QStringLiteral("ChkSmallChecked.png") : QStringLiteral("ChkSmall.png");
    } catch (const TypeMismatchException &) {
        picture = QStringLiteral("ChkSmallOther.png");
    }
    g.DrawPicture(InspectorPicture(picture), std::trunc(Divider(g) + 4), y + 1);
}

}  // namespace DEZ_PropertyListKit
