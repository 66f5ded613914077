#pragma once

#include "reports/definition/items/PrintItem.h"

namespace DEZ_PrintKit {

// The rubber band of a rectangle selection. Unlike other items its Left and
// Top are the press point in page coordinates (it belongs to no band), and
// Width and Height are the distance the pointer travelled since the press,
// negative while it is left of or above that point.
class PrintSelectionRect : public PrintItem {
public:
    explicit PrintSelectionRect(DesignCanvas *canvas = nullptr) : PrintItem(canvas) {}

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintSelectionRect"); }
    // A black outline from the press point to the pointer, no fill.
    void Draw(GraphicsSurface &g, double scale) override;
    // The same rectangle with its edges in order (width and height not negative).
    QRectF Normalized() const;
};

}  // namespace DEZ_PrintKit
