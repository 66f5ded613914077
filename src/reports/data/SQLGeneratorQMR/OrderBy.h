#pragma once

#include "reports/data/SQLGeneratorQMR/Enums.h"
#include "reports/data/SQLGeneratorQMR/FieldInfo.h"

#include <QString>
#include <memory>

namespace SQLGeneratorQMR {

// One ORDER BY term.
class OrderBy {
public:
    OrderBy(FieldInfoRef field, bool descending) : Descending(descending), Field(std::move(field)) {}

    // The qualified column, " DESC" when descending; kind 0 drops the
    // encasement (kept in the field term).
    QString GetOrderBy();

    eDatabaseType DatabaseType = 0;
    bool Descending = false;
    FieldInfoRef Field;
};

using OrderByRef = std::shared_ptr<OrderBy>;

}  // namespace SQLGeneratorQMR
