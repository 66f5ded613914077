#include "reports/designer/inspector/InspectorUndo.h"

#include "reports/definition/items/PrintItem.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"

#include <QPointer>

namespace DEZ_PropertyListKit {

bool RecordUndoStep(const DEZ_PrintKit::PrintItem &object, const QString &name, std::function<void()> *withdraw)
{
    // Only the designer's canvas keeps an undo list; an item on a bare model
    // canvas (or none) records nothing, and the next object may.
    auto *canvas = dynamic_cast<DEZ_PrintKit::DesignCanvasWidget *>(object.Designer);
    if (!canvas)
        return false;
    if (withdraw) {
        *withdraw = [canvas = QPointer<DEZ_PrintKit::DesignCanvasWidget>(canvas), undo = canvas->aroUndo,
                     redo = canvas->aroRedo] {
            if (!canvas)
                return;
            canvas->aroUndo = undo;
            canvas->aroRedo = redo;
            canvas->RaiseUndoChanged();
        };
    }
    canvas->UndoAdd(name);
    return true;
}

}  // namespace DEZ_PropertyListKit
