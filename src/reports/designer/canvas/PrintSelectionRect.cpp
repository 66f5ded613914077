#include "reports/designer/canvas/PrintSelectionRect.h"

#include "platform/GraphicsSurface.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

void PrintSelectionRect::Draw(GraphicsSurface &g, double scale)
{
    // The surface outlines inside a w x h area from its top-left corner, so a
    // rectangle dragged up or left is drawn from its normalised corner.
    const QRectF r = Normalized();
    g.SetForeColor(QColor(Qt::black));
    g.DrawRect(r.left() * scale, r.top() * scale, r.width() * scale, r.height() * scale);
}

QRectF PrintSelectionRect::Normalized() const
{
    const double left = std::min(Left, Right());
    const double top = std::min(Top(), Bottom());
    return QRectF(left, top, std::fabs(Width), std::fabs(Height));
}

}  // namespace DEZ_PrintKit
