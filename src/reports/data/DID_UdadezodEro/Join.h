#pragma once

#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "reports/data/SQLGeneratorQMR/Enums.h"
#include "reports/data/SQLGeneratorQMR/JoinInfo.h"

#include <QString>
#include <memory>

namespace DID_UdadezodEro {

// One step of a join chain: Table (the joined table) joined to ForeignTable
// (the table before it on the chain). Type 1: the earlier table holds the
// referring column; 2: the joined table does.
class Join : public Object {
public:
    Join() = default;
    explicit Join(const JSONItemRef &record);

    // The step as a LEFT JOIN term of the generator; nullptr for a Type
    // other than 1 or 2.
    SQLGeneratorQMR::JoinInfoRef GetJoinInfo() const;
    QString GetJoin() const;
    QString GetTable() const;
    JSONItemRef ToJSON() const;

    QString Column;
    SQLGeneratorQMR::eDatabaseType DatabaseType = 0;
    QString ForeignColumn;
    QString ForeignTable;
    QString Table;
    qint64 Type = 0;
};

using JoinRef = std::shared_ptr<Join>;

}  // namespace DID_UdadezodEro
