/*
 * Builds a toolbar of empty holder widgets from a fixed table, then lets the caller fill them by
 * index. The constructor creates the holders, and SetItemControl later moves a control into one
 * and sets the holder's width limits from it. Items and controls sit in two lists that share one
 * index.
 */
#include "browser/screenshots/BrowserToolbar.h"

#include <QHBoxLayout>

BrowserToolbar::BrowserToolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("BrowserToolbar1"));
    setMovable(false);
    setFloatable(false);
    // Icons only: the item captions are not shown.
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    const struct {
        const char *name;
        ItemStyle style;
        const char *caption;
    } table[] = {
        {"tiYear", ItemStyle::PushButton, "Year"},
        {"tiMonth", ItemStyle::PushButton, "Month"},
        {"tiDay", ItemStyle::PushButton, "Day"},
        {"ToolItem4", ItemStyle::FlexibleSpace, "Untitled"},
        {"tiPosition", ItemStyle::PushButton, "Position"},
        {"ToolItem6", ItemStyle::FlexibleSpace, "Untitled"},
        {"tiDisplayLabel", ItemStyle::PushButton, "Display:"},
        {"tiDisplay", ItemStyle::PushButton, "Display"},
        {"ToolItem7", ItemStyle::Space, "Untitled"},
        {"tiNavigation", ItemStyle::PushButton, "Navigation"},
    };
    // A row's place in the table is the index SetItemControl and ItemControl take: 0 is tiYear, 4
    // is tiPosition, 9 is tiNavigation. Reordering rows shifts these.
    for (const auto &row : table) {
        ToolItem item;
        item.Name = QString::fromLatin1(row.name);
        item.Style = row.style;
        item.Caption = QString::fromLatin1(row.caption);
        item.Holder = new QWidget(this);
        item.Holder->setObjectName(item.Name);
        auto *layout = new QHBoxLayout(item.Holder);
        layout->setContentsMargins(0, 0, 0, 0);
        switch (row.style) {
        case ItemStyle::FlexibleSpace:
            item.Holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            break;
        case ItemStyle::Space:
            item.Holder->setFixedWidth(12);
            break;
        case ItemStyle::PushButton:
            break;
        }
        item.Action = addWidget(item.Holder);
        item.Action->setText(item.Caption);
        m_items.append(item);
        // Keeps both lists equally long, so SetItemControl's check against the items also covers
        // its write here.
        m_controls.append(nullptr);
    }
}

void BrowserToolbar::SetItemControl(int index, QWidget *control, int largestWidth)
{
    if (index < 0 || index >= m_items.size() || !control)
        return;
    QWidget *holder = m_items[index].Holder;
    control->setParent(holder);
    holder->layout()->addWidget(control);
    // An item is exactly as wide as its control: a narrow window has no
    // room to spare before the toolbar's overflow button hides controls.
    const int smallest = control->width();
    // The width is read once, so the control needs its size before the call. A control 80 wide
    // with largest 200 gives a holder of 80 to 200; with 0 or 50 it stays at 80.
    holder->setMinimumWidth(smallest);
    holder->setMaximumWidth(largestWidth > 0 ? std::max(largestWidth, smallest) : smallest);
    if (largestWidth > 0)
        holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // setParent hides a widget, even one that was visible.
    control->show();
    m_controls[index] = control;
}

QWidget *BrowserToolbar::ItemControl(int index) const
{
    // Gives null for an index out of range as well as for an item still without a control.
    return m_controls.value(index);
}
