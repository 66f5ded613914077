/*
 * Keeps the segments as checkable buttons in an exclusive group whose ids are the segment indexes;
 * the group holds the selection, with no second copy here. A click reaches Action through the
 * group's idClicked. Checking a button by code raises no idClicked, which is why
 * SetSelectedSegment emits Action itself.
 */
#include "reports/designer/reportswindow/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit Action(id); });
}

void SegmentedControl::AddSegment(const QString &title, int width, bool selected)
{
    auto *segment = new QToolButton(this);
    segment->setText(title);
    segment->setCheckable(true);
    segment->setAutoRaise(false);
    segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
    segment->setFixedWidth(width);
    segment->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    segment->setFocusPolicy(Qt::StrongFocus);
    // The count before adding is the new index: the first segment gets 0, the next 1.
    const int index = m_group->buttons().size();
    m_group->addButton(segment, index);
    m_row->addWidget(segment);
    if (selected)
        segment->setChecked(true);
}

void SegmentedControl::SizeToFit()
{
    int width = 0;
    // AddSegment fixed each width, so the sum is right before the layout has run: two segments of
    // 96 give 192. A segment added later needs another call.
    for (QAbstractButton *segment : m_group->buttons())
        width += segment->width();
    resize(width, 24);
}

int SegmentedControl::SegmentCount() const
{
    return int(m_group->buttons().size());
}

QString SegmentedControl::SegmentTitle(int index) const
{
    QAbstractButton *segment = m_group->button(index);
    return segment ? segment->text() : QString();
}

int SegmentedControl::SelectedSegment() const
{
    return m_group->checkedId();
}

void SegmentedControl::SetSelectedSegment(int index)
{
    QAbstractButton *segment = m_group->button(index);
    if (!segment)
        return;
    segment->setChecked(true);
    // Raised even when the segment was already selected.
    emit Action(index);
}

void SegmentedControl::SetSegmentEnabled(int index, bool enabled)
{
    if (QAbstractButton *segment = m_group->button(index))
        segment->setEnabled(enabled);
}

bool SegmentedControl::SegmentEnabled(int index) const
{
    QAbstractButton *segment = m_group->button(index);
    return segment && segment->isEnabled();
}
