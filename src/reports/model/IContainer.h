#pragma once

#include "reports/model/ModelTypes.h"

namespace QMR_Zadaru {

// Anything that holds items: pages and groups. Indexes count from 0;
// OutOfBoundsException outside 0 to Ubound().
class IContainer {
public:
    virtual ~IContainer() = default;

    virtual ItemRef Item(qint64 index) const = 0;
    // A new list of the items themselves, in drawing order.
    virtual ItemList Items() const = 0;
    // The index of the last item, -1 when empty.
    virtual qint64 Ubound() const = 0;
};

}  // namespace QMR_Zadaru
