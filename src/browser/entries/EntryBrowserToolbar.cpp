#include "browser/entries/EntryBrowserToolbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QSizePolicy>
#include <QWidget>

EntryBrowserToolbar::EntryBrowserToolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("EntryBrowserToolbar1"));
    setMovable(false);
    setFloatable(false);
    // Icons only: the captions are never shown.
    setToolButtonStyle(Qt::ToolButtonIconOnly);

    tiYear = AddPlaceholder(QStringLiteral("tiYear"), QStringLiteral("Year"));
    tiMonth = AddPlaceholder(QStringLiteral("tiMonth"), QStringLiteral("Month"));
    tiDay = AddPlaceholder(QStringLiteral("tiDay"), QStringLiteral("Day"));

    auto *space = new QWidget(this);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolItem4 = addWidget(space);
    ToolItem4->setObjectName(QStringLiteral("ToolItem4"));
    ToolItem4->setText(QStringLiteral("Untitled"));
    m_items.append(ToolItem4);
    m_holders.append(space);

    // No icon of its own: a blank one keeps the caption from showing, as the
    // toolbar shows icons only.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    tiNavigation = addAction(QIcon(blank), QStringLiteral("Navigation"));
    tiNavigation->setObjectName(QStringLiteral("tiNavigation"));
    tiNavigation->setToolTip(QString());
    m_items.append(tiNavigation);
    m_holders.append(nullptr);
}

QAction *EntryBrowserToolbar::AddPlaceholder(const QString &name, const QString &caption)
{
    // A holder widget, so that the control put in later keeps the item's place.
    auto *holder = new QWidget(this);
    holder->setObjectName(name + QStringLiteral("View"));
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    QAction *item = addWidget(holder);
    item->setObjectName(name);
    item->setText(caption);
    item->setToolTip(QString());
    m_items.append(item);
    m_holders.append(holder);
    return item;
}

int EntryBrowserToolbar::Count() const
{
    return int(m_items.size());
}

QAction *EntryBrowserToolbar::Item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

void EntryBrowserToolbar::SetItemControl(int index, QWidget *control)
{
    if (index < 0 || index > 2 || !control)
        return;
    QWidget *holder = m_holders.at(index);
    const QSize size(control->width(), control->height() + 20);
    holder->setFixedSize(size);
    control->setParent(holder);
    holder->layout()->addWidget(control);
    control->show();
}

QWidget *EntryBrowserToolbar::ItemControl(int index) const
{
    if (index < 0 || index >= m_holders.size() || !m_holders.at(index) || !m_holders.at(index)->layout())
        return nullptr;
    QLayoutItem *item = m_holders.at(index)->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}
