#pragma once

#include "platform/MenuItem.h"
#include "platform/Variant.h"

#include <QString>

class QComboBox;

// Pop-up menu rows that carry a hidden value (their tag) beside their text.

// Appends a row to a pop-up menu and gives that new last row the tag (kept as
// a Variant in the row's item data; ControlHelpers::TagOf reads it back). The
// selection is not touched, not even when the menu was empty (Qt would select
// the first row added), and no change is signalled. A missing menu raises
// NilObjectException before anything is added.
void AddRowAndTag(QComboBox *menu, const QString &text, const Variant &tag);

// Selects the first row whose tag equals `tag` by the Variant comparison
// (texts ignore case, numbers by value, a number never equals a text, nil
// only nil), or no row (-1) when none does. The menu's change is signalled
// when the selected row changes. A missing menu raises NilObjectException.
void SetFromTag(QComboBox *menu, const Variant &tag);

// Appends a new menu item with the text and the tag as the last child of
// `parent`. A missing parent raises NilObjectException; the new item was made
// and tagged but is not appended anywhere.
void AddRowAndTag(const MenuItemRef &parent, const QString &text, const Variant &tag);
