#include "reports/designer/canvas/ScrollCanvas.h"

#include "platform/Text.h"
#include "reports/designer/canvas/SCScrollBar.h"

#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>

ScrollCanvas::ScrollCanvas(QWidget *parent) : QWidget(parent) {}

void ScrollCanvas::OpenControl()
{
    if (m_opened)
        return;
    m_opened = true;
    if (QWidget *window = parentWidget()) {
        if (auto *bar = qobject_cast<SCScrollBar *>(FindControlByName(window, HScrollBarName))) {
            hScrollBar = bar;
            bar->client = this;
        }
        if (auto *bar = qobject_cast<SCScrollBar *>(FindControlByName(window, VScrollBarName))) {
            vScrollBar = bar;
            bar->client = this;
        }
    }
    UpdateScrollBars();
    Open();
}

void ScrollCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    OpenControl();
}

QWidget *ScrollCanvas::FindControlByName(QWidget *w, const QString &name)
{
    if (!w)
        return nullptr;
    const QList<QWidget *> controls = w->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (TextEquals(control->objectName(), name))
            return control;
    }
    return nullptr;
}

void ScrollCanvas::ScrollbarValueChanged()
{
    const int x = hScrollBar ? hScrollBar->value() : 0;
    const int y = vScrollBar ? vScrollBar->value() : 0;
    ScrollTo(x, y);
}

void ScrollCanvas::ScrollBy(int dx, int dy)
{
    ScrollTo(dx - xOrigin, dy - yOrigin);
}

void ScrollCanvas::ScrollTo(int x, int y)
{
    // The lower bound wins: a content smaller than the view sits at 0.
    const int newX = std::max(0, std::min(x, extentWidth - width()));
    const int newY = std::max(0, std::min(y, extentHeight - height()));
    xOrigin = -newX;
    yOrigin = -newY;
    // The whole view is painted again: moving its pixels first (scroll())
    // would be work thrown away, and a second flush of the window.
    update();
    UpdateScrollBars();
}

void ScrollCanvas::SetExtent(int width, int height)
{
    extentWidth = width;
    extentHeight = height;
    ScrollTo(-xOrigin, -yOrigin);
}

void ScrollCanvas::UpdateScrollBars()
{
    const int maxX = std::max(0, extentWidth - width());
    if (hScrollBar)
        hScrollBar->SetValues(-xOrigin, maxX);
    const int maxY = std::max(0, extentHeight - height());
    if (vScrollBar)
        vScrollBar->SetValues(-yOrigin, maxY);
    // Drawn with the canvas at the next paint: an immediate repaint of a bar
    // flushes the whole window, the canvas included, and the canvas is then
    // painted a second time for the same change.
    if (hScrollBar)
        hScrollBar->update();
    if (vScrollBar)
        vScrollBar->update();
}

bool ScrollCanvas::MouseWheel(int, int, int deltaX, int deltaY)
{
    ScrollBy(deltaX, deltaY);
    return false;
}

void ScrollCanvas::wheelEvent(QWheelEvent *event)
{
    // Qt reports the wheel turned away from the user as positive; here a
    // positive delta moves towards the content's bottom and right. A mouse
    // without pixel deltas scrolls 15 pixels per notch (an eighth of a
    // degree per unit, 15 degrees a notch).
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = event->angleDelta() / 8;
    const QPoint at = event->position().toPoint();
    MouseWheel(at.x(), at.y(), -delta.x(), -delta.y());
    event->ignore();
}
