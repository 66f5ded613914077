/*
 * Scrolls a pane of parameter rows behind a smaller window by moving the whole pane. The scroll
 * bar's value is the pane's offset in pixels, and the wheel and focus changes only set that value;
 * its change signal then moves the pane. A resize of the list and the pane's ListResized signal
 * both lead to Handle_ListResize, which decides whether the bar is needed and how far it reaches.
 * Appending, saving and validating are passed straight to the pane.
 */
#include "reports/params/ccDynamicList.h"

#include "reports/params/ccScroller.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

ccDynamicList::ccDynamicList(QWidget *parent)
    : QWidget(parent)
{
    resize(500, 100);
    setFocusPolicy(Qt::NoFocus);
    m_vScroll = new QScrollBar(Qt::Vertical, this);
    m_vScroll->setObjectName(QStringLiteral("vScroll"));
    m_vScroll->setGeometry(485, 0, 15, 100);
    m_vScroll->setRange(0, 100);
    m_vScroll->setValue(0);
    m_vScroll->setSingleStep(1);
    m_vScroll->setPageStep(20);
    m_vScroll->setTracking(true);
    m_vScroll->hide();
    m_scroller = new ccScroller(this);
    m_scroller->setObjectName(QStringLiteral("ccScroller1"));
    m_scroller->setGeometry(0, 0, 484, 100);
    connect(m_vScroll, &QScrollBar::valueChanged, this, &ccDynamicList::vScroll_ValueChanged);
    connect(m_scroller, &ccScroller::ListResized, this, &ccDynamicList::ccScroller1_ListResized);
    // Tab into a row below the fold would leave a keyboard user typing into
    // a control out of sight.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { ShowFocused(now); });
}

ccDynamicList::~ccDynamicList()
{
    // The rows go after this part of the list, and the focus may move as
    // they do.
    disconnect(qApp, nullptr, this, nullptr);
}

void ccDynamicList::ShowFocused(QWidget *focused)
{
    // isHidden() reports only an explicit hide(), so this test also holds while the window itself
    // is not yet on screen.
    if (!focused || m_vScroll->isHidden() || !m_scroller->isAncestorOf(focused))
        return;
    // Climbs from the control to the pane's direct child, which is the row. The isAncestorOf()
    // check above guarantees that the loop ends.
    QWidget *row = focused;
    while (row->parentWidget() != m_scroller)
        row = row->parentWidget();
    QRect wanted = row->geometry();
    if (wanted.height() > height())
        wanted = QRect(focused->mapTo(m_scroller, QPoint(0, 0)), focused->size());
    // Scrolls no further than needed. In a list 100 high at offset 0, a row from 80 to 119 gives
    // min(80, 20), so the offset becomes 20 and the row ends at the lower edge.
    const int top = m_vScroll->value();
    if (wanted.top() < top)
        m_vScroll->setValue(wanted.top());
    else if (wanted.bottom() >= top + height())
        m_vScroll->setValue(std::min(wanted.top(), wanted.bottom() + 1 - height()));
}

void ccDynamicList::AppendRow(itrDynamicRows *row)
{
    m_scroller->AppendRow(row);
}

void ccDynamicList::Save()
{
    m_scroller->Save();
}

bool ccDynamicList::Validate()
{
    return m_scroller->Validate();
}

void ccDynamicList::vScroll_ValueChanged()
{
    m_scroller->move(m_scroller->x(), -m_vScroll->value());
}

void ccDynamicList::ccScroller1_ListResized()
{
    Handle_ListResize();
}

void ccDynamicList::Handle_ListResize()
{
    if (m_scroller->height() > height()) {
        m_vScroll->show();
        // The maximum is the hidden part: a pane of 260 in a list of 100 gives 160. If the value
        // was beyond that, Qt lowers it, and the change signal moves the pane along.
        m_vScroll->setMaximum(m_scroller->height() - height());
    } else {
        m_vScroll->hide();
        m_scroller->move(m_scroller->x(), 0);
        m_vScroll->setValue(0);
    }
    emit ListResized();
}

bool ccDynamicList::MouseWheel(int, int, int, int deltaY)
{
    if (!m_vScroll->isHidden())
        m_vScroll->setValue(m_vScroll->value() + 3 * deltaY);
    return false;
}

void ccDynamicList::resizeEvent(QResizeEvent *)
{
    // The bar keeps to the right edge over the full height; the pane follows
    // the width only (its height is the rows').
    m_vScroll->setGeometry(width() - 15, 0, 15, height());
    // One pixel stays free beside the bar: a width of 500 gives a pane of 484 and a bar starting
    // at 485, as in the constructor.
    m_scroller->resize(width() - 16, m_scroller->height());
    Handle_ListResize();
}

void ccDynamicList::wheelEvent(QWheelEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Qt reports 120 per wheel notch, positive when rolled away from the user, hence the sign
    // change. A delta of -120 becomes one line, which MouseWheel turns into 3 pixels.
    const int lines = -event->angleDelta().y() / 120;
    const int columns = -event->angleDelta().x() / 120;
    if (!MouseWheel(at.x(), at.y(), columns, lines))
        event->ignore();
}
