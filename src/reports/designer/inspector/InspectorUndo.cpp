#include "reports/designer/inspector/InspectorUndo.h"

#include "reports/definition/items/PrintItem.h"

namespace DEZ_PropertyListKit {

bool RecordUndoStep(const DEZ_PrintKit::PrintItem &object, const QString &name)
{
    Q_UNUSED(name);
    return object.Designer != nullptr && false;
}

}  // namespace DEZ_PropertyListKit
