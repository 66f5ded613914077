#pragma once

#include <QString>

#include <functional>

namespace DEZ_PrintKit {
class PrintItem;
}

namespace DEZ_PropertyListKit {

// Records one undo step named `name` on the design canvas that `object` lies
// on; false when it lies on none (so a later object may record the step).
// `withdraw`, when given, is set to put that canvas's history back as it was
// before the step, for an edit that turns out to have changed nothing.
bool RecordUndoStep(const DEZ_PrintKit::PrintItem &object, const QString &name,
                    std::function<void()> *withdraw = nullptr);

}  // namespace DEZ_PropertyListKit
