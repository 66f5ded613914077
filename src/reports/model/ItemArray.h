#pragma once

#include "platform/Object.h"
#include "reports/model/ModelTypes.h"

namespace QMR_Zadaru {

// A group's children: one array that the group's "items" name hands out
// itself (not a copy), so it travels inside a Variant.
class ItemArray : public Object {
public:
    ItemList Items;
};

}  // namespace QMR_Zadaru
