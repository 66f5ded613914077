/*
 * Loads each picture once from the compiled-in resources and answers later requests from a static
 * cache, null pictures included.
 */
#include "reports/designer/inspector/InspectorPictures.h"

#include <QHash>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this global function.
static void initInspectorResources()
{
    Q_INIT_RESOURCE(inspector);
}

namespace DEZ_PropertyListKit {

QImage InspectorPicture(const QString &fileName)
{
    static QHash<QString, QImage> loaded;
    static const bool initialised = (initInspectorResources(), true);
    Q_UNUSED(initialised);
    auto it = loaded.find(fileName);
    if (it == loaded.end())
        it = loaded.insert(fileName, QImage(QStringLiteral(":/inspector/") + fileName));
    return *it;
}

}  // namespace DEZ_PropertyListKit
