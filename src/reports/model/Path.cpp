/*
 * Follows child positions down through nested containers.
 */
#include "reports/model/Path.h"

#include "platform/RuntimeException.h"
#include "reports/model/IContainer.h"
#include "reports/model/Item.h"

namespace QMR_Zadaru {

ItemRef Path::Resolve(const ItemRef &start) const
{
    if (!m_ariPath)
        return start;
    auto container = std::dynamic_pointer_cast<IContainer>(start);
    if (!container)
        return nullptr;
    const std::vector<qint64> &path = *m_ariPath;
    if (path.empty())
        throw OutOfBoundsException();
    // Stops one short, since the last item need not be a container: for {2, 0, 1} the loop enters
    // children 2 and 0, and position 1 is read afterwards.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const ItemRef child = container->Item(path[i]);
        container = std::dynamic_pointer_cast<IContainer>(child);
        if (!container)
            throw IllegalCastException();
    }
    return container->Item(path.back());
}

}  // namespace QMR_Zadaru
