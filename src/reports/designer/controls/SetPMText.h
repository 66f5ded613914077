#pragma once

#include <QString>

class QComboBox;

namespace DEZ_PrintKit {

// Selects the first row of the pop-up whose text equals `text` (letter case
// ignored). The menu's change handling runs for the assignment even when the
// row was already selected, as a code-set value does in the designer; with
// no equal row nothing changes and nothing is signalled.
void SetPMText(QComboBox *popup, const QString &text);

}  // namespace DEZ_PrintKit
