#pragma once

#include "reports/model/ModelTypes.h"

#include <optional>
#include <vector>

namespace QMR_Zadaru {

// An item named by the child positions leading to it from a start item,
// outermost first. No index list (nullopt) means the start item itself; an
// empty list is a path with no last index, which Resolve refuses. Positions,
// not identities: after the containers change it leads to whatever sits
// there.
class Path {
public:
    explicit Path(std::optional<std::vector<qint64>> indexes) : m_ariPath(std::move(indexes)) {}

    // The item the path leads to from `start`; nil when the path has indexes
    // and the start holds no items. OutOfBoundsException for a position
    // outside its container (or an empty list), IllegalCastException for a
    // step through an item that holds none.
    ItemRef Resolve(const ItemRef &start) const;

    const std::optional<std::vector<qint64>> &Indexes() const { return m_ariPath; }

private:
    std::optional<std::vector<qint64>> m_ariPath;
};

}  // namespace QMR_Zadaru
