#pragma once

#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A Boolean shown as a small check box; a click toggles it.
class CheckboxProperty : public ListItem {
public:
    CheckboxProperty(const QString &caption, const Variant &value);
    void Draw(GraphicsSurface &g, int y) override;
};

}  // namespace DEZ_PropertyListKit
