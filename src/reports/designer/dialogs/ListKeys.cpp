/*
 * Two stateless helpers for keyboard use of a list: one maps a key press to a command, the other
 * makes the current row the selected one.
 */
#include "reports/designer/dialogs/ListKeys.h"

#include <QKeyEvent>
#include <QTreeWidget>

ListKeys::Command ListKeys::Of(const QKeyEvent &key)
{
    // Shift is not among these, so Shift+Delete still removes.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return None;
    switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Insert:
        return Add;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return Remove;
    default:
        return None;
    }
}

void ListKeys::SelectCurrent(QTreeWidget &list)
{
    // In Qt the current row and the selected rows are separate: a row can have the keyboard focus
    // without being selected.
    QTreeWidgetItem *current = list.currentItem();
    if (current && !current->isSelected())
        list.setCurrentItem(current);
}
