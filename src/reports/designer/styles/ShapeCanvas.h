#pragma once

#include "platform/Color.h"

#include <QWidget>

#include <memory>

class GraphicsSurface;

// The shape the style editor shows: a rounded rectangle whose origin is its
// centre (corner sizes are radii; 0 gives square corners).
struct SampleShape {
    double Width = 0;
    double Height = 0;
    Color FillColor = Color(255, 255, 255, 0);
    Color BorderColor = Color(0, 0, 0, 0);
    // A new shape's border is 1 wide, before anything is set on it.
    double BorderWidth = 1;
    double BorderOpacity = 100;  // percent
    double CornerWidth = 0;
    double CornerHeight = 0;

    // Draws the shape about (x, y). Sizes that do not fit a pen or a picture
    // (negative, NaN, 1e300) are clamped first.
    void Draw(GraphicsSurface &g, double x, double y) const;
};

// Shows oSample centred on white. Writing oSample does not repaint; the
// owner calls update().
class ShapeCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ShapeCanvas(QWidget *parent = nullptr);

    std::shared_ptr<SampleShape> oSample;

protected:
    void paintEvent(QPaintEvent *event) override;
};
