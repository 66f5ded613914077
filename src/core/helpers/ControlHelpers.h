#pragma once

#include "platform/Variant.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

class QComboBox;

// Finding a row of a pop-up menu (QComboBox) by its text or by its tag (the
// row's item data). Rows count from 0; -1 means not found, also for an empty
// menu. A nil menu throws NilObjectException.
namespace ControlHelpers {

// Texts compare without regard to letter case in both modes: "exact" keeps
// the system's ordinary text equality, which ignores case.
qint64 ListFind(const QComboBox *menu, const QString &text, bool exact);

// exact: tag and value compared as values (numbers by value, texts without
// regard to case, a number never equal to a text). Otherwise both compared
// as lower-cased text.
qint64 ListFindTag(const QComboBox *menu, const Variant &value, bool exact);

// A row's tag as a Variant: item data holding a Variant is taken as it is,
// plain Qt values (numbers, texts, Booleans) are converted, no data is nil.
Variant TagOf(const QVariant &data);

}  // namespace ControlHelpers
