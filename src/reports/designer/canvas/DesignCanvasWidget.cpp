/*
 * Lets the user edit a report page with the mouse, the keyboard, a context menu and drops. Paint
 * works out where the page sits in the widget, and the mouse handlers subtract that offset and the
 * scroll origin to get page coordinates. A move without buttons records the band, band edge and
 * item under the pointer; a press turns that record into a kind of drag in DragType, each drag
 * step applies the movement since the step before, and the release ends the drag and reports the
 * selection. Alignment, deletion, nudging and drags capture undo state before they change the
 * design.
 */
#include "reports/designer/canvas/DesignCanvasWidget.h"

#include "platform/GraphicsSurface.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/StyleExtraction.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/controls/PopUpMenu.h"
#include "reports/designer/canvas/PrintSelectionRect.h"
#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

namespace {

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. The value must fit an int, as the cast is
// undefined beyond it.
int whole(double value)
{
    return int(std::trunc(value));
}

// Bands are items too and can turn up in a selection, so commands meant for the contents of a band
// ask this first. A null item is not a band.
bool isBand(const PrintItemRef &item)
{
    return dynamic_cast<PrintBand *>(item.get()) != nullptr;
}

// The clipboard format that marks data this designer can paste; CopyCutPasteEnabled looks for it.
const QString kClipboardType = QStringLiteral("ZadaruClipboardType");

}  // namespace

DesignCanvasWidget::DesignCanvasWidget(QWidget *parent) : ScrollCanvas(parent)
{
    // A canvas has no page until its host resets it for a report.
    dPageWidth = dPageHeight = 0;
    // All zero, so nothing of a page shows and the hover area has no width.
    dLeftMargin = dRightMargin = dTopMargin = dBottomMargin = 0;
    // Fires once, 10 ms after a start. As a child of the widget it is deleted by Qt, so no code
    // here deletes it.
    mTimerSelectionChanged = new QTimer(this);
    mTimerSelectionChanged->setInterval(10);
    mTimerSelectionChanged->setSingleShot(true);
    connect(mTimerSelectionChanged, &QTimer::timeout, this,
            [this] { SelectionChangedTimerAction(mTimerSelectionChanged); });
    // Without tracking, Qt reports moves only while a button is held, and MouseMove would never
    // learn what lies under the pointer before a press.
    setMouseTracking(true);
    // Key events reach the canvas only with the focus, which it can take by click or by Tab.
    setFocusPolicy(Qt::StrongFocus);
}

DesignCanvasWidget::~DesignCanvasWidget()
{
    Destructor();
}

void DesignCanvasWidget::Destructor()
{
    // Runs on closing and again on destruction. Disconnecting twice is harmless, and a timeout
    // still due can no longer call into the canvas.
    if (mTimerSelectionChanged)
        mTimerSelectionChanged->disconnect(this);
}

void DesignCanvasWidget::Close()
{
    Destructor();
}

void DesignCanvasWidget::closeEvent(QCloseEvent *event)
{
    Close();
    ScrollCanvas::closeEvent(event);
}

// ---- events ----

void DesignCanvasWidget::RaiseBandCoordinates(const QString &bandType, int x, int y)
{
    // The host may leave a callback unset; the Raise methods test for that and then do nothing.
    if (BandCoordinates)
        BandCoordinates(bandType, x, y);
}

void DesignCanvasWidget::RaiseBandObjectsUpdated(const PrintBandRef &band)
{
    if (BandObjectsUpdated)
        BandObjectsUpdated(band);
}

void DesignCanvasWidget::RaiseMouseCoordinates(int x, int y)
{
    if (MouseCoordinates)
        MouseCoordinates(x, y);
}

void DesignCanvasWidget::RaiseSelectionChanged(const PrintItemList &items)
{
    if (SelectionChanged)
        SelectionChanged(items);
}

void DesignCanvasWidget::RaiseUndoChanged()
{
    if (UndoChanged)
        UndoChanged();
}

void DesignCanvasWidget::Invalidate(bool)
{
    // Only schedules a repaint. Qt merges several requests into one paintEvent, so methods may ask
    // for it freely.
    update();
}

bool DesignCanvasWidget::IsShiftDown() const
{
    // While a mouse or key event is being handled, the modifiers it carried count, not the
    // keyboard's present state, which may have changed since. Calls from elsewhere read the
    // keyboard.
    const Qt::KeyboardModifiers modifiers = m_eventModifiers ? *m_eventModifiers : QGuiApplication::keyboardModifiers();
    return modifiers.testFlag(Qt::ShiftModifier);
}

// ---- opening and painting ----

void DesignCanvasWidget::Open()
{
    // The canvas paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    MakeScratchGraphics();
    setAcceptDrops(true);
    m_acceptsDrops = true;
    if (OpenEvent)
        OpenEvent();
    // Set after the host's OpenEvent has returned, so code run from that handler does not yet find
    // the canvas marked as initialized by this call.
    Initialized = true;
}

void DesignCanvasWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsSurface g(&painter, width(), height());
    Paint(g);
}

void DesignCanvasWidget::Paint(GraphicsSurface &g)
{
    g.SetForeColor(QColor(0xA0, 0xAD, 0xCD));
    g.FillRect(0, 0, g.Width(), g.Height());
    // Both page offsets are set here and read by the mouse, menu and drop code, so a change of
    // page or widget size reaches the hit testing with the next paint.
    iPageYOffset = 20;
    // Centres the page: a page 600 wide on a surface of 1000 starts at 200. A page wider than the
    // surface starts at 0 and is reached by scrolling.
    iPageXOffset = dPageWidth > g.Width() ? 0 : whole((g.Width() - dPageWidth) / 2);

    // From here to PopClip the origin is the page's top left corner, and nothing is drawn beyond
    // the page.
    g.PushClip(xOrigin + iPageXOffset, yOrigin + iPageYOffset, dPageWidth, dPageHeight);
    g.SetForeColor(QColor(Qt::white));
    g.FillRect(0, 0, dPageWidth, dPageHeight);
    Draw(g);
    // The page frame and the margin box come after the items, so that an item cannot hide them.
    g.SetPenSize(1);
    g.SetForeColor(QColor(Qt::black));
    g.DrawRect(0, 0, dPageWidth, dPageHeight);
    g.SetPenSize(1);
    g.SetForeColor(QColor(0x66, 0xCC, 0xFF));
    g.DrawRect(whole(dLeftMargin), whole(dTopMargin), whole(dPageWidth - dLeftMargin - dRightMargin),
               whole(dPageHeight - dTopMargin - dBottomMargin));
    g.PopClip();
}

// ---- mouse ----

void DesignCanvasWidget::MouseMove(int x, int y)
{
    // Widget to page coordinates, the reverse of the shift in Paint. With a scroll origin of -50
    // and a page offset of 200, widget x 300 is page x 150.
    const int px = x - xOrigin - iPageXOffset;
    const int py = y - yOrigin - iPageYOffset;
    RaiseMouseCoordinates(px, py);
    if (aroBands.empty())
        return;

    const PrintBandRef &last = aroBands.back();
    // The area reaches 10 units per band below the last band's bottom: four bands ending at 300
    // give a height of 340. A null last band counts as ending at 0.
    const double hoverHeight = (last ? last->Bottom() : 0) + 10.0 * double(aroBands.size());
    const double hoverWidth = dPageWidth - dLeftMargin - dRightMargin;
    if (px < dLeftMargin || px > dLeftMargin + hoverWidth || py < dTopMargin || py > dTopMargin + hoverHeight) {
        // Outside the area all hover state goes at once; otherwise the next press would still act
        // on the band or item the pointer has left.
        DraggingBand = -1;
        oMouseInBand = nullptr;
        oHoverOverItem = nullptr;
        setCursor(Qt::ArrowCursor);
        return;
    }

    // An index into aroBands, or negative when no band edge is at this height. It is recorded
    // without a button held, so that MouseDown knows whether to start a band resize.
    DraggingBand = OnHandle(py);
    setCursor(DraggingBand >= 0 ? Qt::SizeVerCursor : Qt::ArrowCursor);

    oMouseInBand = InBand(py);
    if (!oMouseInBand) {
        oHoverOverItem = nullptr;
        return;
    }
    oHoverOverItem = InItem(px, py);
    if (!oHoverOverItem || !oHoverOverItem->Selected)
        return;

    // The handles of a selected item take precedence over a band edge, so this replaces the cursor
    // set above. MouseDown tests the item before the band in the same way.
    const QString handle = oHoverOverItem->OnItemSizingHandle(px, py);
    if (handle == QLatin1String("UpperLeft") || handle == QLatin1String("LowerRight"))
        setCursor(Qt::SizeFDiagCursor);
    else if (handle == QLatin1String("UpperRight") || handle == QLatin1String("LowerLeft"))
        setCursor(Qt::SizeBDiagCursor);
    else if (handle == QLatin1String("LineLeft") || handle == QLatin1String("LineRight"))
        setCursor(Qt::SizeAllCursor);
    else
        setCursor(Qt::ArrowCursor);
}

bool DesignCanvasWidget::IsInReport(const PrintItemRef &item) const
{
    // Both links are checked: the item's band must still be in the report, and that band must
    // still list the item. After an undo, an item can point to a band that is no longer part of
    // the design. A null item is not in the report.
    const PrintBandRef band = item ? item->Band() : nullptr;
    if (!band || std::find(aroBands.begin(), aroBands.end(), band) == aroBands.end())
        return false;
    const PrintItemList &items = band->Items();
    return std::find(items.begin(), items.end(), item) != items.end();
}

void DesignCanvasWidget::MouseExit()
{
    oMouseInBand = nullptr;
    oHoverOverItem = nullptr;
}

bool DesignCanvasWidget::MouseDown(int x, int y, bool contextual)
{
    // The result says whether a drag has begun; mousePressEvent keeps it, and without it later
    // moves and the release are ignored.
    setFocus(Qt::MouseFocusReason);
    const int px = x - xOrigin - iPageXOffset;
    const int py = y - yOrigin - iPageYOffset;
    // LastX and LastY move along with the drag, while DownX and DownY keep the press point, where
    // the menu's Add commands put their new item. A contextual press sets these and leaves the
    // selection alone.
    LastX = DownX = px;
    LastY = DownY = py;
    if (contextual)
        return false;

    // What the pointer was over at the last move may have left the report
    // since (deleted, cut, or the whole design put back by Undo); a press must
    // not pick up an item that is no longer there.
    if (oHoverOverItem && !IsInReport(oHoverOverItem))
        oHoverOverItem = nullptr;
    if (oMouseInBand && std::find(aroBands.begin(), aroBands.end(), oMouseInBand) == aroBands.end())
        oMouseInBand = nullptr;
    // An index left from the last move can lie past the end once bands are gone: index 4 is
    // invalid when four bands remain.
    if (DraggingBand >= int(aroBands.size()))
        DraggingBand = -1;

    if (oHoverOverItem) {
        const PrintItemRef item = oHoverOverItem;
        DragType = QStringLiteral("Dragging");
        DeselectAnyBands();
        // Only a selected item shows handles.
        const QString handle = item->Selected ? item->OnItemSizingHandle(px, py) : QString();
        if (!handle.isEmpty()) {
            // The state is captured now, before anything moves, but MouseUp adds it to the undo
            // list only after a real drag. A plain click on an item therefore leaves no undo step.
            moDragUndo = UndoSetup();
            moDragUndo->Action = QStringLiteral("Resize Item(s)");
            DragType = handle;
        } else {
            moDragUndo = UndoSetup();
            moDragUndo->Action = QStringLiteral("Move Item(s)");
            // Shift adds the item to the selection or takes it out. Without Shift, an unselected
            // item becomes the sole selection, while a selected one keeps the whole selection, so
            // that several items can be dragged together.
            if (IsShiftDown()) {
                ToggleItemSelection(item);
            } else if (!item->Selected) {
                ClearSelections();
                ToggleItemSelection(item);
            }
            update();
        }
        return true;
    }

    // Neither an item nor a band edge was hit, so a selection rectangle starts with no size at the
    // press point. Shift keeps what is selected already.
    if (DraggingBand == -1) {
        DragType = QStringLiteral("Selection");
        if (!IsShiftDown())
            ClearSelections();
        auto rubber = std::make_shared<PrintSelectionRect>(this);
        rubber->Left = px;
        rubber->SetTop(py);
        rubber->Width = 0;
        rubber->Height = 0;
        SelectionRectItem = rubber;
        return true;
    }

    // Recorded at the press, before BandResize can change a height; item drags wait for the
    // release instead.
    UndoAdd(QStringLiteral("Resize Band"));
    DragType = QStringLiteral("Band");
    // BandResize uses MinimumHeight as its lower limit, so it is brought up to date with the
    // band's items before the first drag step.
    if (DraggingBand < int(aroBands.size()) && aroBands[size_t(DraggingBand)])
        aroBands[size_t(DraggingBand)]->UpdateMinimumHeight();
    return true;
}

void DesignCanvasWidget::MouseDrag(int x, int y)
{
    const int px = x - xOrigin - iPageXOffset;
    const int py = y - yOrigin - iPageYOffset;
    RaiseMouseCoordinates(px, py);
    // A move that stays on the same page point is no drag, so mbDidDrag stays false and the
    // release adds no undo step.
    if (px == LastX && py == LastY)
        return;
    mbDidDrag = true;

    // The distance since the last step, not since the press; the drag methods add up these small
    // steps.
    const int dx = px - LastX;
    const int dy = py - LastY;
    // No movement along an axis counts as Down or Right: a step of -3 across and 0 down gives
    // "DownLeft".
    const QString direction = QLatin1String(py < LastY ? "Up" : "Down") + QLatin1String(px < LastX ? "Left" : "Right");

    if (DragType == QLatin1String("Band")) {
        if (DraggingBand != -1) {
            BandResize(px, py);
            // A report without a footer scrolls by the band's edge alone.
            const PrintBandRef footer = GetBandByType(QStringLiteral("Footer"));
            const QRectF edge(0, oMouseInBand ? oMouseInBand->Bottom() : double(py), width(), footer ? footer->Height : 0);
            ScrollAdjust(dx, dy, direction, &edge);
        }
    } else if (DragType == QLatin1String("Dragging")) {
        DragItems(px, py, dx, dy);
        ScrollAdjust(dx, dy, direction, nullptr);
    } else if (DragType == QLatin1String("UpperRight") || DragType == QLatin1String("LowerRight")) {
        ResizeItemRight(DragType, dx, dy);
        ScrollAdjust(dx, dy, direction, nullptr);
        if (DragType == QLatin1String("LowerRight"))
            AdjustBandMembers();
    } else if (DragType == QLatin1String("UpperLeft") || DragType == QLatin1String("LowerLeft")) {
        ResizeItemLeft(DragType, dx, dy);
        ScrollAdjust(dx, dy, direction, nullptr);
        if (DragType == QLatin1String("LowerLeft"))
            AdjustBandMembers();
    } else if (DragType == QLatin1String("LineLeft") || DragType == QLatin1String("LineRight")) {
        ResizeLine(DragType, dx, dy);
        ScrollAdjust(dx, dy, direction, nullptr);
        AdjustBandMembers();
    } else if (DragType == QLatin1String("Selection")) {
        HandleSelection(px, py, dx, dy, direction);
    }

    // Must come after the branches above: BandResize still compares its y with the old LastY.
    LastX = px;
    LastY = py;
    update();
}

void DesignCanvasWidget::MouseUp(int, int)
{
    DragConstrain.clear();
    if (DragType == QLatin1String("Selection"))
        SelectionRectItem = nullptr;
    // A click on an empty spot, or a selection rectangle that caught nothing, selects the band
    // under the pointer. This must run before DraggingBand is reset below, since a value of 0 or
    // more tells that a band edge was dragged.
    if (DraggingBand < 0 && SelectedItems().empty() && oMouseInBand)
        oMouseInBand->Selected = true;
    DragType.clear();
    DraggingBand = -1;
    // Needs both: the snapshot exists from the press on an item, and mbDidDrag tells that the
    // pointer really moved.
    if (moDragUndo && mbDidDrag)
        UndoAdd(moDragUndo);
    mbDidDrag = false;
    moDragUndo = nullptr;
    RaiseSelectionChanged(SelectedItems());
    update();
}

void DesignCanvasWidget::mousePressEvent(QMouseEvent *event)
{
    m_eventModifiers = event->modifiers();
    // Clears the stored modifiers on each way out, the early return included, so that a later
    // IsShiftDown does not answer from an old event.
    const ScopeGuard forget([this] { m_eventModifiers.reset(); });
    // Only the first button of a press starts one; others join it.
    if (event->buttons() != event->button())
        return;
    const QPoint at = event->position().toPoint();
    // The right button makes a contextual press, for which MouseDown returns false, so no drag
    // follows it.
    m_pressAccepted = MouseDown(at.x(), at.y(), event->button() == Qt::RightButton);
    event->accept();
}

void DesignCanvasWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click is a press like the first.
    mousePressEvent(event);
}

void DesignCanvasWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_eventModifiers = event->modifiers();
    const ScopeGuard forget([this] { m_eventModifiers.reset(); });
    const QPoint at = event->position().toPoint();
    // Without a button the move updates the hover state; with one it drags, provided MouseDown
    // accepted the press. A move with the right button held does neither.
    if (event->buttons() == Qt::NoButton)
        MouseMove(at.x(), at.y());
    else if (m_pressAccepted)
        MouseDrag(at.x(), at.y());
}

void DesignCanvasWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_eventModifiers = event->modifiers();
    const ScopeGuard forget([this] { m_eventModifiers.reset(); });
    // The drag ends when the last button goes up; releasing one of two held buttons lets it go on.
    if (!m_pressAccepted || event->buttons() != Qt::NoButton)
        return;
    m_pressAccepted = false;
    const QPoint at = event->position().toPoint();
    MouseUp(at.x(), at.y());
}

void DesignCanvasWidget::leaveEvent(QEvent *event)
{
    MouseExit();
    ScrollCanvas::leaveEvent(event);
}

// ---- band stacking and resizing ----

void DesignCanvasWidget::AdjustBandMembers() {}

void DesignCanvasWidget::BandResize(int, int y)
{
    if (y == LastY || DraggingBand < 0 || DraggingBand >= int(aroBands.size()))
        return;
    // Holds its own reference to the band while its height and the bands below change.
    const PrintBandRef band = aroBands[size_t(DraggingBand)];
    if (!band)
        return;
    double e = std::abs(LastY - y);
    // Bands are stacked, so each one after the resized band shifts by the same amount, which keeps
    // the distances between them.
    const auto moveFollowing = [this](double by) {
        for (size_t i = size_t(DraggingBand) + 1; i < aroBands.size(); ++i) {
            if (aroBands[i])
                aroBands[i]->SetTop(aroBands[i]->Top() + by);
        }
    };
    if (LastY < y) {
        const PrintBandRef &last = aroBands.back();
        // The space left between the last band and the bottom margin limits the growth. With a
        // page of 800, a margin of 40 and the last band ending at 750, the room is 10, so a drag
        // of 25 adds 10. With no room nothing changes.
        const double room = (dPageHeight - dBottomMargin) - (last ? last->Bottom() : 0);
        if (room > 0) {
            e = std::trunc(std::min(e, room));
            // A negative height read from a file shows as an empty body: the
            // band grows from what the user sees.
            band->Height = band->DesignHeight() + e;
            moveFollowing(e);
        }
    } else if (band->Height - e >= band->MinimumHeight) {
        // With a height of 50 and a minimum of 40, a step of 8 up gives 42. A step of 12 would go
        // below the minimum and is dropped whole, not shortened to 10.
        band->Height -= e;
        moveFollowing(-e);
    } else if (band->MinimumHeight > band->Height) {
        // The band is smaller than its items need: it snaps to their size.
        const double grow = std::trunc(band->MinimumHeight - band->Height);
        band->Height = band->MinimumHeight;
        // The band grew although the pointer went up, so the bands below move down.
        moveFollowing(grow);
    }
    update();
}

// ---- keyboard and selection commands ----

bool DesignCanvasWidget::KeyDown(int virtualKey)
{
    // The keys act on a selection only. Each nudge records its undo step before moving the items;
    // DeleteSelection records its own.
    if (!SelectedItems().empty()) {
        switch (virtualKey) {
        case kKeyDelete:
        case kKeyForwardDelete:
            DeleteSelection();
            break;
        case kKeyUp:
            UndoAdd(mStrings::Nudge_Up());
            NudgeItems(QStringLiteral("up"));
            break;
        case kKeyDown:
            UndoAdd(mStrings::Nudge_Down());
            NudgeItems(QStringLiteral("down"));
            break;
        case kKeyRight:
            UndoAdd(mStrings::Nudge_Right());
            NudgeItems(QStringLiteral("right"));
            break;
        case kKeyLeft:
            UndoAdd(mStrings::Nudge_Left());
            NudgeItems(QStringLiteral("left"));
            break;
        default:
            break;
        }
    }
    update();
    return true;
}

void DesignCanvasWidget::keyPressEvent(QKeyEvent *event)
{
    m_eventModifiers = event->modifiers();
    const ScopeGuard forget([this] { m_eventModifiers.reset(); });
    // Stays -1 for a key without a command, for which KeyDown just repaints.
    int code = -1;
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Backspace and Delete have separate codes, but KeyDown treats both as a deletion.
        code = kKeyDelete;
        break;
    case Qt::Key_Delete:
        code = kKeyForwardDelete;
        break;
    case Qt::Key_Left:
        code = kKeyLeft;
        break;
    case Qt::Key_Right:
        code = kKeyRight;
        break;
    case Qt::Key_Down:
        code = kKeyDown;
        break;
    case Qt::Key_Up:
        code = kKeyUp;
        break;
    default:
        break;
    }
    if (KeyDown(code))
        event->accept();
}

void DesignCanvasWidget::ClearSelections()
{
    // Goes through SelectedItems, so selected bands are cleared along with items. DeselectAllItems
    // leaves the bands' own flags alone, and DeselectAnyBands clears nothing but those.
    for (const PrintItemRef &item : SelectedItems())
        item->Selected = false;
    update();
}

void DesignCanvasWidget::DeselectAllItems()
{
    for (const PrintBandRef &band : aroBands) {
        if (!band)
            continue;
        for (const PrintItemRef &item : band->Items()) {
            if (item)
                item->Selected = false;
        }
    }
}

void DesignCanvasWidget::DeselectAnyBands()
{
    for (const PrintBandRef &band : aroBands) {
        if (band)
            band->Selected = false;
    }
}

void DesignCanvasWidget::DeleteSelection()
{
    // A list of its own, so that removing items from their bands cannot disturb the loop below.
    const PrintItemList selection = SelectedItems();
    // A band selected alone is not deleted; the user is pointed to the bands editor. In a larger
    // selection the loop skips bands and removes the rest.
    if (selection.size() == 1 && isBand(selection.front())) {
        MessageBox(mStrings::kYouCannotDeleteTheseGroups() + QStringLiteral("\n\n") + mStrings::kUseTheBandsEditor());
    } else {
        UndoAdd(mStrings::Delete_Items());
        for (const PrintItemRef &item : selection) {
            if (isBand(item))
                continue;
            if (const PrintBandRef band = item->Band())
                band->RemoveItem(item);
        }
        RaiseBandObjectsUpdated(selection.empty() ? nullptr : selection.back()->Band());
    }
    RaiseSelectionChanged(SelectedItems());
    update();
}

bool DesignCanvasWidget::CanDeleteSelection() const
{
    // True as soon as one selected item is not a band. The menu uses it to disable Delete, and
    // ContextualMenuAction to avoid the message DeleteSelection shows for a lone band.
    for (const PrintItemRef &item : SelectedItems())
        if (!isBand(item))
            return true;
    return false;
}

void DesignCanvasWidget::SelectAllItems()
{
    PrintItemList all;
    for (const PrintBandRef &band : aroBands) {
        // Hidden bands and hidden items stay out, so that a later command does not change
        // something the user cannot see.
        if (!band || !IsShown(*band))
            continue;
        for (const PrintItemRef &item : band->Items())
            if (item && IsShown(*item))
                all.push_back(item);
    }
    SelectItems(&all);
    update();
}

std::pair<bool, bool> DesignCanvasWidget::CopyCutPasteEnabled() const
{
    const PrintItemList selection = SelectedItems();
    // Stays true only while each selected item is copyable, has a band, and shares the band index
    // of the first one. One item from band 1 and one from band 2 disable Copy and Cut.
    bool copyable = !selection.empty();
    qint64 bandIndex = 0;
    for (size_t i = 0; copyable && i < selection.size(); ++i) {
        const PrintItemRef &item = selection[i];
        const PrintBandRef band = item->Band();
        if (!IsItemCopyable(item.get()) || !band) {
            copyable = false;
        } else if (i == 0) {
            bandIndex = band->Index;
        } else if (band->Index != bandIndex) {
            copyable = false;
        }
    }
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    const bool hasData = clipboard && clipboard->hasFormat(kClipboardType);
    // Starts false for an empty selection; otherwise the loop would pass with no items and offer
    // Paste with nothing selected.
    bool onlyBands = !selection.empty();
    for (const PrintItemRef &item : selection)
        onlyBands = onlyBands && isBand(item);
    // First for Copy and Cut, second for Paste. Pasting needs the designer's own data on the
    // clipboard and a selection that is either copyable or made of bands alone.
    return {copyable, hasData && (copyable || onlyBands)};
}

void DesignCanvasWidget::CopyCutPasteState(const MenuItemRef &copyItem, const MenuItemRef &cutItem,
                                           const MenuItemRef &pasteItem)
{
    const auto [copy, paste] = CopyCutPasteEnabled();
    // A caller may pass null for an entry it does not have.
    for (const MenuItemRef &item : {copyItem, cutItem}) {
        if (item)
            item->Enabled = copy;
    }
    if (pasteItem)
        pasteItem->Enabled = paste;
}

void DesignCanvasWidget::CopyCutPasteState(QAction *copyItem, QAction *cutItem, QAction *pasteItem)
{
    const auto [copy, paste] = CopyCutPasteEnabled();
    for (QAction *item : {copyItem, cutItem}) {
        if (item)
            item->setEnabled(copy);
    }
    if (pasteItem)
        pasteItem->setEnabled(paste);
}

// ---- context menu ----

namespace {

MenuItemRef entry(const QString &text, bool named = true)
{
    // ContextualMenuAction goes by the Name and falls back to the Text when the Name is empty, so
    // both kinds of row find their command.
    MenuItemRef item = MenuItem::New(text);
    if (named)
        item->Name = text;
    return item;
}

}  // namespace

bool DesignCanvasWidget::ConstructContextualMenu(const MenuItemRef &base, int x, int y)
{
    // Fills base for one of three cases: a band alone, several items, or one item. False means
    // there is nothing to show, as when no data wrapper is set or nothing is selected.
    if (!oDBWrapper || !base)
        return false;
    const int px = x - xOrigin - iPageXOffset;
    const int py = y - yOrigin - iPageYOffset;

    if (SelectionIsOnlyBand() && oMouseInBand) {
        if (InBandIndex(py) < 0)
            return false;
        // The Add commands and a chosen field use this point, so it must be where the menu was
        // opened.
        DownX = px;
        DownY = py;
        MenuItemRef fields = oDBWrapper->BuildSchemaMenuCompact();
        // Without a schema menu an empty one takes its place, so the Add Field row is still there.
        if (!fields)
            fields = MenuItem::New(QString());
        fields->Text = mStrings::Add_Field();
        fields->Submenu = true;
        base->Append(fields);
        base->Append(MenuItem::New(QStringLiteral("-")));
        base->Append(entry(mStrings::Add_Text()));
        base->Append(entry(mStrings::Add_Picture()));
        base->Append(entry(mStrings::Add_Rect()));
        base->Append(entry(mStrings::Add_Oval()));
        base->Append(MenuItem::New(QStringLiteral("-")));
        base->Append(entry(mStrings::Edit_Bands()));
        base->Append(MenuItem::New(QStringLiteral("-")));
        base->Append(entry(mStrings::Minimize_Band_Size(), false));
        AppendClipboardEntries(base);
        return true;
    }

    const PrintItemList selection = SelectedItems();
    if (selection.size() >= 2) {
        for (const QString &text : {mStrings::Duplicate(), mStrings::Align_Left_Edges(), mStrings::Align_Top_Edges(),
                                    mStrings::Align_Right_Edges(), mStrings::Align_Bottom_Edges(),
                                    mStrings::Distribute_Horizontally(), mStrings::Distribute_Vertically()})
            base->Append(entry(text, false));
        // Labels can be made for fields only, so these rows need at least one field in the
        // selection.
        if (SelectionIncludesPrintField()) {
            base->Append(MenuItem::New(QStringLiteral("-")));
            base->Append(entry(mStrings::Create_Field_Labels_Left(), false));
            base->Append(entry(mStrings::Create_Field_Labels_Abov(), false));
            base->Append(entry(mStrings::Create_Field_Labels_In_H(), false));
        }
        AppendClipboardEntries(base);
        return true;
    }

    if (selection.size() == 1) {
        // The stacking commands and Duplicate Right act on oHoverOverItem. Setting it to the
        // selected item makes them work on the selection even when the pointer is over something
        // else.
        oHoverOverItem = selection.front();
        // Without a band under the pointer there is no list to restack in.
        static const PrintItemList none;
        const PrintItemList &list = oMouseInBand ? oMouseInBand->Items() : none;
        // One answer serves two rows each: an item that cannot go forward cannot go to the front
        // either, and likewise for back.
        const bool forward = oHoverOverItem->CanMoveForward(list);
        const bool back = oHoverOverItem->CanMoveBack(list);
        const auto add = [&base](const QString &text, bool enabled) {
            MenuItemRef item = entry(text, false);
            item->Enabled = enabled;
            base->Append(item);
        };
        add(mStrings::Move_Forward(), forward);
        add(mStrings::Move_Backward(), back);
        add(mStrings::Move_To_Front(), forward);
        add(mStrings::Move_To_Back(), back);
        base->Append(MenuItem::New(QStringLiteral("-")));
        add(mStrings::Duplicate(), true);
        if (SelectionIncludesPrintField()) {
            add(mStrings::Duplicate_Right(), true);
            base->Append(MenuItem::New(QStringLiteral("-")));
            add(mStrings::Create_Field_Label_Left(), true);
            add(mStrings::Create_Field_Label_Above(), true);
            add(mStrings::Create_Field_Label_In_He(), true);
        }
        base->Append(MenuItem::New(QStringLiteral("-")));
        base->Append(BuildStyleMenu());
        AppendClipboardEntries(base);
        return true;
    }
    return false;
}

void DesignCanvasWidget::AppendClipboardEntries(const MenuItemRef &base)
{
    // The Edit menu's commands, where the pointer is.
    const auto [copy, paste] = CopyCutPasteEnabled();
    base->Append(MenuItem::New(QStringLiteral("-")));
    const auto add = [&base](const QString &text, bool enabled) {
        MenuItemRef item = entry(text, false);
        item->Enabled = enabled;
        base->Append(item);
    };
    add(kMenuCut, copy);
    add(kMenuCopy, copy);
    add(kMenuPaste, paste);
    // Has its own condition: items from two bands cannot be copied together but can be deleted.
    add(kMenuDelete, CanDeleteSelection());
}

bool DesignCanvasWidget::ContextualMenuAction(const MenuItemRef &item)
{
    // Null is what PopUpMenu returns when the user closes the menu without choosing.
    if (!item)
        return false;
    const QString v = item->Name.isEmpty() ? item->Text : item->Name;
    const auto is = [&v](const QString &text) { return TextEquals(v, text); };
    static const PrintItemList none;
    // The band's own list rather than a copy, or null without a band under the pointer, in which
    // case the four stacking commands do nothing.
    const auto stackingList = [this]() -> PrintItemList * {
        return oMouseInBand ? &oMouseInBand->Items() : nullptr;
    };

    if (is(kMenuCut)) {
        HandleEditCut();
    } else if (is(kMenuCopy)) {
        HandleEditCopy();
    } else if (is(kMenuPaste)) {
        HandleEditPaste();
    } else if (is(kMenuDelete)) {
        if (CanDeleteSelection())
            DeleteSelection();
    } else if (is(mStrings::Edit_Bands())) {
        ShowBandEditor();
    } else if (is(kMenuEditStyles)) {
        // The editor is the host's: it works on the whole report's styles.
        if (EditStyles)
            EditStyles();
    } else if (is(mStrings::Add_Text())) {
        AddText(DownX, DownY);
    } else if (is(mStrings::Add_Rect())) {
        AddRect(DownX, DownY);
    } else if (is(mStrings::Add_Oval())) {
        AddOval(DownX, DownY);
    } else if (is(mStrings::Add_Picture())) {
        AddPicture(DownX, DownY);
    } else if (is(mStrings::Align_Left_Edges())) {
        AlignEdges(QStringLiteral("left"), SelectedItems());
    } else if (is(mStrings::Align_Right_Edges())) {
        AlignEdges(QStringLiteral("right"), SelectedItems());
    } else if (is(mStrings::Align_Top_Edges())) {
        AlignEdges(QStringLiteral("top"), SelectedItems());
    } else if (is(mStrings::Align_Bottom_Edges())) {
        AlignEdges(QStringLiteral("bottom"), SelectedItems());
    } else if (is(mStrings::Move_Forward())) {
        if (PrintItemList *list = stackingList())
            HandleMoveForward(oHoverOverItem, *list);
    } else if (is(mStrings::Move_Backward())) {
        if (PrintItemList *list = stackingList())
            HandleMoveBackward(oHoverOverItem, *list);
    } else if (is(mStrings::Move_To_Front())) {
        if (PrintItemList *list = stackingList())
            HandleMoveToFront(oHoverOverItem, *list);
    } else if (is(mStrings::Move_To_Back())) {
        if (PrintItemList *list = stackingList())
            HandleMoveToBack(oHoverOverItem, *list);
    } else if (is(mStrings::Duplicate())) {
        DuplicateItems();
    } else if (is(mStrings::Duplicate_Right())) {
        DuplicateRight(oHoverOverItem);
    } else if (is(mStrings::Create_Field_Label_Left()) || is(mStrings::Create_Field_Labels_Left())) {
        AddLabelsLeft();
    } else if (is(mStrings::Distribute_Horizontally())) {
        DistributeHorizontally();
    } else if (is(mStrings::Distribute_Vertically())) {
        DistributeVertically();
    } else if (is(mStrings::Create_Field_Label_Above()) || is(mStrings::Create_Field_Labels_Abov())) {
        AddLabelsAbove();
    } else if (is(mStrings::Create_Field_Label_In_He()) || is(mStrings::Create_Field_Labels_In_H())) {
        AddLabelsToHeader();
    } else if (is(mStrings::Minimize_Band_Size())) {
        MinimizeBandSize();
    } else if (!item->Name.isEmpty()) {
        // A named row that matched no command above is taken as a field from the schema menu. A
        // new named command must therefore be tested before this branch, or choosing it would add
        // a field of that name.
        AddField(DownX, DownY, item->Name);
    } else if (const PrintStyleRef style = DictStyles::Lookup(item->Tag.StringValue(), nullptr)) {
        // Style rows have neither Name nor Text, so they fall through to here and are found by the
        // style name in their Tag.
        ApplyStyle(style);
    }
    RaiseSelectionChanged(SelectedItems());
    update();
    return false;
}

void DesignCanvasWidget::contextMenuEvent(QContextMenuEvent *event)
{
    auto base = MenuItem::New(QString());
    if (!ConstructContextualMenu(base, event->pos().x(), event->pos().y()))
        return;
    event->accept();
    // The menu is built from widget coordinates but shown at screen coordinates.
    ContextualMenuAction(PopUpMenu(base, event->globalPos(), this));
}

// ---- styles ----

void DesignCanvasWidget::ApplyStyle(const PrintStyleRef &style)
{
    if (!style)
        return;
    const PrintItemList selected = SelectedItems();
    // Recorded like every other edit of the design, so the step can be
    // undone and the report counts as changed: without it, closing the
    // window straight after applying a style lost the new look unasked.
    const bool takesStyles = std::any_of(selected.begin(), selected.end(), [](const PrintItemRef &item) {
        return dynamic_cast<PrintText *>(item.get()) || dynamic_cast<PrintRect *>(item.get()) ||
               dynamic_cast<PrintOval *>(item.get());
    });
    // A selection without a text, rectangle or oval would not change, so it gets no undo step.
    if (takesStyles)
        UndoAdd(QStringLiteral("Apply Style"));
    // Items of other kinds are passed over, so a mixed selection is styled as far as it can be.
    for (const PrintItemRef &item : selected) {
        if (auto *text = dynamic_cast<PrintText *>(item.get()))
            text->ApplyStyle(*style);
        else if (auto *rect = dynamic_cast<PrintRect *>(item.get()))
            rect->ApplyStyle(*style);
        else if (auto *oval = dynamic_cast<PrintOval *>(item.get()))
            oval->ApplyStyle(*style);
    }
}

MenuItemRef DesignCanvasWidget::BuildStyleMenu()
{
    BuildStyles(&aroBands, false);
    MenuItemRef parent = MenuItem::New(QStringLiteral("Styles"));
    for (const DictStyles::Entry &pair : DictStyles::Snapshot()) {
        if (!pair.second)
            continue;
        // The row shows a picture of the style instead of words. The Tag carries the name by which
        // ContextualMenuAction looks the style up.
        MenuItemRef row = MenuItem::New(QString());
        row->Tag = Variant(pair.second->Name);
        row->Icon = pair.second->Draw();
        parent->Append(row);
    }
    // The styles offered here are made and changed in the editor: it is
    // reached from where they are chosen, not only from the Report menu.
    parent->Append(MenuItem::New(QStringLiteral("-")));
    parent->Append(entry(kMenuEditStyles));
    return parent;
}

// ---- alignment and distribution ----

void DesignCanvasWidget::AlignEdges(const QString &edge, const PrintItemList &items)
{
    // Compared in lower case, so "Left" works like "left". An unknown edge returns before an undo
    // step is recorded.
    const QString side = edge.toLower();
    QString action;
    if (side == QLatin1String("left"))
        action = mStrings::Align_Left_Edges();
    else if (side == QLatin1String("right"))
        action = mStrings::Align_Right_Edges();
    else if (side == QLatin1String("top"))
        action = mStrings::Align_Top_Edges();
    else if (side == QLatin1String("bottom"))
        action = mStrings::Align_Bottom_Edges();
    else
        return;
    UndoAdd(action);

    const bool leastSide = side == QLatin1String("left") || side == QLatin1String("top");
    // Left and top look for the smallest value, starting above any expected position; right and
    // bottom look for the largest, starting at 0. Left edges at 40.6 and 12.9 give first 40, then
    // 12, and both items move to 12.
    double line = leastSide ? 100000 : 0;
    for (const PrintItemRef &item : items) {
        if (side == QLatin1String("left"))
            line = std::trunc(std::min(item->Left, line));
        else if (side == QLatin1String("top"))
            line = std::trunc(std::min(item->Top(), line));
        else if (side == QLatin1String("right"))
            line = std::trunc(std::max(item->Right(), line));
        else
            line = std::trunc(std::max(item->Bottom(), line));
    }
    // A second pass, as the line is not known until all items are measured. Right and bottom keep
    // the size: with the line at 120, an item 30 wide gets Left 90.
    for (const PrintItemRef &item : items) {
        if (side == QLatin1String("left"))
            item->Left = line;
        else if (side == QLatin1String("top"))
            item->SetTop(line);
        else if (side == QLatin1String("right"))
            item->Left = line - item->Width;
        else
            item->SetTop(line - item->Height);
    }
}

void DesignCanvasWidget::DistributeHorizontally()
{
    PrintItemList items = SelectedItems();
    UndoAdd(mStrings::Distribute_Horizontally());
    // Nothing selected gives nothing to spread.
    if (items.empty())
        return;
    const double last = double(items.size()) - 1;
    // Orders the items from left to right by whole units; items with equal positions keep the
    // order of the selection.
    std::stable_sort(items.begin(), items.end(),
                     [](const PrintItemRef &a, const PrintItemRef &b) { return std::trunc(a->Left) < std::trunc(b->Left); });
    const double start = std::trunc(items.front()->Left);
    const double end = std::trunc(items.back()->Left + items.back()->Width);
    // Items get one common width with gaps of 3 between them. Three items from 0 to 306 give (306
    // - 0 - 6) / 3 = 100 and stand at 0, 103 and 206. Fractions are cut, so the row may end a
    // little short.
    const double itemWidth = std::trunc((end - start - 3 * last) / (last + 1));
    double x = start;
    for (const PrintItemRef &item : items) {
        item->Left = x;
        item->Width = itemWidth;
        x += itemWidth + 3;
    }
}

void DesignCanvasWidget::DistributeVertically()
{
    PrintItemList items = SelectedItems();
    UndoAdd(mStrings::Distribute_Vertically());
    // One item has no gap to share; none has nothing to move.
    if (items.size() < 2)
        return;
    const double last = double(items.size()) - 1;
    double heights = 0;
    // Unlike the horizontal case, sizes are kept and only the gaps are made equal, so the total
    // height is needed first.
    for (const PrintItemRef &item : items)
        heights += item->Height;
    std::stable_sort(items.begin(), items.end(),
                     [](const PrintItemRef &a, const PrintItemRef &b) { return std::trunc(a->Top()) < std::trunc(b->Top()); });
    const double start = items.front()->Top();
    const double end = items.back()->Top() + items.back()->Height;
    // Heights of 20, 30 and 10 between 0 and 100 leave 40 for two gaps, so the items stand at 0,
    // 40 and 90. When the items are taller than the space, the gap is negative and they overlap
    // evenly.
    const double gap = (end - start - heights) / last;
    double y = start;
    for (const PrintItemRef &item : items) {
        item->SetTop(y);
        y += item->Height + gap;
    }
    AdjustBandMembers();
}

// ---- dropping ----

void DesignCanvasWidget::DropObject(const DragItem &obj, int)
{
    const int x = obj.DropLeft - xOrigin - iPageXOffset;
    // The 20 equals the page offset that Paint sets from the top.
    const int y = obj.DropTop - 20 - yOrigin;

    if (obj.TextAvailable) {
        ClearSelections();
        const QString &text = obj.Text;
        if (text.isEmpty())
            return;
        // Text such as "Total: 12" becomes a constant made from the part before the colon,
        // "Total". With more than one separator the drop adds nothing.
        if (text.contains(QLatin1String(": "))) {
            const QStringList parts = text.split(QStringLiteral(": "));
            if (parts.size() != 2)
                return;
            AddConstant(x, y, parts.front());
        } else if (TextEquals(text, mStrings::New_Text())) {
            AddText(x, y);
        } else if (TextEquals(text, mStrings::New_Image())) {
            AddPicture(x, y);
        } else if (TextEquals(text, mStrings::New_Rect())) {
            AddRect(x, y);
        } else if (TextEquals(text, mStrings::New_Oval())) {
            AddOval(x, y);
        } else if (TextEquals(text, mStrings::New_Line())) {
            AddLine(x, y);
        } else if (TextEquals(text, mDesignerStrings::New_Barcode())) {
            AddBarcode(x, y);
        } else {
            // Text that names none of the new item kinds is taken as a field name.
            AddField(x, y, text);
        }
        // The drag may have come from another control; with the focus here, the arrow and delete
        // keys work on the canvas at once.
        setFocus(Qt::OtherFocusReason);
        RaiseSelectionChanged(SelectedItems());
        return;
    }

    if (obj.FolderItemAvailable) {
        ClearSelections();
        QImageReader reader(obj.FolderItem);
        // A file that cannot be read as a picture gives a null image, and the drop ends without a
        // message.
        const QImage picture = reader.read();
        if (picture.isNull())
            return;
        QString name;
        try {
            name = ImageLibrary::StoreImage(obj.FolderItem, picture);
        } catch (const IOException &failure) {
            // A picture that could not be written is a failed drop the user
            // is told about, not a fault of the program.
            MessageBox(failure.Message());
            return;
        }
        // The item refers to the picture by the name the library returned; an empty name adds no
        // item.
        if (!name.isEmpty())
            AddPicture(x, y, name);
    }
}

namespace {

// A file dragged from a file manager also carries its address as text; such
// a drag is a file drop, not a field name.
DesignCanvasWidget::DragItem dragItemOf(const QMimeData *mime, const QPoint &at)
{
    DesignCanvasWidget::DragItem item;
    item.DropLeft = at.x();
    item.DropTop = at.y();
    // Neither flag is set then, and DropObject does nothing.
    if (!mime)
        return item;
    QString file;
    QStringList addresses;
    if (mime->hasUrls()) {
        for (const QUrl &url : mime->urls()) {
            addresses << url.toString();
            // The first local file wins; further files of the same drag are not used, though their
            // addresses still count in the comparison below.
            if (file.isEmpty() && url.isLocalFile())
                file = url.toLocalFile();
        }
    }
    const QString text = mime->hasText() ? mime->text() : QString();
    // The text counts as addresses only if its lines equal the address list exactly, in the same
    // order. One extra line makes it ordinary text, which then takes precedence over the file.
    const bool textIsAddresses = !addresses.isEmpty() && text.trimmed().split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                                              Qt::SkipEmptyParts) == addresses;
    if (mime->hasText() && !textIsAddresses) {
        item.TextAvailable = true;
        item.Text = text;
    } else if (!file.isEmpty()) {
        item.FolderItemAvailable = true;
        item.FolderItem = file;
    }
    return item;
}

}  // namespace

void DesignCanvasWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Drops are refused until Open has set m_acceptsDrops. The test looks at the kind of data
    // only; whether a file is a picture shows in DropObject.
    if (m_acceptsDrops && (event->mimeData()->hasText() || event->mimeData()->hasUrls()))
        event->acceptProposedAction();
}

void DesignCanvasWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_acceptsDrops && (event->mimeData()->hasText() || event->mimeData()->hasUrls()))
        event->acceptProposedAction();
}

void DesignCanvasWidget::dropEvent(QDropEvent *event)
{
    // The position is still in widget coordinates; DropObject turns it into page coordinates.
    const DragItem item = dragItemOf(event->mimeData(), event->position().toPoint());
    event->acceptProposedAction();
    DropObject(item, int(event->dropAction()));
}

}  // namespace DEZ_PrintKit
