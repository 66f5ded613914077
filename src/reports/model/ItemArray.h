#pragma once

#include "platform/Object.h"
#include "reports/model/ItemBlocks.h"
#include "reports/model/ModelTypes.h"

#include <vector>

namespace QMR_Zadaru {

// A group's children: one array that the group's "items" name hands out
// itself (not a copy), so it travels inside a Variant.
class ItemArray : public Object {
public:
    // Cut from the item blocks with the items themselves: a run made and
    // freed one list per row, and each cost a heap allocation and its free.
    using List = std::vector<ItemRef, ItemBlocks::Allocator<ItemRef>>;
    List Items;
};

}  // namespace QMR_Zadaru
