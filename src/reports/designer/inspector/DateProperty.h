#pragma once

#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A date-format code, picked from the grid's date-format menu. It draws its
// value as a text row does, never with the "..." button and always with the
// drop-down mark; it takes an empty value. Its flags are kept for the
// templates' sake; nothing reads them.
class DateProperty : public ListItem {
public:
    DateProperty(const QString &caption, const Variant &value, bool readOnly);
    void Draw(GraphicsSurface &g, int y) override;

    bool BlankAllowed = true;
    bool IsTextArea = false;
    bool ReadOnly = false;
};

}  // namespace DEZ_PropertyListKit
