#pragma once

#include "reports/definition/items/PrintShape.h"

namespace DEZ_PrintKit {

// An oval filling its item box, outlined.
class PrintOval : public PrintShape {
public:
    explicit PrintOval(DesignCanvas *canvas = nullptr);
    // The geometry constructor: the fill is fully transparent white, so only
    // the outline shows.
    PrintOval(double left, double top, double width, double height, DesignCanvas *canvas);
    PrintOval(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintOval"); }
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;
    void Draw(GraphicsSurface &g, double scale) override;
};

}  // namespace DEZ_PrintKit
