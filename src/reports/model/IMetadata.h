#pragma once

#include "platform/Object.h"
#include "reports/model/Pair.h"

#include <memory>
#include <vector>

namespace QMR_Zadaru {

// Named values of an item. Never changed in place: adding returns a new
// object, so items may share one.
class IMetadata : public Object {
public:
    virtual std::shared_ptr<IMetadata> AddMetadata(const std::vector<Pair> &pairs) const = 0;
};

}  // namespace QMR_Zadaru
