/*
 * Shows a tree of menu rows as a popup menu at a screen point and returns the row the user picked.
 * fill builds the menu recursively and notes which row each action stands for; PopUpMenu looks the
 * chosen action up there.
 */
#include "reports/designer/PopUpMenu.h"

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace {

void fill(QMenu *menu, const MenuItemRef &row, int submenuLevels, QHash<QAction *, MenuItemRef> &rows)
{
    for (const MenuItemRef &child : row->Children()) {
        if (!child)
            continue;
        if (child->IsSeparator()) {
            menu->addSeparator();
        } else if (submenuLevels > 0 || child->Count() > 0 || child->Submenu) {
            // With submenuLevels 1, a childless top row still becomes a submenu; submenus are not
            // entered in rows.
            QMenu *submenu = menu->addMenu(child->Text);
            submenu->setEnabled(child->Enabled);
            fill(submenu, child, submenuLevels - 1, rows);
        } else {
            QAction *action = menu->addAction(child->Text);
            if (!child->Icon.isNull())
                action->setIcon(QIcon(QPixmap::fromImage(child->Icon)));
            action->setEnabled(child->Enabled);
            rows.insert(action, child);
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
    // Null when the menu closes without a choice.
    return chosen ? rows.value(chosen) : nullptr;
}
