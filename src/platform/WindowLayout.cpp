/*
 * Keeps locked controls at measured distances from their container's edges. Lock records a
 * control's flags and distances and puts an event filter on its parent; each resize of that parent
 * then runs place for the controls in it. Distances change only through Lock and Remeasure, so
 * repeated resizes add up no drift.
 */
#include "platform/WindowLayout.h"

#include <QEvent>
#include <QWidget>

WindowLayout::WindowLayout(QObject *parent) : QObject(parent)
{
}

void WindowLayout::measure(Entry &e)
{
    QWidget *container = e.control->parentWidget();
    const QRect g = e.control->geometry();
    const QSize outer = container ? container->size() : QSize();
    // QRect::right() is left + width - 1, hence the extra 1. A control at x 10, 50 wide, in a
    // container 200 wide has right() 59 and a right distance of 140.
    e.distances = QMargins(g.left(), g.top(), outer.width() - g.right() - 1, outer.height() - g.bottom() - 1);
    e.size = g.size();
}

void WindowLayout::Lock(QWidget *control, bool left, bool top, bool right, bool bottom)
{
    if (!control)
        return;
    for (Entry &e : m_entries) {
        if (e.control == control) {
            e.left = left;
            e.top = top;
            e.right = right;
            e.bottom = bottom;
            measure(e);
            return;
        }
    }
    Entry e{control, left, top, right, bottom, {}, {}};
    measure(e);
    m_entries.append(e);
    // Qt keeps one registration per filter object, so several controls in one container still
    // bring each resize here once.
    if (QWidget *container = control->parentWidget())
        container->installEventFilter(this);
}

void WindowLayout::Remeasure(QWidget *control)
{
    for (Entry &e : m_entries)
        if (e.control == control)
            measure(e);
}

void WindowLayout::place(const Entry &e)
{
    QWidget *container = e.control->parentWidget();
    if (!container)
        return;
    const QSize outer = container->size();
    const QRect g = e.control->geometry();
    int x = g.x(), w = g.width();
    if (e.left && e.right) {
        x = e.distances.left();
        // At a container width of 100, distances of 10 and 140 give -50, cut to 0. The distances
        // stay, so the width returns when the container grows.
        w = qMax(0, outer.width() - e.distances.left() - e.distances.right());
    } else if (e.right) {
        w = e.size.width();
        x = outer.width() - e.distances.right() - w;
    } else if (e.left) {
        x = e.distances.left();
    }
    int y = g.y(), h = g.height();
    if (e.top && e.bottom) {
        y = e.distances.top();
        h = qMax(0, outer.height() - e.distances.top() - e.distances.bottom());
    } else if (e.bottom) {
        h = e.size.height();
        y = outer.height() - e.distances.bottom() - h;
    } else if (e.top) {
        y = e.distances.top();
    }
    e.control->setGeometry(x, y, w, h);
}

void WindowLayout::Apply()
{
    // Entries of destroyed controls must go first, since place uses the control without a null
    // check.
    m_entries.removeIf([](const Entry &e) { return e.control.isNull(); });
    for (const Entry &e : m_entries)
        place(e);
}

bool WindowLayout::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event once the container has its new size, which place reads.
    if (event->type() == QEvent::Resize) {
        for (const Entry &e : m_entries)
            if (e.control && e.control->parentWidget() == watched)
                place(e);
    }
    return QObject::eventFilter(watched, event);
}
