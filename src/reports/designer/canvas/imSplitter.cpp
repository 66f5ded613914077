/*
 * Moves a bar along one axis of its parent and shifts or resizes the attached controls by the same
 * distance. Mouse events pass through the Handle methods to MoveSplitter, which turns the change
 * in screen position since lastX and lastY into a delta, checks the limits and then runs
 * AdjustControls over the four lists. Docking is an ordinary move to a limit followed by setting
 * the docked state, and the next accepted move clears it. OpenControl must run first, since it
 * fixes the axis.
 */
#include "reports/designer/canvas/imSplitter.h"

#include "platform/GraphicsSurface.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

imSplitter::imSplitter(QWidget *parent) : QWidget(parent) {}

void imSplitter::OpenControl()
{
    // The flag is set before OpenEvent is raised, so a handler that calls OpenControl again
    // returns here. The orientation is read from the size at this moment and a later resize does
    // not change it.
    if (mOpened)
        return;
    mOpened = true;
    // A square bar counts as vertical.
    mIsHorizontal = height() < width();
    setCursor(mIsHorizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    mIsDockedPosition = NotDocked;
    if (OpenEvent)
        OpenEvent();
}

void imSplitter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    OpenControl();
}

QPoint imSplitter::GlobalMousePosition() const
{
    return QCursor::pos();
}

int imSplitter::ParentWidth() const
{
    return parentWidget() ? parentWidget()->width() : 0;
}

int imSplitter::ParentHeight() const
{
    return parentWidget() ? parentWidget()->height() : 0;
}

// The lists hold guarded pointers and own nothing. A control added twice is adjusted twice for
// each move.
void imSplitter::AddControl(QWidget *control, bool before)
{
    // A missing control has nothing to move.
    if (!control)
        return;
    (before ? CtrlArrayBefore : CtrlArrayAfter).emplace_back(control);
}

void imSplitter::AddControlNoResize(QWidget *control, bool before)
{
    if (!control)
        return;
    (before ? CtrlArrayBeforeNoResize : CtrlArrayAfterNoResize).emplace_back(control);
}

void imSplitter::MoveSplitter(int dx, int dy)
{
    const QPoint mouse = GlobalMousePosition();
    // Zero means "take it from the mouse". With lastY 300 and the mouse at 312, a call with (0, 0)
    // gives dy 12.
    if (dx == 0)
        dx = mouse.x() - lastX;
    if (dy == 0)
        dy = mouse.y() - lastY;
    if (dx == 0 && dy == 0)
        return;

    // A move past a limit is refused whole, not clamped.
    if (mIsHorizontal) {
        // The refusal leaves lastY as it was, so the distance adds up until the mouse is back in
        // range. With MinBeforeArea 50, the bar at 60 and lastY 300, a mouse at 280 asks for 40
        // and is refused; at 295 it asks for 55 and the bar moves there.
        const int top = y() + dy;
        if (top < MinBeforeArea || top > ParentHeight() - MinAfterArea)
            return;
        move(x(), top);
    } else {
        const int left = x() + dx;
        if (left < MinBeforeArea || left > ParentWidth() - MinAfterArea)
            return;
        move(left, y());
    }
    if (SplitterMoved)
        SplitterMoved(x(), y());
    const QPoint now = GlobalMousePosition();
    lastX = now.x();
    lastY = now.y();
    // Any accepted move ends the docked state. Undocked is raised before the position is reset, so
    // a handler can still read which end the bar left.
    if (mIsDocked) {
        mIsDocked = false;
        if (mIsDockedPosition == DockedBefore && Undocked)
            Undocked(true);
        else if (mIsDockedPosition == DockedAfter && Undocked)
            Undocked(false);
        mIsDockedPosition = NotDocked;
    }
    AdjustControls(CtrlArrayBefore, true, false, dx, dy);
    AdjustControls(CtrlArrayBeforeNoResize, false, false, dx, dy);
    AdjustControls(CtrlArrayAfter, true, true, dx, dy);
    AdjustControls(CtrlArrayAfterNoResize, false, true, dx, dy);
}

void imSplitter::AdjustControls(const ControlList &controls, bool resize, bool after, int dx, int dy)
{
    const int d = mIsHorizontal ? dy : dx;
    for (const QPointer<QWidget> &control : controls) {
        // A control destroyed since it was added reads as null here; its entry stays in the list
        // and is skipped.
        if (!control)
            continue;
        QRect r = control->geometry();
        if (resize && !after) {
            // Before the bar: the near edge stays, the size follows.
            if (mIsHorizontal)
                r.setHeight(r.height() + d);
            else
                r.setWidth(r.width() + d);
        } else if (resize && after) {
            // After the bar: the near edge moves, the far edge stays.
            if (mIsHorizontal) {
                // The move keeps the height, so the height has to shrink by the same amount. Top
                // 200 and height 100 with d 10 become top 210 and height 90, and the lower edge
                // stays at 300.
                r.moveTop(r.top() + d);
                r.setHeight(r.height() - d);
            } else {
                r.moveLeft(r.left() + d);
                r.setWidth(r.width() - d);
            }
        } else if (mIsHorizontal) {
            r.moveTop(r.top() + d);
        } else {
            r.moveLeft(r.left() + d);
        }
        control->setGeometry(r);
    }
}

void imSplitter::Dock(bool before)
{
    if (mIsDocked)
        return;
    if (mIsHorizontal)
        MoveSplitter(0, before ? MinBeforeArea - y() : ParentHeight() - MinAfterArea - y());
    else
        MoveSplitter(before ? MinBeforeArea - x() : ParentWidth() - MinAfterArea - x(), 0);
    // Set after the move, because MoveSplitter clears the docked state and would raise Undocked
    // for a bar that is just arriving.
    mIsDocked = true;
    mIsDockedPosition = before ? DockedBefore : DockedAfter;
    if (Docked)
        Docked(before);
}

void imSplitter::HandleMouseDown(int x, int y)
{
    const QPoint mouse = GlobalMousePosition();
    lastX = mouse.x();
    lastY = mouse.y();
    if (MouseDown)
        MouseDown(x, y);
}

void imSplitter::HandleMouseDrag(int x, int y)
{
    // Two zeros make MoveSplitter follow the mouse. The local x and y serve the callback alone,
    // since they shift as the bar moves under the mouse.
    MoveSplitter(0, 0);
    if (MouseDrag)
        MouseDrag(x, y);
}

void imSplitter::HandleMouseUp(int x, int y)
{
    if (MouseUp)
        MouseUp(x, y);
    if (mIsDocked)
        return;
    const int position = mIsHorizontal ? this->y() : this->x();
    const int parentSize = mIsHorizontal ? ParentHeight() : ParentWidth();
    // Both comparisons are strict and use the bar's near edge. With sizes of 40 and a parent of
    // 600, 39 docks before, 561 docks after, and 40 to 560 stay free. Where the zones overlap, the
    // before end wins.
    if (position < DockBeforeSize)
        Dock(true);
    else if (position > parentSize - DockAfterSize)
        Dock(false);
}

void imSplitter::HandleDoubleClick(int x, int y)
{
    // A docked bar ignores the double click entirely, callback included.
    if (mIsDocked)
        return;
    if (DoubleClickAction == 1)
        Dock(true);
    else if (DoubleClickAction == 2)
        Dock(false);
    if (DoubleClick)
        DoubleClick(x, y);
}

void imSplitter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsSurface g(&painter, width(), height());
    if (HasBackColor) {
        g.SetForeColor(mBackColor);
        g.FillRect(0, 0, width(), height());
    }
    if (Paint)
        Paint(g);
}

void imSplitter::mousePressEvent(QMouseEvent *event)
{
    // Every press is taken, so the drag steps and the release come here.
    mPressed = true;
    const QPoint at = event->position().toPoint();
    HandleMouseDown(at.x(), at.y());
    event->accept();
}

void imSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!mPressed)
        return;
    const QPoint at = event->position().toPoint();
    HandleMouseDrag(at.x(), at.y());
}

void imSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mPressed)
        return;
    mPressed = false;
    const QPoint at = event->position().toPoint();
    HandleMouseUp(at.x(), at.y());
}

void imSplitter::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    HandleDoubleClick(at.x(), at.y());
    // The second press of a double click still starts a press.
    mPressed = true;
    HandleMouseDown(at.x(), at.y());
}
