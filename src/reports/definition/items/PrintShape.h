#pragma once

#include "reports/definition/items/PrintItem.h"

namespace DEZ_PrintKit {

class PrintStyle;

// What the oval and the rectangle share: an outline of a colour and width, the
// base's fill, and the name of the style last taken over.
class PrintShape : public PrintItem {
public:
    using PrintItem::PrintItem;
    // The geometry constructors' box.
    PrintShape(double left, double top, double width, double height, DesignCanvas *canvas);

    // Takes over the style's line, fill (and, for the rectangle, corner)
    // values and its name; its type is not looked at.
    virtual void ApplyStyle(const PrintStyle &style);
    void Clone(const PrintItem &other) override;

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    Color LineColor{0, 0, 0, 0};
    double LineWidth = 1.0;
    QString ZadaruStyle;

protected:
    // The JSON constructor's steps from "Locked" to "LineColor", the corner
    // keys read in their place by `readCorners`.
    void readJSON(const JSONItem &json, const std::function<void(const JSONItem &)> &readCorners);
    // The keys after "uid" in writing order, with the corner keys in their
    // place.
    void writeJSON(JSONItem &json, const std::function<void(JSONItem &)> &writeCorners) const;
    // Fills, then outlines, the item box.
    void drawShape(GraphicsSurface &g, double scale, bool oval, double cornerWidth, double cornerHeight);
};

}  // namespace DEZ_PrintKit
