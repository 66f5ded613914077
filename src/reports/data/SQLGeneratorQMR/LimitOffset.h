#pragma once

#include <QtGlobal>
#include <memory>

namespace SQLGeneratorQMR {

// The row limit of a statement; a negative argument keeps the default 0.
class LimitOffset {
public:
    LimitOffset(qint64 limit, qint64 offset)
    {
        if (limit >= 0)
            Limit = limit;
        if (offset >= 0)
            Offset = offset;
    }

    qint64 Limit = 0;
    qint64 Offset = 0;
};

using LimitOffsetRef = std::shared_ptr<LimitOffset>;

}  // namespace SQLGeneratorQMR
