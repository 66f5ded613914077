#pragma once

#include "reports/definition/items/PrintItem.h"

namespace DEZ_PrintKit {

// The rubber band of a rectangle selection: an item without a band whose
// geometry is in page coordinates. Width and height are negative when the
// pointer went left of or above the press point.
class PrintSelectionRect : public PrintItem {
public:
    explicit PrintSelectionRect(DesignCanvas *canvas = nullptr);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintSelectionRect"); }
    void Draw(GraphicsSurface &g, double scale) override;
};

}  // namespace DEZ_PrintKit
