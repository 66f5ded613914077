/*
 * Appends tagged rows to combo boxes and menus, and selects a combo box row again by its tag,
 * refusing a missing target.
 */
#include "reports/params/modPopupMenuExtends.h"

#include "core/helpers/ControlHelpers.h"
#include "platform/RuntimeException.h"

#include <QComboBox>
#include <QSignalBlocker>

void AddRowAndTag(QComboBox *menu, const QString &text, const Variant &tag)
{
    if (!menu)
        throw NilObjectException(QStringLiteral("AddRowAndTag: no pop-up menu"));
    // Qt selects row 0 when an empty box gets its first row, so the old index (-1 there) is put
    // back below, before this blocker goes out of scope and signals resume.
    const QSignalBlocker quiet(menu);
    const int selected = menu->currentIndex();
    menu->addItem(text, QVariant::fromValue(tag));
    if (menu->currentIndex() != selected)
        menu->setCurrentIndex(selected);
}

void SetFromTag(QComboBox *menu, const Variant &tag)
{
    if (!menu)
        throw NilObjectException(QStringLiteral("SetFromTag: no pop-up menu"));
    // With no match the index is -1, which clears the selection.
    menu->setCurrentIndex(int(ControlHelpers::ListFindTag(menu, tag, true)));
}

void AddRowAndTag(const MenuItemRef &parent, const QString &text, const Variant &tag)
{
    MenuItemRef row = MenuItem::New(text);
    row->Tag = tag;
    if (!parent)
        throw NilObjectException(QStringLiteral("AddRowAndTag: no menu item"));
    parent->Append(row);
}
