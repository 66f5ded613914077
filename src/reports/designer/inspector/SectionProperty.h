#pragma once

#include "reports/designer/inspector/ListItem.h"

namespace DEZ_PropertyListKit {

// A group title on a tinted band; it edits nothing. It leaves bold on and the
// fore colour black for the rows below it.
class SectionProperty : public ListItem {
public:
    explicit SectionProperty(const QString &caption);
    void Draw(GraphicsSurface &g, int y) override;
};

}  // namespace DEZ_PropertyListKit
