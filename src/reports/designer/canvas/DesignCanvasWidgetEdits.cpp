// The canvas's editing operations: hit tests and the selection, the page
// drawing and text metrics, moving, the page size and margins, resizing,
// stacking order, undo snapshots, the report clipboard, and the upkeep of
// styles, the query and the property list.

#include "reports/designer/canvas/DesignCanvasWidget.h"

#include "platform/GraphicsSurface.h"
#include "platform/JSONItem.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintShape.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/PrintSelectionRect.h"
#include "reports/designer/canvas/ReportClipboard.h"
#include "reports/model/mStrings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace DEZ_PrintKit {

namespace {

// Band and item positions leave the strips out, so a canvas y has to lose one strip for each band
// above it before it can be compared with them. A band with Top 100 and Index 1 starts at canvas y
// 110, and an item 20 units down in it stands at y 130.
constexpr double kStrip = 10;  // the title strip under every band
// The floor for widths while resizing, and for heights of items without text; text items use the
// height of a line instead, see minimumHeight.
constexpr double kMinimumSize = 10;
constexpr qsizetype kUndoLimit = 26;

// Geometry comes from report files: a whole number for an event or a move
// limit must not overflow whatever a file holds.
int wholeInt(double value)
{
    // NaN passes through clamp, since its comparisons are false, and converting it to int is
    // undefined behaviour; it becomes 0 here instead.
    if (std::isnan(value))
        return 0;
    // Truncation goes towards zero, so 7.9 gives 7 and -7.9 gives -7. The clamp has to come before
    // the conversion: 1e12 becomes 2147483647, where a bare cast would be undefined.
    const double t = std::trunc(value);
    return int(std::clamp(t, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The wide counterpart of wholeInt, for the limits handed to PrintItem::Move; NaN again gives 0.
qint64 wholeInt64(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // 2^62 stays exact in a double and leaves room for the arithmetic of Move.
    constexpr double limit = 4611686018427387904.0;
    return qint64(std::clamp(t, -limit, limit));
}

bool isBand(const PrintItemRef &item) { return dynamic_cast<const PrintBand *>(item.get()) != nullptr; }

// Compares by identity, not by content, so two items that look alike are told apart. Gives -1 when
// the item is not in the list.
qsizetype positionOf(const PrintItemList &items, const PrintItem *item)
{
    const auto at = std::find_if(items.begin(), items.end(), [&](const PrintItemRef &i) { return i.get() == item; });
    return at == items.end() ? -1 : qsizetype(at - items.begin());
}

qsizetype bandPosition(const std::vector<PrintBandRef> &bands, const PrintBandRef &band)
{
    const auto at = std::find(bands.begin(), bands.end(), band);
    // The test of band keeps a null reference from matching an empty slot in the list; both a null
    // and a foreign band give -1.
    return band && at != bands.end() ? qsizetype(at - bands.begin()) : -1;
}

// The item kinds a report clipboard may name.
bool isItemType(const QString &type)
{
    // The check on pasted data rests on this list: an item kind that can be copied but is not
    // named here makes HandleEditPaste refuse the whole clipboard.
    static const char *const kinds[] = {"field", "text", "image", "rect", "oval", "line", "constant", "barcode"};
    for (const char *kind : kinds)
        if (TextEquals(type, QLatin1String(kind)))
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hit tests and the selection

PrintBandRef DesignCanvasWidget::InBand(int y) const
{
    // The upper bound counts the band's own strip, while the lower bound is the bare Top, so
    // neighbouring ranges overlap and the first match decides. With heights 100 and 50 the ranges
    // are 0 to 110 and 100 to 170: y 105 belongs to the first band. Bands must therefore be in
    // top-to-bottom order.
    for (const PrintBandRef &band : Bands) {
        if (band && band->Top() <= y
            && y <= band->Top() + band->DesignHeight() + kStrip * double(band->Index + 1) && IsShown(*band))
            return band;
    }
    return nullptr;
}

// Finds the band whose body holds y, its strip left out, and gives its position in Bands or -1.
// For a band at position 1 with Top 100 and DesignHeight 50 that is y 110 to 160. The strips are
// counted from the list position, so the list has to be in stacking order.
int DesignCanvasWidget::InBandIndex(int y) const
{
    for (size_t i = 0; i < Bands.size(); ++i) {
        const PrintBandRef &band = Bands[i];
        const double local = double(y) - kStrip * double(i);
        if (band && band->Top() <= local && local <= band->Top() + band->DesignHeight())
            return int(i);
    }
    return -1;
}

int DesignCanvasWidget::OnHandle(int y) const
{
    for (size_t i = 0; i < Bands.size(); ++i) {
        const PrintBandRef &band = Bands[i];
        if (!band)
            continue;
        // The strip starts where the band's body ends, after the strips of the bands before it.
        // With Top 100, DesignHeight 50 and position 1 that is 160, and y 159 to 170 counts as the
        // handle; the extra unit above makes the edge easier to catch.
        const double strip = band->Top() + band->DesignHeight() + kStrip * double(i);
        if (strip - 1 <= y && y <= strip + kStrip)
            return int(i);
    }
    return -1;
}

PrintItemRef DesignCanvasWidget::InItem(int x, int y)
{
    // The band comes from the tracked mouse position and not from y, so oMouseInBand has to be up
    // to date before this is called. Without a band there is no hit and no coordinates are raised.
    const PrintBandRef band = oMouseInBand;
    if (!band)
        return nullptr;
    const double bx = std::trunc(double(x) - band->Left);
    const double by = std::trunc(double(y) - band->Top() - kStrip * double(band->Index));
    // Raised before the items are searched, so the coordinates are reported even when the pointer
    // is over an empty part of the band.
    RaiseBandCoordinates(band->BandType, wholeInt(bx), wholeInt(by));
    const PrintItemList &items = band->Items();
    // Backwards, because the end of the list is the front of the stacking order: where items
    // overlap, the topmost one is hit.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const PrintItemRef &item = *it;
        if (!item || !IsShown(*item))
            continue;
        bool hit;
        // A line is asked itself, since its two ends need not span a frame that the plain
        // rectangle test could use.
        if (const auto *line = dynamic_cast<const PrintLine *>(item.get())) {
            hit = line->InItem(wholeInt(bx), wholeInt(by));
        } else {
            // A selected item's sizing handles stand 3 units out of its frame.
            const double m = item->Selected ? 3 : 0;
            hit = item->Left - m <= bx && bx <= item->Left + item->Width + m && item->Top() - m <= by &&
                  by <= item->Top() + item->Height + m;
        }
        if (hit)
            return item;
    }
    return nullptr;
}

// Adds the mouse movement to the size alone; the press point stays in Left and Top. Dragging left
// or up past it makes Width or Height negative, which HandleSelection sorts out before it uses the
// rectangle.
void DesignCanvasWidget::UpdateSelectionRectangle(int dx, int dy)
{
    if (!SelectionRectItem)
        return;
    if (dx != 0)
        SelectionRectItem->Width += dx;
    if (dy != 0)
        SelectionRectItem->Height += dy;
}

void DesignCanvasWidget::HandleSelection(int, int, int dx, int dy, const QString &direction)
{
    if (!SelectionRectItem)
        return;
    UpdateSelectionRectangle(dx, dy);
    const PrintItem &rubber = *SelectionRectItem;
    // Width and Height may be negative here, so the true corner is the smaller of both edges.
    // Pressed at x 200 and dragged to 150, Left is 200 and Width is -50, which gives a left of 150
    // and a width of 50.
    const double left = std::min(rubber.Left, rubber.Right());
    const double top = std::min(rubber.Top(), rubber.Bottom());
    // Dragged downward the rectangle stops at the page's bottom edge; dragged
    // upward it ends at the press point and keeps its height.
    const double height = std::max(0.0, std::min(std::fabs(rubber.Height), dPageHeight - top));
    const QRectF r(left, top, std::fabs(rubber.Width), height);
    ScrollAdjust(dx, dy, direction, &r);
    // The selection is rebuilt from nothing at each step of the drag, so an item drops out again
    // once the rectangle shrinks away from it. No selection change is raised here.
    DeselectAllItems();
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        // Items hold positions relative to their band, so the rectangle is moved into the band's
        // coordinates, strips included, while its size stays as it is. One rectangle can thus pick
        // up items from several bands.
        const QRectF local(std::trunc(r.left() - band->Left), std::trunc(r.top() - band->Top() - kStrip * double(band->Index)),
                           r.width(), r.height());
        for (const PrintItemRef &item : band->Items())
            if (item && item->Intersects(&local) && IsShown(*item))
                item->Selected = true;
    }
}

// Collects a fresh list in band order, a selected band standing before its own items. Bands are
// part of the result, so operations meant for items have to skip them with isBand. As the list is
// a copy, callers may deselect items or move them to another band while they walk it.
PrintItemList DesignCanvasWidget::SelectedItems() const
{
    PrintItemList selected;
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        if (band->Selected)
            selected.push_back(band);
        for (const PrintItemRef &item : band->Items())
            if (item && item->Selected)
                selected.push_back(item);
    }
    return selected;
}

// Makes the item the whole selection. A null item clears the selection, and the change is raised
// in that case too.
void DesignCanvasWidget::SelectItem(const PrintItemRef &item)
{
    DeselectAnyBands();
    DeselectAllItems();
    if (item)
        item->Selected = true;
    RaiseSelectionChanged(SelectedItems());
}

// The same as SelectItem for a list: a null list clears the selection, and null entries are passed
// over.
void DesignCanvasWidget::SelectItems(const PrintItemList *items)
{
    DeselectAnyBands();
    DeselectAllItems();
    if (items)
        for (const PrintItemRef &item : *items)
            if (item)
                item->Selected = true;
    RaiseSelectionChanged(SelectedItems());
}

// Clears the band selection but does not call DeselectAllItems, as SelectItem does; a caller that
// wants the band alone has to see to the items first.
void DesignCanvasWidget::SelectBand(const PrintBandRef &band)
{
    DeselectAnyBands();
    if (band)
        band->Selected = true;
    RaiseSelectionChanged(SelectedItems());
}

// Flips the flag without raising a change, as does RemoveFromSelection; telling the listeners is
// left to the caller.
void DesignCanvasWidget::ToggleItemSelection(const PrintItemRef &item)
{
    if (item)
        item->Selected = !item->Selected;
}

void DesignCanvasWidget::RemoveFromSelection(const PrintItemRef &item)
{
    if (item)
        item->Selected = false;
}

bool DesignCanvasWidget::SelectionIncludesPrintField() const
{
    const PrintItemList selected = SelectedItems();
    return std::any_of(selected.begin(), selected.end(),
                       [](const PrintItemRef &item) { return dynamic_cast<const PrintField *>(item.get()) != nullptr; });
}

// An empty selection also counts, because all_of is true for an empty list. Callers that need a
// band to be there must check for that themselves.
bool DesignCanvasWidget::SelectionIsOnlyBand() const
{
    const PrintItemList selected = SelectedItems();
    return std::all_of(selected.begin(), selected.end(), [](const PrintItemRef &item) { return isBand(item); });
}

void DesignCanvasWidget::SetupSelectionChangedTimer()
{
    // Starting a running QTimer restarts its interval, so a burst of property edits ends in one
    // notification after the last of them.
    if (mTimerSelectionChanged)
        mTimerSelectionChanged->start();
}

void DesignCanvasWidget::SelectionChangedTimerAction(QTimer *timer)
{
    // Stopped first, so that one start gives one notification even if the timer is a repeating
    // one. An empty selection is not reported from here.
    if (timer)
        timer->stop();
    if (!SelectedItems().empty())
        RaiseSelectionChanged(SelectedItems());
}

QRectF DesignCanvasWidget::SelectionBounds() const
{
    // The seeds are chosen so that the first item replaces them. With no items, or with bands
    // alone, they remain, and the result is a rectangle at 100000, 100000 with a negative width
    // and height; callers should not take it for a real area.
    double left = 100000, top = 100000, right = 0, bottom = 0;
    for (const PrintItemRef &item : SelectedItems()) {
        if (isBand(item))
            continue;
        left = std::min(left, item->Left);
        top = std::min(top, item->Top());
        right = std::max(right, item->Right());
        bottom = std::max(bottom, item->Bottom());
    }
    return QRectF(left, top, right - left, bottom - top);
}

QRectF DesignCanvasWidget::VisibleBounds() const
{
    // The sign of the scroll origin is dropped: an origin of -40 and one of 40 both mean that the
    // view starts 40 units into the page.
    return QRectF(std::abs(xOrigin), std::abs(yOrigin), width(), height());
}

// Scrolls along with a drag when the area has passed the edge of the view but still lies within
// the page limits. The direction is searched for words, so one naming both a side and a vertical
// way can scroll on both axes. Without an area the bounds of the selection are used.
void DesignCanvasWidget::ScrollAdjust(int dx, int dy, const QString &direction, const QRectF *area)
{
    // Needed before Bands.back() is read below, which has to be the lowest band for its bottom to
    // be the end of the stack.
    PrintBand::SortBandsByTop(Bands);
    const QRectF m = area ? *area : SelectionBounds();
    const QRectF v = VisibleBounds();
    // Without bands there is no stack to end the page at; the printable
    // height stands in, as while a band is resized.
    const double pageHeight = DraggingBand == -1 && !Bands.empty() && Bands.back()
                                  ? Bands.back()->Bottom()
                                  : dPageHeight - dTopMargin - dBottomMargin;
    const QRectF p(dLeftMargin, dTopMargin, dPageWidth - dLeftMargin - dRightMargin, pageHeight);
    // QRectF's right() and bottom() are left + width and top + height.
    if (direction.contains(QStringLiteral("Left")) && m.left() < v.left() && p.left() <= m.left())
        ScrollBy(dx, 0);
    if (direction.contains(QStringLiteral("Right")) && v.right() < m.right() && m.right() <= p.right())
        ScrollBy(dx, 0);
    if (direction.contains(QStringLiteral("Up")) && m.top() < v.top() && p.top() <= m.top())
        ScrollBy(0, dy);
    if (direction.contains(QStringLiteral("Down")) && v.bottom() < m.bottom() && m.bottom() <= p.bottom())
        ScrollBy(0, dy);
}

// ---------------------------------------------------------------------------
// Drawing and text metrics

void DesignCanvasWidget::Draw(GraphicsSurface &g)
{
    // The white page has to be painted before the bands, or it would cover them.
    g.SetForeColor(QColor(Qt::white));
    g.FillRect(0, 0, dPageWidth, dPageHeight);
    // Sorts, stacks, numbers the shown bands and draws both passes.
    DesignCanvas::Draw(g);
    // Drawn last, so that the rubber band lies over the items it is crossing.
    if (SelectionRectItem)
        SelectionRectItem->Draw(g, QualityScale);
}

// Measures the item's text in its own font on the shared scratch surface, which is made on first
// use. The result is cut to whole units, so 57.9 gives 57; an item without text gives 0.
int DesignCanvasWidget::GetStringWidth(const PrintItemRef &ref) const
{
    const auto *text = dynamic_cast<const PrintText *>(ref.get());
    if (!text)
        return 0;
    const PrintText &item = *text;
    if (!ScratchGraphics())
        MakeScratchGraphics();
    GraphicsSurface &g = *ScratchGraphics();
    QFont font = item.ItemFont(double(item.TextSize));
    // The underline setting is taken over from the font the surface already holds; the rest of the
    // font comes from the item.
    font.setUnderline(g.Font().underline());
    g.SetFont(font);
    const auto *constant = dynamic_cast<const PrintConstant *>(&item);
    // A constant is measured by its key, other text items by their Data.
    return wholeInt(g.TextWidth(constant ? constant->ConstantKey : item.Data));
}

// Gives the height of a single line in the item's font and size, however much text it holds.
// Resizing uses it as the least height of a text item, by way of minimumHeight.
int DesignCanvasWidget::GetTextHeight(const PrintItemRef &ref) const
{
    const auto *text = dynamic_cast<const PrintText *>(ref.get());
    if (!text)
        return 0;
    const PrintText &item = *text;
    if (!ScratchGraphics())
        MakeScratchGraphics();
    GraphicsSurface &g = *ScratchGraphics();
    // Only the family and size change; emphasis stays as the last measurement
    // left it.
    const QFont previous = g.Font();
    QFont font = item.ItemFont(double(item.TextSize));
    font.setBold(previous.bold());
    font.setItalic(previous.italic());
    font.setUnderline(previous.underline());
    g.SetFont(font);
    return wholeInt(g.LineHeight());
}

// ---------------------------------------------------------------------------
// Moving

void DesignCanvasWidget::lockAxisOnShift(int dx)
{
    // The axis is chosen once, by the first step made with Shift down, and kept while
    // DragConstrain is filled. A first step of 3 across and 2 down has a dx, so it locks the drag
    // to horizontal.
    if (IsShiftDown() && DragConstrain.isEmpty())
        DragConstrain = dx != 0 ? QStringLiteral("width") : QStringLiteral("height");
}

bool DesignCanvasWidget::horizontalOnly() const { return TextEquals(DragConstrain, QStringLiteral("width")); }

bool DesignCanvasWidget::verticalOnly() const { return TextEquals(DragConstrain, QStringLiteral("height")); }

// Moves the selected items freely, without stopping at the band's edges, and hands an item to the
// neighbouring band once it has passed the strip between them. Bands and locked items in the
// selection stay where they are.
void DesignCanvasWidget::DragItems(int, int, int dx, int dy)
{
    // The neighbours are found as position minus one and plus one, which holds only for a list
    // sorted by Top.
    PrintBand::SortBandsByTop(Bands);
    lockAxisOnShift(dx);
    if (!verticalOnly()) {
        for (const PrintItemRef &item : SelectedItems()) {
            if (isBand(item) || item->Locked)
                continue;
            item->Left += dx;
            // X2 and Y2 are positions and not lengths, so the far end has to move with the near
            // one or the line would change its slope and length.
            if (auto *line = dynamic_cast<PrintLine *>(item.get()))
                line->X2 += dx;
        }
    }
    if (horizontalOnly())
        return;
    for (const PrintItemRef &item : SelectedItems()) {
        if (isBand(item) || item->Locked)
            continue;
        auto *line = dynamic_cast<PrintLine *>(item.get());
        item->SetTop(item->Top() + dy);
        if (line)
            line->Y2 += dy;
        const PrintBandRef band = item->Band();
        if (!band)
            continue;
        // Looked up afresh for each item; -1, for a band that is not in the list, fails both
        // neighbour checks below, and the item stays in its band.
        const qsizetype p = bandPosition(Bands, band);
        PrintBandRef target;
        double newTop = 0;
        // The strip lies between the two bands, so -10 in the lower band is the same place as the
        // bottom of the upper one. An item at -12 below a band 80 high gets a Top of 80 there, and
        // one pushed past 80 enters the lower band at -10, so it does not jump on the canvas. At
        // either end of the stack there is no neighbour, and the item stays.
        if (item->Top() < -kStrip) {
            if (p < 1)
                continue;
            target = Bands[size_t(p - 1)];
            newTop = std::trunc(target->Height);
        } else if (item->Top() > band->Height) {
            if (p < 0 || p >= qsizetype(Bands.size()) - 1)
                continue;
            target = Bands[size_t(p + 1)];
            newTop = -kStrip;
        } else {
            continue;
        }
        // A line keeps its vertical extent (whole units) as it changes band.
        if (line)
            line->Y2 = newTop - std::trunc(item->Top() - line->Y2);
        // This has to follow the change of Y2 above, which still needs the old Top. With Top -12,
        // Y2 18 and a new Top of 80, the extent is -30 and Y2 becomes 110.
        item->SetTop(newTop);
        // Appended only after it has really left its old band, so that an item cannot end up in
        // two. The target is shown, since the item would otherwise vanish in a hidden band in the
        // middle of a drag.
        if (band->RemoveItem(item)) {
            target->AppendItem(item);
            target->Visible = true;
        }
    }
}

// Moves items by a single unit and, unlike dragging, keeps them within their band: each one is
// checked against its own band's edges, so some may stop while others go on. The direction words
// are matched in lower case. The selection change is raised even if nothing moved.
void DesignCanvasWidget::NudgeItems(const QString &direction)
{
    for (const PrintItemRef &item : SelectedItems()) {
        if (isBand(item) || item->Locked)
            continue;
        const PrintBandRef band = item->Band();
        if (!band)
            continue;
        if (direction == QLatin1String("right")) {
            if (item->Left + item->Width < band->Width)
                item->Move(QStringLiteral("Right"), 1, wholeInt64(band->Width));
        } else if (direction == QLatin1String("left")) {
            if (item->Left > 0)
                item->Move(QStringLiteral("Left"), -1, wholeInt64(item->Left));
        } else if (direction == QLatin1String("down")) {
            if (item->Top() + item->Height < band->Height)
                item->Move(QStringLiteral("Down"), 1, wholeInt64(band->Height));
        } else if (direction == QLatin1String("up")) {
            if (item->Top() > 0)
                item->Move(QStringLiteral("Up"), -1, 0);
        }
    }
    RaiseSelectionChanged(SelectedItems());
}

void DesignCanvasWidget::MoveItems(int dx, int dy, const PrintBandRef &)
{
    // Bands.back() gives the bottom of the movable area, so the lowest band has to be last.
    PrintBand::SortBandsByTop(Bands);
    // The limit's height is the bottom of the band stack: with no bands there
    // is nothing to move within.
    if (Bands.empty() || !Bands.back())
        return;
    // Measured once, before anything moves, so that the items share one limit: the room left
    // between the selection as a whole and the edge. If its right edge is at 480 and the limit at
    // 500, the limit passed on is 20 for each of them, which keeps the group from being pulled
    // apart by the item nearest the edge.
    const QRectF s = SelectionBounds();
    const QRectF l(dLeftMargin, dTopMargin, dPageWidth - dLeftMargin - dRightMargin, Bands.back()->Bottom() - dBottomMargin);
    lockAxisOnShift(dx);
    const auto moveAll = [&](const QString &direction, int amount, double limit) {
        for (const PrintItemRef &item : SelectedItems())
            if (!isBand(item) && !item->Locked)
                item->Move(direction, amount, wholeInt64(limit));
    };
    if (!verticalOnly()) {
        // Nothing moves in a direction in which the selection already touches or crosses the
        // limit, though the opposite direction stays open.
        if (dx > 0 && s.right() < l.right())
            moveAll(QStringLiteral("Right"), dx, l.right() - s.right());
        else if (dx <= 0 && l.left() < s.left())
            moveAll(QStringLiteral("Left"), dx, s.left() - dLeftMargin);
    }
    if (!horizontalOnly()) {
        if (dy > 0 && s.bottom() < l.bottom())
            moveAll(QStringLiteral("Down"), dy, l.bottom() - s.bottom());
        else if (dy <= 0 && l.top() < s.top())
            moveAll(QStringLiteral("Up"), dy, s.top() - dTopMargin);
    }
}

// ---------------------------------------------------------------------------
// Page size, margins and confinement

double DesignCanvasWidget::GetWidth() const { return dPageWidth; }

double DesignCanvasWidget::GetHeight() const { return dPageHeight; }

double DesignCanvasWidget::GetLeftMargin() const { return dLeftMargin; }

double DesignCanvasWidget::GetRightMargin() const { return dRightMargin; }

double DesignCanvasWidget::GetTopMargin() const { return dTopMargin; }

double DesignCanvasWidget::GetBottomMargin() const { return dBottomMargin; }

// A square page is not landscape.
bool DesignCanvasWidget::IsLandscape() const { return dPageWidth > dPageHeight; }

// The step is recorded before the page changes, so the snapshot holds the old size. With noUndo
// the size is put in place as given: no step is recorded and no item is pushed back into its band.
void DesignCanvasWidget::SetNewPageSize(double width, double height, bool noUndo)
{
    if (!noUndo)
        UndoAdd(mStrings::Page_Size());
    setPage(width, height, dLeftMargin, dRightMargin, dTopMargin, dBottomMargin, !noUndo);
}

void DesignCanvasWidget::SetMargins(double left, double right, double top, double bottom, bool noUndo)
{
    if (!noUndo)
        UndoAdd(mStrings::Margins());
    setPage(dPageWidth, dPageHeight, left, right, top, bottom, !noUndo);
}

// Sets the whole page without an undo step but, unlike the setters with noUndo, still brings items
// back within their bands.
void DesignCanvasWidget::Reset(double width, double height, double left, double right, double top, double bottom)
{
    setPage(width, height, left, right, top, bottom, true);
}

void DesignCanvasWidget::setPage(double width, double height, double left, double right, double top, double bottom,
                                 bool confine)
{
    dPageWidth = width;
    dPageHeight = height;
    dLeftMargin = left;
    dRightMargin = right;
    dTopMargin = top;
    dBottomMargin = bottom;
    // The bands' widths have to be set after this and before FindOrphanedItems, which measures the
    // items against them. Bands take the full page width, margins included.
    SetExtent(wholeInt(width), wholeInt(height));
    for (const PrintBandRef &band : Bands)
        if (band)
            band->Width = width;
    // Undo and Redo put a recorded layout back with the page setters and no
    // step of their own: that layout is put back whole, items that stood out
    // of their bands (dragged onto a title strip, duplicated past an edge)
    // included, so nothing is confined then.
    if (confine)
        FindOrphanedItems(mStrings::Items_have_been_moved_to());
    else
        Invalidate();
    RaiseSelectionChanged(SelectedItems());
}

// Pushes items back inside their bands, whether selected or not, and shows the message once
// however many were moved. An item at Left 580 and 50 wide in a band of 600 goes to 550. The
// canvas is redrawn in either case.
void DesignCanvasWidget::FindOrphanedItems(const QString &message)
{
    bool moved = false;
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        for (const PrintItemRef &item : band->Items()) {
            if (!item)
                continue;
            if (item->Left < 0) {
                item->Left = 0;
                moved = true;
            }
            if (item->Top() < 0) {
                item->SetTop(0);
                moved = true;
            }
            if (item->Right() > band->Width) {
                item->Left = band->Width - item->Width;
                moved = true;
            }
            if (item->Bottom() > band->Height) {
                item->SetTop(band->Height - item->Height);
                moved = true;
            }
        }
    }
    if (moved)
        MessageBox(message);
    Invalidate();
}

void DesignCanvasWidget::MinimizeBandSize()
{
    // The command is offered over a band only; without one it does nothing
    // and records nothing.
    const PrintBandRef band = oMouseInBand;
    if (!band)
        return;
    // Recorded before the height changes, so that Undo finds the old one.
    UndoAdd(mStrings::Minimize_Band_Size());
    double height = 0;
    for (const PrintItemRef &item : band->Items())
        if (item)
            height = std::max(height, item->Bottom());
    // The band now ends at the bottom of its lowest item; a band without items shrinks to 0.
    // AdjustBands has to follow, as the bands below depend on this height.
    band->Height = height;
    AdjustBands();
}

// ---------------------------------------------------------------------------
// Resizing

double DesignCanvasWidget::minimumHeight(const PrintItemRef &item) const
{
    // Text must keep room for one line, so its minimum follows the font; other items use the fixed
    // one.
    if (dynamic_cast<const PrintText *>(item.get()))
        return double(GetTextHeight(item));
    return kMinimumSize;
}

// Shared by both upper handles. Upward, the top stops at the band's top and the height takes up
// the difference: Top 5, Height 20 and dy -8 give Top 0 and Height 25.
void DesignCanvasWidget::resizeTopEdge(PrintItem &item, int dy, double minHeight)
{
    if (dy <= 0) {
        // The bottom edge stays, at a whole-number position.
        const double b = std::trunc(item.Bottom());
        item.SetTop(std::max(item.Top() + dy, 0.0));
        item.Height = b - item.Top();
    } else if (item.Height < minHeight) {
        // Lower than one line (the property list allows it): back to the
        // minimum, the top edge kept, whichever upper handle is dragged.
        item.Height = minHeight;
    } else {
        // At exactly the minimum this changes nothing.
        const double bottom = item.Bottom();
        // Downward, the top stops a minimum height above the bottom edge. With Top 10, Height 30,
        // a minimum of 12 and dy 25, Top becomes 28 and Height 12, so the bottom stays at 40.
        item.SetTop(std::min(item.Top() + dy, bottom - minHeight));
        item.Height = std::max(item.Height - dy, minHeight);
    }
}

// The common frame of the two side resizers: settles the Shift lock once, then calls the given
// function for each selected item that has a band, with its least height. No undo step is recorded
// here.
void DesignCanvasWidget::resizeSelection(int dx, const std::function<void(PrintItem &, const PrintBand &, double)> &resize)
{
    lockAxisOnShift(dx);
    for (const PrintItemRef &item : SelectedItems()) {
        const PrintBandRef band = item->Band();
        if (!isBand(item) && band)
            resize(*item, *band, minimumHeight(item));
    }
}

void DesignCanvasWidget::ResizeItemLeft(const QString &handle, int dx, int dy)
{
    resizeSelection(dx, [&](PrintItem &item, const PrintBand &band, double minHeight) {
        if (!verticalOnly()) {
            if (dx <= 0) {
                if (item.Left >= 0) {
                    // The right edge is fixed before Left changes, because Right() follows Left.
                    // With Left 4, Width 30 and dx -10, the edge is 34, Left stops at 0 and the
                    // width becomes 34.
                    const double r = std::trunc(item.Right());
                    item.Left = std::max(item.Left + dx, 0.0);
                    item.Width = r - item.Left;
                }
            } else if (item.Width < kMinimumSize) {
                item.Width = kMinimumSize;
            } else {
                const double right = item.Right();
                // Left may come no closer to the right edge than the minimum width, so the item
                // shrinks to 10 and does not start to slide right.
                item.Left = std::min(item.Left + dx, right - kMinimumSize);
                item.Width = std::max(item.Width - dx, kMinimumSize);
            }
        }
        // With the drag locked to the horizontal the height is left alone, even if the handle is a
        // corner.
        if (horizontalOnly())
            return;
        if (handle == QLatin1String("UpperLeft")) {
            resizeTopEdge(item, dy, minHeight);
        } else if (handle == QLatin1String("LowerLeft")) {
            if (dy > 0)
                item.Height = std::min(item.Height + dy, band.Height - item.Top());
            else if (item.Height <= minHeight)
                item.Height = minHeight;
            else
                item.Height += dy;
        }
    });
}

void DesignCanvasWidget::ResizeItemRight(const QString &handle, int dx, int dy)
{
    resizeSelection(dx, [&](PrintItem &item, const PrintBand &band, double minHeight) {
        if (!verticalOnly()) {
            if (dx <= 0)
                item.Width = item.Width <= kMinimumSize ? kMinimumSize : std::max(item.Width + dx, kMinimumSize);
            else
                item.Width = std::min(item.Width + dx, band.Width - item.Left);
        }
        if (horizontalOnly())
            return;
        if (handle == QLatin1String("UpperRight")) {
            resizeTopEdge(item, dy, minHeight);
        } else if (handle == QLatin1String("LowerRight")) {
            // Growth stops at the band's bottom edge and shrinking at the least height. An item
            // already at or below that height is left as it is when dragged upward.
            if (dy > 0)
                item.Height = std::min(item.Height + dy, band.Height - item.Top());
            else if (item.Height > minHeight)
                item.Height = std::max(item.Height + dy, minHeight);
        }
    });
}

// Moves one end of each selected line and leaves the other in place. Left and Top are the end of
// the LineLeft handle, X2 and Y2 that of LineRight. Neither end is held to the band or the minimum
// size.
void DesignCanvasWidget::ResizeLine(const QString &handle, int dx, int dy)
{
    for (const PrintItemRef &item : SelectedItems()) {
        auto *line = dynamic_cast<PrintLine *>(item.get());
        if (!line)
            continue;
        if (handle == QLatin1String("LineLeft")) {
            line->Left += dx;
            line->SetTop(line->Top() + dy);
        } else if (handle == QLatin1String("LineRight")) {
            line->X2 += dx;
            line->Y2 += dy;
        }
    }
}

// ---------------------------------------------------------------------------
// Stacking order

void DesignCanvasWidget::restack(const PrintItemRef &item, PrintItemList &items, const QString &action,
                                 const std::function<qsizetype(qsizetype, qsizetype)> &newPosition)
{
    const qsizetype i = positionOf(items, item.get());
    if (i < 0)
        return;
    // The position in the shortened list; outside it (forward from the top,
    // backward from the bottom) there is nowhere to go and nothing recorded.
    const qsizetype to = newPosition(i, qsizetype(items.size()) - 1);
    if (to < 0 || to > qsizetype(items.size()) - 1)
        return;
    // Before the list is touched, as the snapshot must show the old order.
    UndoAdd(action);
    // Held by value on purpose: erasing the entry could otherwise drop the last reference to the
    // item before it is inserted again.
    const PrintItemRef moving = items[size_t(i)];
    items.erase(items.begin() + i);
    items.insert(items.begin() + to, moving);
}

void DesignCanvasWidget::HandleMoveForward(const PrintItemRef &item, PrintItemList &items)
{
    restack(item, items, mStrings::Move_Forward(), [](qsizetype i, qsizetype) { return i + 1; });
}

void DesignCanvasWidget::HandleMoveBackward(const PrintItemRef &item, PrintItemList &items)
{
    restack(item, items, mStrings::Move_Backward(), [](qsizetype i, qsizetype) { return i - 1; });
}

void DesignCanvasWidget::HandleMoveToFront(const PrintItemRef &item, PrintItemList &items)
{
    // The count is the length of the shortened list, so inserting there puts the item at its end,
    // which is the front of the stacking order.
    restack(item, items, mStrings::Move_To_Front(), [](qsizetype, qsizetype count) { return count; });
}

void DesignCanvasWidget::HandleMoveToBack(const PrintItemRef &item, PrintItemList &items)
{
    restack(item, items, mStrings::Move_To_Back(), [](qsizetype, qsizetype) { return qsizetype(0); });
}

// ---------------------------------------------------------------------------
// Undo snapshots

ReportUndoRef DesignCanvasWidget::UndoSetup() const
{
    auto undo = std::make_shared<ReportUndo>();
    undo->Bands.reserve(Bands.size());
    for (const PrintBandRef &band : Bands)
        if (band)
            undo->Bands.push_back(band->CloneBand());
    if (oDBWrapper && oDBWrapper->oDBInfo)
        for (const auto &condition : oDBWrapper->oDBInfo->aroQueryConditions)
            if (condition)
                undo->QueryConditions.push_back(condition->Clone());
    undo->PageWidth = dPageWidth;
    undo->PageHeight = dPageHeight;
    undo->LeftMargin = dLeftMargin;
    undo->RightMargin = dRightMargin;
    undo->TopMargin = dTopMargin;
    undo->BottomMargin = dBottomMargin;
    return undo;
}

void DesignCanvasWidget::pushLimited(std::vector<ReportUndoRef> &list, const ReportUndoRef &snapshot)
{
    // At most one entry goes per addition: the oldest.
    if (qsizetype(list.size()) >= kUndoLimit)
        list.erase(list.begin());
    list.push_back(snapshot);
}

// Takes the snapshot at the moment of the call, so operations call this before their first change.
void DesignCanvasWidget::UndoAdd(const QString &action)
{
    const ReportUndoRef snapshot = UndoSetup();
    snapshot->Action = action;
    UndoAdd(snapshot);
}

void DesignCanvasWidget::UndoAdd(const ReportUndoRef &snapshot)
{
    if (!snapshot)
        return;
    pushLimited(aroUndo, snapshot);
    // A new step makes the undone future unreachable: redoing it would put
    // back a layout that never saw this step and throw the step away.
    aroRedo.clear();
    RaiseUndoChanged();
}

void DesignCanvasWidget::RedoAdd(const ReportUndoRef &snapshot)
{
    if (!snapshot)
        return;
    // Unlike UndoAdd this leaves the other list alone: a step moved over for Redo must not cost
    // the remaining undo steps.
    pushLimited(aroRedo, snapshot);
    RaiseUndoChanged();
}

// ---------------------------------------------------------------------------
// Report clipboard and duplication

void DesignCanvasWidget::HandleEditCopy()
{
    const PrintItemList selected = SelectedItems();
    if (selected.empty())
        return;
    PrintItemList copyable;
    for (const PrintItemRef &item : selected)
        if (IsItemCopyable(item.get()))
            copyable.push_back(item);
    if (copyable.empty())
        return;
    // A text item's JSON names its style and nothing more of its look, which
    // the inspector may have changed since: such a copy names a style of the
    // look it has now.
    const QStringList styles = CopyStyleNames(copyable);
    const JSONItemRef items = JSONItem::NewArray();
    for (size_t i = 0; i < copyable.size(); ++i) {
        const JSONItemRef json = copyable[i]->SerializeJSON();
        if (!styles.at(qsizetype(i)).isEmpty())
            json->SetValue(QStringLiteral("style"), styles.at(qsizetype(i)));
        items->Append(Variant(json));
    }
    // Reached only when something could be copied, so a copy with nothing suitable selected leaves
    // the earlier clipboard contents in place.
    ReportClipboard::Put(items->ToString(false));
}

void DesignCanvasWidget::HandleEditCut()
{
    // The copy has to come first, while the items are still selected and in their bands.
    HandleEditCopy();
    PrintBandRef band;
    bool anyCopyable = false;
    for (const PrintItemRef &item : SelectedItems()) {
        if (!IsItemCopyable(item.get())) {
            // Deselected so that DeleteSelection passes it over: what was not put on the clipboard
            // is not deleted either.
            item->Selected = false;
            continue;
        }
        anyCopyable = true;
        // Noted before the deletion, while the items still know their band. If they come from
        // several bands, the last one is selected afterwards.
        if (const PrintBandRef holder = item->Band())
            band = holder;
    }
    // With nothing copyable left there is nothing to cut, and deleting an
    // empty selection would still record a step.
    if (anyCopyable)
        DeleteSelection();
    if (band)
        SelectBand(band);
    Invalidate();
}

void DesignCanvasWidget::HandleEditPaste()
{
    // The selection decides where the paste goes, so without one there is no target and the
    // command only beeps.
    const PrintItemList selected = SelectedItems();
    if (selected.empty() || !ReportClipboard::HasData()) {
        QApplication::beep();
        return;
    }
    JSONItemRef items;
    try {
        items = JSONItem::Parse(ReportClipboard::Data());
    } catch (const RuntimeException &) {
        QApplication::beep();
        return;
    }
    // Only our own copy writes this type, but another program may put
    // anything under the name: take an array of item objects of known kinds
    // or nothing.
    bool wellFormed = items && items->IsArray() && items->Count() > 0;
    for (int i = 0; wellFormed && i < items->Count(); ++i) {
        const JSONItemRef element = items->ChildAt(i);
        // An element that is not an object gives a nil type, which fails the text test below. Just
        // the type is checked here; bad values in other properties show up when the items are
        // read.
        const Variant type = element && element->IsObject() ? element->Lookup(QStringLiteral("type"), Variant()) : Variant();
        wellFormed = type.IsText() && isItemType(type.StringValue());
    }
    // The first selected entry decides: a band is used itself, an item stands for its band. As
    // SelectedItems lists a band before its own items, a selected band wins over them.
    PrintBandRef target = std::dynamic_pointer_cast<PrintBand>(selected.front());
    if (!target)
        target = selected.front()->Band();
    if (!wellFormed || !target) {
        QApplication::beep();
        return;
    }
    // A step of its own, so that Undo takes back the paste and nothing else.
    const ReportUndoRef undo = UndoSetup();
    undo->Action = QStringLiteral("Paste");
    // The number of items before the paste; if reading fails halfway, cutting the list back to it
    // removes what was added.
    const size_t before = target->Items().size();
    const std::vector<bool> wasSelected = [&] {
        std::vector<bool> flags;
        for (const PrintBandRef &band : Bands)
            if (band)
                for (const PrintItemRef &item : band->Items())
                    flags.push_back(item && item->Selected);
        return flags;
    }();
    // The old items are deselected before the new ones are read, so that they do not remain
    // selected beside the pasted ones.
    DeselectAllItems();
    try {
        target->DeserializeItems(items, this, 5, true);
    } catch (const RuntimeException &) {
        // A value no item accepts: take back what was added and the
        // selection as it was.
        target->Items().resize(before);
        // The flags are matched by order alone, so this walk has to visit bands and items as the
        // one that recorded them did, after the added items have gone.
        size_t at = 0;
        for (const PrintBandRef &band : Bands)
            if (band)
                for (const PrintItemRef &item : band->Items())
                    if (at < wasSelected.size() && item)
                        item->Selected = wasSelected[at++];
        QApplication::beep();
        return;
    }
    // Pasted into a hidden band, the items would never print.
    target->Visible = true;
    UndoAdd(undo);
    RaiseSelectionChanged(SelectedItems());
    RaiseBandObjectsUpdated(target);
    Invalidate();
}

void DesignCanvasWidget::DuplicateItems()
{
    const PrintItemList selected = SelectedItems();
    UndoAdd(mStrings::Duplicate());
    std::vector<PrintBandRef> changed;
    for (const PrintItemRef &source : selected) {
        const PrintBandRef band = source->Band();
        if (!IsItemCopyable(source.get()) || !band)
            continue;
        const PrintItemRef copy = source->NewOfSameKind(this);
        copy->Clone(*source);
        // Clone takes over the source's content, so the copy needs a unique name of its own,
        // derived from the source's, before it joins the band.
        copy->SetUIDUnchecked(GetUniqueName(copy.get(), source->UID()));
        copy->Left += 5;
        copy->SetTop(copy->Top() + 5);
        // The far end of a line is moved by the same 5 units to keep its shape. Of a line, the
        // copy is deselected and the source's flag left alone; for other kinds it is the source
        // that is deselected.
        if (auto *line = dynamic_cast<PrintLine *>(copy.get())) {
            line->X2 += 5;
            line->Y2 += 5;
            line->ZadaruStyle.clear();
            line->Selected = false;
        } else {
            source->Selected = false;
        }
        band->AppendItem(copy);
        // Each band is kept once, so several copies in one band lead to a single notification.
        if (std::find(changed.begin(), changed.end(), band) == changed.end())
            changed.push_back(band);
    }
    // The object tree lists every item of a band: tell it about the copies.
    for (const PrintBandRef &band : changed)
        RaiseBandObjectsUpdated(band);
}

// ---------------------------------------------------------------------------
// Style and query upkeep

void DesignCanvasWidget::UpdateStyles()
{
    PrintStyleRef fallback;
    // Looked up when the first item needs it and then reused. The dictionary's own default comes
    // first, and the built-in style stands in if the dictionary has none.
    const auto chosen = [&]() -> const PrintStyle & {
        if (!fallback)
            fallback = DictStyles::Lookup(QStringLiteral("DefaultStyle"), nullptr);
        if (!fallback)
            fallback = DefaultStyle();
        return *fallback;
    };
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        for (const PrintItemRef &item : band->Items()) {
            if (auto *text = dynamic_cast<PrintText *>(item.get())) {
                // An item is touched only if its style name is not in the dictionary; one with a
                // known style keeps its look, including changes made by hand.
                if (!DictStyles::HasKey(text->ZadaruStyle))
                    text->ApplyStyle(chosen());
            } else if (auto *shape = dynamic_cast<PrintShape *>(item.get())) {
                // Rectangles and ovals; lines, images and barcodes keep theirs.
                if (!DictStyles::HasKey(shape->ZadaruStyle))
                    shape->ApplyStyle(chosen());
            }
        }
    }
}

// Builds the statement from the bands as they are now and returns it; an empty string means there
// is nothing to build from.
QString DesignCanvasWidget::UpdateSQL() const
{
    // Without a connection there is no description to build a statement from.
    if (!oDBWrapper || !oDBWrapper->oDBInfo)
        return QString();
    return oDBWrapper->oDBInfo->UpdateSQL(Bands);
}

// Lists the field names in use, in band and item order. Names that differ only in case count as
// one, and the spelling met first is kept.
QStringList DesignCanvasWidget::ReportFields() const
{
    QStringList fields;
    for (const PrintBandRef &band : Bands) {
        if (!band)
            continue;
        for (const PrintItemRef &item : band->Items())
            if (const auto *field = dynamic_cast<const PrintField *>(item.get()))
                if (!fields.contains(field->FieldName, Qt::CaseInsensitive))
                    fields.append(field->FieldName);
    }
    return fields;
}

PrintBandRef DesignCanvasWidget::GetBandByType(const QString &type) const
{
    // The first band of the type wins if there are several; null means that the report has none.
    for (const PrintBandRef &band : Bands)
        if (band && TextEquals(band->BandType, type))
            return band;
    return nullptr;
}

// Turns a plain column list into a quoted one: Name Desc, City becomes "Name" Desc, "City". A
// second word other than Desc is dropped, which suits Asc, as ascending is the SQL default. Words
// after the second are ignored.
QString DesignCanvasWidget::EnquoteOrderBy(const QString &orderBy)
{
    QStringList pieces;
    for (const QString &raw : orderBy.split(QLatin1Char(','))) {
        const QString piece = Trim(raw);
        // An empty piece (",," or a trailing comma) names no column.
        if (piece.isEmpty())
            continue;
        const QStringList words = piece.split(QLatin1Char(' '));
        QString quoted = QLatin1Char('"') + Trim(words.at(0)) + QLatin1Char('"');
        if (words.size() >= 2 && TextEquals(Trim(words.at(1)), QStringLiteral("Desc")))
            quoted += QStringLiteral(" Desc");
        pieces.append(quoted);
    }
    return pieces.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Property-list notifications

void DesignCanvasWidget::PListChanged() { SetupSelectionChangedTimer(); }

// Raises the change at once and for an empty selection too, where PListChanged waits for the timer
// and then skips an empty one.
void DesignCanvasWidget::RefreshPList() { RaiseSelectionChanged(SelectedItems()); }

void DesignCanvasWidget::notificationReceived(const QString &name, const Variant &property, const Variant &value)
{
    // Other notifications, and those lacking a property or a value, are ignored and do not start
    // the timer.
    if (property.IsNil() || value.IsNil() || !TextEquals(name, QStringLiteral("PListChanged")))
        return;
    const QString changed = property.StringValue();
    if (TextEquals(changed, QStringLiteral("LineColor")) || TextEquals(changed, QStringLiteral("LineWidth")) ||
        TextEquals(changed, QStringLiteral("FillColor"))) {
        // A shape whose own colours or line were edited no longer looks like
        // its named style.
        for (const PrintItemRef &item : SelectedItems())
            if (auto *shape = dynamic_cast<PrintShape *>(item.get()))
                shape->ZadaruStyle.clear();
    } else if (TextEquals(changed, QStringLiteral("Aggregate")) || TextEquals(changed, QStringLiteral("FieldName"))) {
        // The field's name depends on both properties, so a change of either has it worked out
        // again for the selected fields.
        for (const PrintItemRef &item : SelectedItems())
            if (auto *field = dynamic_cast<PrintField *>(item.get()))
                field->UpdateFieldName();
    }
    // Reached for other properties as well, so each accepted edit ends in a delayed selection
    // change.
    PListChanged();
}

}  // namespace DEZ_PrintKit
