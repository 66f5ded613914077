/*
 * Lays out tool buttons in a row and reports a press on one as Action with its index. The index is
 * the order of appending, shared by m_segments and m_names, which must grow together. Mouse, Push
 * and keyboard all end in the button's clicked signal, so there is one path to Action. SizeToFit
 * and TakeTabFocus work on the segments present, so they belong after the last AppendSegment.
 */
#include "browser/shared/NavSegments.h"

#include "browser/shared/NavIcons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

NavSegments::NavSegments(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
}

void NavSegments::AppendSegment(const QIcon &icon, int width)
{
    auto *button = new QToolButton(this);
    button->setIcon(icon);
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(width, 24);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    // Taken before the button is appended, so it is the button's own position.
    const int index = int(m_segments.size());
    connect(button, &QToolButton::clicked, this, [this, index] { emit Action(index); });
    layout()->addWidget(button);
    m_segments.append(button);
    m_names.append(QString());
}

void NavSegments::SetIcon(int index, const QIcon &icon)
{
    // The name in m_names stays as it was; only SetIconNamed changes both.
    if (index >= 0 && index < m_segments.size())
        m_segments[index]->setIcon(icon);
}

void NavSegments::SetToolTip(int index, const QString &text)
{
    if (index >= 0 && index < m_segments.size())
        m_segments[index]->setToolTip(text);
}

QString NavSegments::ToolTip(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments[index]->toolTip() : QString();
}

QIcon NavSegments::Icon(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments[index]->icon() : QIcon();
}

QString NavSegments::IconName(int index) const
{
    // An index out of range gives an empty name, as does a segment whose icon was set without one.
    return m_names.value(index);
}

void NavSegments::SetIconNamed(int index, const QString &name)
{
    // Checked here as well as in SetIcon, because m_names is written first.
    if (index < 0 || index >= m_segments.size())
        return;
    m_names[index] = name;
    SetIcon(index, NavIcons::Icon(name));
}

void NavSegments::SizeToFit()
{
    adjustSize();
    // Fixed, so that a surrounding layout cannot stretch the row.
    setFixedSize(sizeHint());
}

void NavSegments::Push(int index)
{
    if (index >= 0 && index < m_segments.size())
        m_segments[index]->click();
}

void NavSegments::TakeTabFocus()
{
    for (QToolButton *segment : m_segments) {
        segment->setFocusPolicy(Qt::TabFocus);
        segment->installEventFilter(this);
    }
}

bool NavSegments::eventFilter(QObject *watched, QEvent *event)
{
    // A tool button answers Space only; Return and Enter press a focused
    // button as well on the desktop.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries the keypad modifier, which must not count as a modified
        // key.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto *segment = qobject_cast<QToolButton *>(watched);
        if (segment && m_segments.contains(segment) && modifiers == Qt::NoModifier
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // A key held down clicks once. Its repeats are still consumed, so they do not travel
            // on to the parent widgets.
            if (!key->isAutoRepeat())
                segment->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
