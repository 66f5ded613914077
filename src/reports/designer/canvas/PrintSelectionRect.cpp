#include "reports/designer/canvas/PrintSelectionRect.h"

#include "platform/GraphicsSurface.h"

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

PrintSelectionRect::PrintSelectionRect(DesignCanvas *canvas) : PrintItem(canvas)
{
    Width = 0;
    Height = 0;
}

void PrintSelectionRect::Draw(GraphicsSurface &g, double scale)
{
    // A frame with a negative size is drawn from its other corner.
    const double left = std::min(Left, Left + Width) * scale;
    const double top = std::min(Top(), Top() + Height) * scale;
    g.SetForeColor(QColor(Qt::black));
    g.DrawRect(left, top, std::abs(Width) * scale, std::abs(Height) * scale);
}

}  // namespace DEZ_PrintKit
