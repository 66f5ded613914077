#pragma once

#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A colour shown as a swatch and picked with the colour picker.
class ColorProperty : public ListItem {
public:
    ColorProperty(const QString &caption, const Variant &value);
    void Draw(GraphicsSurface &g, int y) override;
};

}  // namespace DEZ_PropertyListKit
