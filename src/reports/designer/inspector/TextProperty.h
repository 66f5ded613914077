#pragma once

#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A value typed as text (a number shows through "#####"). Drawing cuts the
// value to one line; a value that does not fit turns the row into a text-area
// row for good, which the grid edits in the text-property dialog.
class TextProperty : public ListItem {
public:
    TextProperty(const QString &caption, const Variant &value, bool readOnly);
    void Draw(GraphicsSurface &g, int y) override;

    bool BlankAllowed = true;
    bool IsTextArea = false;
    bool ReadOnly = false;
};

}  // namespace DEZ_PropertyListKit
