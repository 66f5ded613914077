/*
 * Lays out two groups of controls from the places and widths they had when added. Apply compares
 * the container's width with the natural width, shares the shortfall among the entries with spare
 * room, then places the left group rightwards and the right group leftwards. The event filter runs
 * it on each resize. The measured entries are not changed afterwards, so rounding does not build
 * up over many resizes and the designed row comes back when there is room.
 */
#include "platform/ShrinkingRow.h"

#include "platform/TextFit.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

ShrinkingRow::ShrinkingRow(QWidget *container, int groupGap)
    : QObject(container), m_container(container), m_groupGap(groupGap), m_designedWidth(container->width())
{
    container->installEventFilter(this);
}

ShrinkingRow::Entry ShrinkingRow::measure(QWidget *control, int least) const
{
    const QRect at = control->geometry();
    // Capped at the designed width, so an entry's spare room is never negative.
    if (least >= 0)
        return {control, at.x(), at.width(), std::min(least, at.width())};
    least = at.width();
    if (qobject_cast<QPushButton *>(control)) {
        const QSize need = TextFit::Needed(control);
        if (need.isValid())
            least = std::min(least, need.width());
    }
    return {control, at.x(), at.width(), least};
}

void ShrinkingRow::AddLeft(QWidget *control, int least)
{
    m_left.append(measure(control, least));
    std::sort(m_left.begin(), m_left.end(), [](const Entry &a, const Entry &b) { return a.x < b.x; });
}

void ShrinkingRow::AddRight(QWidget *control, int least)
{
    m_right.append(measure(control, least));
    std::sort(m_right.begin(), m_right.end(), [](const Entry &a, const Entry &b) { return a.x < b.x; });
}

// In a container designed 400 wide, with the left group ending at 150, the right one starting at
// 300 and a gap of 10, this is 150 + 10 + 100 = 260: the row shrinks only below 260.
int ShrinkingRow::naturalWidth() const
{
    int leftEnd = 0;
    for (const Entry &e : m_left)
        leftEnd = std::max(leftEnd, e.x + e.width);
    int rightStart = m_designedWidth;
    for (const Entry &e : m_right)
        rightStart = std::min(rightStart, e.x);
    return leftEnd + m_groupGap + (m_designedWidth - rightStart);
}

int ShrinkingRow::spare() const
{
    int total = 0;
    for (const QList<Entry> *group : {&m_left, &m_right})
        for (const Entry &e : *group)
            total += e.width - e.least;
    return total;
}

int ShrinkingRow::MinimumWidth() const
{
    return naturalWidth() - spare();
}

void ShrinkingRow::Apply()
{
    const int width = m_container->width();
    const int shortfall = std::max(0, naturalWidth() - width);
    const int room = spare();
    // The share of its spare room each button keeps; rounded down, so the
    // row always gives up at least the shortfall.
    const double keep = room > 0 ? 1.0 - std::min(1.0, double(shortfall) / room) : 1.0;
    // With a natural width of 260, 60 to spare and a container of 230, keep is 0.5: a button 80
    // wide that needs 41 gets 41 + floor(19.5) = 60.
    auto narrowed = [keep](const Entry &e) { return e.least + int(std::floor((e.width - e.least) * keep)); };
    auto place = [](const Entry &e, int x, int w) {
        // A control destroyed since it was added is skipped, but its entry still counts, so its
        // neighbours keep their places.
        if (!e.control)
            return;
        e.control->setGeometry(x, e.control->y(), w, e.control->height());
    };

    // Left group: from its first designed place, keeping the designed gaps.
    int x = m_left.isEmpty() ? 0 : m_left.first().x;
    for (qsizetype i = 0; i < m_left.size(); ++i) {
        const Entry &e = m_left.at(i);
        const int w = narrowed(e);
        place(e, x, w);
        // The step is the new width plus the designed gap, so a narrowed control draws the next
        // one closer.
        if (i + 1 < m_left.size())
            x += w + (m_left.at(i + 1).x - (e.x + e.width));
    }
    // Right group: from the right edge, at the designed distance, leftwards.
    int right = width;
    // A last control that ended at 390 of 400 stays 10 from the right edge at any width.
    if (!m_right.isEmpty())
        right -= m_designedWidth - (m_right.last().x + m_right.last().width);
    for (qsizetype i = m_right.size() - 1; i >= 0; --i) {
        const Entry &e = m_right.at(i);
        const int w = narrowed(e);
        place(e, right - w, w);
        if (i > 0)
            right -= w + (e.x - (m_right.at(i - 1).x + m_right.at(i - 1).width));
    }
}

bool ShrinkingRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container && event->type() == QEvent::Resize)
        Apply();
    // The base class returns false, so the container still gets its resize event.
    return QObject::eventFilter(watched, event);
}
