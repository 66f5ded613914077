#pragma once

#include <QtGlobal>

namespace QMR_Zadaru {

// The output transform of one walk: model points to output units. A new View
// is all zeros; its creator sets the fields. Results are not rounded: each
// renderer rounds as its output needs. With Scale 0 the reverse conversions
// give infinity or NaN, as IEEE division does; nothing is raised.
class View {
public:
    double Scale = 0;
    qint64 ViewHeight = 0;
    qint64 ViewLeft = 0;
    qint64 ViewTop = 0;
    qint64 ViewWidth = 0;

    double ViewHFromHeight(double h) const { return h * Scale; }
    double ViewWFromWidth(double w) const { return w * Scale; }
    double ViewXFromX(double x) const { return double(ViewLeft) + x * Scale; }
    double ViewYFromY(double y) const { return double(ViewTop) + y * Scale; }
    double XFromViewX(double v) const { return (v - double(ViewLeft)) / Scale; }
    double YFromViewY(double v) const { return (v - double(ViewTop)) / Scale; }
};

}  // namespace QMR_Zadaru
