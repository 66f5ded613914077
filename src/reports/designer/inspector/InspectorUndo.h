#pragma once

#include <QString>

namespace DEZ_PrintKit {
class PrintItem;
}

namespace DEZ_PropertyListKit {

// Records one undo step named `name` on the design canvas that `object` lies
// on; false when it lies on none (so a later object may record the step).
bool RecordUndoStep(const DEZ_PrintKit::PrintItem &object, const QString &name);

}  // namespace DEZ_PropertyListKit
