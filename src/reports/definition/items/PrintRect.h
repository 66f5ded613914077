#pragma once

#include "reports/definition/items/PrintShape.h"

namespace DEZ_PrintKit {

// A rectangle filling its item box, outlined, its corners rounded by
// CornerWidth and CornerHeight (radii; 0 gives square corners).
class PrintRect : public PrintShape {
public:
    explicit PrintRect(DesignCanvas *canvas = nullptr);
    PrintRect(double left, double top, double width, double height, DesignCanvas *canvas);
    PrintRect(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintRect"); }
    void ApplyStyle(const PrintStyle &style) override;
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;
    void Draw(GraphicsSurface &g, double scale) override;

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    double CornerHeight = 0;
    double CornerWidth = 0;
};

}  // namespace DEZ_PrintKit
