#pragma once

#include "platform/Object.h"
#include "platform/Variant.h"
#include "reports/definition/items/PrintItem.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class DEZ_PropertyListCC;
class GraphicsSurface;

namespace DEZ_PropertyListKit {

class ListItem;
using ListItemRef = std::shared_ptr<ListItem>;
// The rows of a selection in display order. Shared: the grid keeps the very
// array its caller built, and emptying it for "no selection" empties the
// caller's array too.
using PropertyList = std::vector<ListItemRef>;
using PropertyListRef = std::shared_ptr<PropertyList>;

// Every row band of the grid is this many pixels high.
constexpr int kRowHeight = 17;

// One line of the property inspector: a property name of the selected report
// objects and its value. The caption is at once the text shown, the name of
// the object property an edit writes (letter case ignored) and the name of
// the undo step the edit records. Each kind overrides Draw only; taking a new
// value is the same for every kind.
class ListItem : public Object {
public:
    ~ListItem() override;

    // Draws the whole row into the band y .. y + 17 of `g`. The base row
    // draws nothing.
    virtual void Draw(GraphicsSurface &g, int y);
    // The drop-down mark at the right end of the band whose top is y.
    void DrawTriangle(GraphicsSurface &g, int y);
    // Takes a new value: refuses one that changes nothing, and a text a
    // property that holds a number cannot take; else stores it,
    // writes it to every object and announces it through Parent.
    void Update(const Variant &value);
    // Writes Value to every object of PropertyObjects under Caption, with one
    // undo step for the whole edit, then tells Parent.
    void UpdatePropertyObject();

    QString Caption;
    // The grid showing the row; set by every paint. Owns nothing.
    QPointer<DEZ_PropertyListCC> Parent;
    // The report objects an edit writes to; the design canvas owns them.
    std::vector<DEZ_PrintKit::PrintItemRef> PropertyObjects;
    Variant Value;

protected:
    ListItem() = default;
    // Label geometry shared by every kind but the section row: bold off, the
    // caption and ":" ending 4 pixels left of the column divider.
    void DrawLabel(GraphicsSurface &g, int y);
    static double Divider(const GraphicsSurface &g);
    static double Baseline(const GraphicsSurface &g, int y);
    // The value of a text or date row, cut to one line of the value column;
    // sets `cut` when anything had to go.
    void DrawCutValue(GraphicsSurface &g, int y, bool &cut);

private:
    // The name under which `object` declares the property Caption names
    // (letter case ignored); empty when it has none.
    QString PropertyNameOf(const DEZ_PrintKit::PrintItem &object) const;
    // False when an object holds a number under Caption and `text` gives
    // none it can take: no number in front, or one beyond what the
    // property holds or a report file keeps.
    bool TakesAsNumber(const QString &text) const;
};

}  // namespace DEZ_PropertyListKit
