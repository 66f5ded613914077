#pragma once

#include "platform/Variant.h"

#include <QString>

class QComboBox;

// Appends a row to a pop-up menu and gives that new last row the tag (kept as
// a Variant in the row's item data; ControlHelpers::TagOf reads it back). The
// selection is not touched, not even when the menu was empty (Qt would select
// the first row added), and no change is signalled. A missing menu raises
// NilObjectException before anything is added.
void AddRowAndTag(QComboBox *menu, const QString &text, const Variant &tag);
