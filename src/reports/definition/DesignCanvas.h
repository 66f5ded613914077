#pragma once

#include "reports/definition/items/PrintItem.h"

#include <QMultiHash>
#include <QString>

#include <memory>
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

    // While a batch is open, the UID look-ups read an index of every item's
    // UID instead of scanning every item of every band per look-up (loading
    // n items was n^2 comparisons). The index outlives the batch; opening
    // one checks it against the bands in one pass (item and UID, in order)
    // and adds items appended since, or rebuilds it when anything else
    // changed. Whoever opens a batch puts no item into the bands without
    // telling it through Added, and renames none of the items already there.
    // Batches may nest.
    class UIDBatch {
    public:
        explicit UIDBatch(DesignCanvas &canvas);
        ~UIDBatch();
        UIDBatch(const UIDBatch &) = delete;
        UIDBatch &operator=(const UIDBatch &) = delete;
        // `item` is now in one of the canvas's bands under its UID.
        void Added(const PrintItem *item);
        // Every item of `band`, just put into the canvas's band list (a load
        // that appends band after band opens one batch for all of them).
        void AddedBand(const PrintBand &band);

    private:
        DesignCanvas &m_canvas;
    };

    // True while a batch is open: the blank UID is counted and told once,
    // in one box, when the outermost batch closes (a file of a million
    // unnamed items once opened a box for each). False: tell it now.
    bool DeferBlankUID();

    virtual double GetWidth() const { return dPageWidth; }

    // Sorts the bands by Top and stacks the shown ones from the top margin
    // down, numbering them from 0.
    void AdjustBands();
    // The page: white, then every shown band's first pass, then every shown
    // band's second pass.
    virtual void Draw(GraphicsSurface &g);

    bool IsShown(const PrintItem &item) const { return item.Visible || ShowInvisibleItems; }

private:
    struct UIDIndex {
        // UIDs by their case-folded text (the folding letter-case comparison uses).
        QMultiHash<QString, const PrintItem *> byName;
        // Every item the index was made from, in band order, with its UID then.
        std::vector<std::pair<const PrintItem *, QString>> seen;
        void add(const PrintItem *item);
    };
    static QString foldedUID(const QString &name);
    void refreshUIDIndex();

    std::unique_ptr<UIDIndex> m_uidIndex;
    int m_uidBatches = 0;
    qint64 m_blankUIDs = 0;  // counted by DeferBlankUID while a batch is open
};

}  // namespace DEZ_PrintKit
