#pragma once

#include "platform/MenuItem.h"

#include <QPoint>

class QWidget;

// Shows a menu built as data at a screen point and waits for the choice: the
// chosen row, or nullptr when the menu was dismissed. Rows of the first
// `submenuLevels` levels below the root open as submenus (a table's fields),
// even when they hold no rows; "-" rows are separators.
MenuItemRef PopUpMenu(const MenuItemRef &root, const QPoint &screenPoint, QWidget *parent, int submenuLevels = 0);
