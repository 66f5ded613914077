#pragma once

#include "platform/MenuItem.h"
#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A value chosen from a pop-up menu (fonts, database fields, images,
// constants, aggregates). The menu is shared with whoever built it.
class MenuProperty : public ListItem {
public:
    MenuProperty(const QString &caption, const Variant &value, const MenuItemRef &menu);
    void Draw(GraphicsSurface &g, int y) override;

    MenuItemRef oMenu;
};

}  // namespace DEZ_PropertyListKit
