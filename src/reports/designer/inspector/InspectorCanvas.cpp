/*
 * Forwards paint, press and wheel events to the handlers its owner installs, and accepts a press
 * or wheel turn just when the handler claims it. An unclaimed one, or one with no handler set, is
 * ignored and so passes on to the parent widget.
 */
#include "reports/designer/inspector/InspectorCanvas.h"

#include "platform/GraphicsSurface.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {
constexpr int kPixelsPerWheelLine = 17;  // one row
}

InspectorCanvas::InspectorCanvas(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

void InspectorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    GraphicsSurface g(&painter, width(), height());
    if (Paint)
        Paint(g);
}

void InspectorCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const bool claimed = MouseDown ? MouseDown(at.x(), at.y(), event->modifiers()) : false;
    event->setAccepted(claimed);
}

void InspectorCanvas::wheelEvent(QWheelEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Pixel deltas (touch pads) move by pixels; a wheel notch by a few rows.
    int deltaY = -event->pixelDelta().y();
    int deltaX = -event->pixelDelta().x();
    if (event->pixelDelta().isNull()) {
        const int lines = QApplication::wheelScrollLines();
        // A wheel notch is 120 units, so at 3 lines per notch a turn of -120 gives 120 * 3 * 17 /
        // 120 = 51 pixels towards the end of the list.
        deltaY = -event->angleDelta().y() * lines * kPixelsPerWheelLine / 120;
        deltaX = -event->angleDelta().x() * lines * kPixelsPerWheelLine / 120;
    }
    const bool handled = MouseWheel ? MouseWheel(at.x(), at.y(), deltaX, deltaY) : false;
    event->setAccepted(handled);
}
