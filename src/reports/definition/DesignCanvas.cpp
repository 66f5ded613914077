#include "reports/definition/DesignCanvas.h"

#include "platform/GraphicsSurface.h"
#include "platform/Text.h"
#include "reports/definition/bands/PrintBand.h"

#include <cmath>

namespace DEZ_PrintKit {

DesignCanvas::~DesignCanvas() = default;

bool DesignCanvas::IsUniqueName(const PrintItem *item, const QString &name) const
{
    if (name.isEmpty())
        return true;
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        for (const PrintItemRef &other : band->Items()) {
            // Letter case folds one unit to one unit, so texts of other
            // lengths never match; loading asks this once per item.
            if (other && other.get() != item && other->UID().size() == name.size() && TextEquals(other->UID(), name))
                return false;
        }
    }
    return true;
}

QString DesignCanvas::GetUniqueName(const PrintItem *item, const QString &name) const
{
    QString stem = name;
    while (stem.size() > 1 && stem.back().isDigit())
        stem.chop(1);
    for (qint64 n = 1;; ++n) {
        const QString candidate = stem + QString::number(n);
        if (IsUniqueName(item, candidate))
            return candidate;
    }
}

void DesignCanvas::AdjustBands()
{
    PrintBand::SortBandsByTop(Bands);
    double runningTop = std::trunc(dTopMargin);
    qint64 index = 0;
    for (const PrintBandRef &band : Bands) {
        if (!band || !IsShown(*band))
            continue;
        band->SetTop(runningTop);
        band->Index = index++;
        runningTop = std::trunc(runningTop + band->Height);
    }
}

void DesignCanvas::Draw(GraphicsSurface &g)
{
    g.SetForeColor(QColor(Qt::white));
    g.FillRect(0, 0, g.Width(), g.Height());
    AdjustBands();
    std::vector<PrintBandRef> shown;
    for (const PrintBandRef &band : Bands) {
        if (band && IsShown(*band))
            shown.push_back(band);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->Index = qint64(i);
        shown[i]->DrawPass1(g, QualityScale, i > 0);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->DrawPass2(g, QualityScale, i > 0);
}

}  // namespace DEZ_PrintKit
