#include "reports/designer/PopUpMenu.h"

#include <QHash>
#include <QMenu>

namespace {

void fill(QMenu *menu, const MenuItemRef &row, int submenuLevels, QHash<QAction *, MenuItemRef> &rows)
{
    for (const MenuItemRef &child : row->Children()) {
        if (!child)
            continue;
        if (child->IsSeparator()) {
            menu->addSeparator();
        } else if (submenuLevels > 0 || child->Count() > 0) {
            fill(menu->addMenu(child->Text), child, submenuLevels - 1, rows);
        } else {
            rows.insert(menu->addAction(child->Text), child);
        }
    }
}

}  // namespace

MenuItemRef PopUpMenu(const MenuItemRef &root, const QPoint &screenPoint, QWidget *parent, int submenuLevels)
{
    if (!root)
        return nullptr;
    QMenu menu(parent);
    QHash<QAction *, MenuItemRef> rows;
    fill(&menu, root, submenuLevels, rows);
    QAction *chosen = menu.exec(screenPoint);
    return chosen ? rows.value(chosen) : nullptr;
}
