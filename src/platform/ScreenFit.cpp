#include "platform/ScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QMargins FrameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

}  // namespace

QRect ScreenFit::Fitted(const QRect &geometry, const QMargins &frame, const QRect &available,
                        const QSize &minimum)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    QRect fitted = geometry;
    fitted.setWidth(std::max(minimum.width(), std::min(geometry.width(), available.width() - frameWidth)));
    fitted.setHeight(
        std::max(minimum.height(), std::min(geometry.height(), available.height() - frameHeight)));
    // The frame's corners, moved in: right and bottom first, so that a frame
    // larger than the area ends with its top-left corner inside.
    int left = fitted.left() - frame.left();
    int top = fitted.top() - frame.top();
    left = std::min(left, available.right() + 1 - (fitted.width() + frameWidth));
    top = std::min(top, available.bottom() + 1 - (fitted.height() + frameHeight));
    left = std::max(left, available.left());
    top = std::max(top, available.top());
    fitted.moveTopLeft(QPoint(left + frame.left(), top + frame.top()));
    return fitted;
}

void ScreenFit::KeepOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMargins frame = window->isVisible() ? FrameOf(window) : QMargins();
    if (frame.isNull()) {
        for (const QWidget *other : QApplication::topLevelWidgets()) {
            if (other != window && other->isWindow() && other->isVisible() && !FrameOf(other).isNull()) {
                frame = FrameOf(other);
                break;
            }
        }
    }
    // pos() is the frame's corner, also for a window not yet shown, which is
    // placed by that corner whatever frame the desktop then gives it.
    const QRect geometry(window->pos() + QPoint(frame.left(), frame.top()), window->size());
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QRect fitted = Fitted(geometry, frame, screen->availableGeometry(), minimum);
    if (fitted == geometry)
        return;
    window->resize(fitted.size());
    window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}
