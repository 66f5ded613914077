#pragma once

#include "reports/definition/items/PrintItem.h"

namespace DEZ_PrintKit {

class PrintStyle;

// A straight line from (Left, Top) to (X2, Y2). The stored Width and Height
// stay the item rectangle's, which the generic tests see; read by name, Width
// and Height are the line's extent.
class PrintLine : public PrintItem {
public:
    explicit PrintLine(DesignCanvas *canvas = nullptr);
    PrintLine(double x1, double y1, double x2, double y2, DesignCanvas *canvas);
    PrintLine(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintLine"); }
    void ApplyStyle(const PrintStyle &style);
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;
    void Draw(GraphicsSurface &g, double scale) override;

    bool InItem(int x, int y) const;
    // "LineLeft" near the first end, "LineRight" near the second, else "".
    QString OnItemSizingHandle(int x, int y) const override;
    // Moves both ends by one amount, so the line keeps its shape.
    void Move(const QString &direction, qint64 delta, qint64 limit) override;

    double ExtentWidth() const;
    double ExtentHeight() const;

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    Color LineColor{0, 0, 0, 0};
    double LineWidth = 1.0;
    QString ZadaruStyle;
    double X2 = 0;
    double Y2 = 0;
};

}  // namespace DEZ_PrintKit
