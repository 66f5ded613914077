#pragma once

#include "reports/definition/items/PrintItem.h"

#include <QString>

#include <vector>

class GraphicsSurface;

namespace DEZ_PrintKit {

// What items and bands need of the report design canvas: its band list, the
// page geometry, the display switches, the UID look-ups and the painting of
// the page. The canvas widget of the designer derives from it; the model code
// never sees a widget.
class DesignCanvas {
public:
    DesignCanvas() = default;
    virtual ~DesignCanvas();
    DesignCanvas(const DesignCanvas &) = delete;
    DesignCanvas &operator=(const DesignCanvas &) = delete;

    // The canvas's bands, in its list order.
    std::vector<PrintBandRef> Bands;

    bool ShowBoundaries = true;
    bool ShowInvisibleItems = true;
    double QualityScale = 1.0;

    double dPageWidth = 612.0;
    double dPageHeight = 792.0;
    double dLeftMargin = 36.0;
    double dRightMargin = 36.0;
    double dTopMargin = 36.0;
    double dBottomMargin = 36.0;

    // False when some item other than `item`, in any band, has the non-empty
    // UID `name` (letter case ignored); the empty name is always unique.
    virtual bool IsUniqueName(const PrintItem *item, const QString &name) const;
    // `name` without its trailing digits (one character at least stays),
    // followed by the lowest number from 1 that IsUniqueName accepts.
    virtual QString GetUniqueName(const PrintItem *item, const QString &name) const;

    virtual double GetWidth() const { return dPageWidth; }

    // Sorts the bands by Top and stacks the shown ones from the top margin
    // down, numbering them from 0.
    void AdjustBands();
    // The page: white, then every shown band's first pass, then every shown
    // band's second pass.
    virtual void Draw(GraphicsSurface &g);

    bool IsShown(const PrintItem &item) const { return item.Visible || ShowInvisibleItems; }
};

}  // namespace DEZ_PrintKit
