#pragma once

#include "platform/Dictionary.h"
#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A code chosen by name from a fixed set: the dictionary maps the code written
// to the objects to the name shown. After an edit the row holds the name; the
// objects keep the code.
class EnumProperty : public ListItem {
public:
    EnumProperty(const QString &caption, const Variant &value, const DictionaryRef &items);
    void Draw(GraphicsSurface &g, int y) override;

    DictionaryRef ItemsDict;
};

}  // namespace DEZ_PropertyListKit
