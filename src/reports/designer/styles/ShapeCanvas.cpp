/*
 * Paints a white widget with oSample, if set, centred on it. Draw turns the centre into a top-left
 * corner, fills first and strokes the border over the fill, passing each size through clamped
 * beforehand.
 */
#include "reports/designer/styles/ShapeCanvas.h"

#include "platform/GraphicsSurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Anything beyond this is far outside any control the sample sits in.
constexpr double kLargest = 10000;

double clamped(double v, double low, double high)
{
    // std::clamp relies on comparisons, which are false for NaN, so NaN would pass through it
    // unchanged.
    if (std::isnan(v))
        return low;
    return std::clamp(v, low, high);
}

}  // namespace

void SampleShape::Draw(GraphicsSurface &g, double x, double y) const
{
    const double w = clamped(Width, 0, kLargest);
    const double h = clamped(Height, 0, kLargest);
    const double left = x - w / 2;
    const double top = y - h / 2;
    const double rx = clamped(CornerWidth, 0, kLargest);
    const double ry = clamped(CornerHeight, 0, kLargest);
    g.SetForeColor(FillColor.ToQColor());
    g.FillRoundRect(left, top, w, h, rx, ry);
    // Rounded to whole pixels: 0.4 gives 0 and no border, 0.5 gives 1.
    const int pen = int(std::lround(clamped(BorderWidth, 0, kLargest)));
    if (pen <= 0)
        return;
    QColor border = BorderColor.ToQColor();
    // The opacity scales the colour's own alpha: alpha 0.5 at 50 percent gives 0.25.
    border.setAlphaF(float(border.alphaF() * clamped(BorderOpacity, 0, 100) / 100.0));
    g.SetForeColor(border);
    g.SetPenSize(pen);
    g.DrawRoundRect(left, top, w, h, rx, ry);
}

ShapeCanvas::ShapeCanvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ShapeCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsSurface g(&painter, width(), height());
    g.SetForeColor(Qt::white);
    g.FillRect(0, 0, g.Width(), g.Height());
    if (oSample)
        oSample->Draw(g, width() / 2.0, height() / 2.0);
}
