#pragma once

#include "reports/data/SQLGeneratorQMR/Enums.h"
#include "reports/data/SQLGeneratorQMR/FieldInfo.h"

#include <QString>
#include <memory>
#include <vector>

namespace SQLGeneratorQMR {

// One join: Field1's table is already in the FROM text, Field2's is joined.
class JoinInfo {
public:
    JoinInfo(FieldInfoRef field1, FieldInfoRef field2, eJoinType joinType)
        : Field1(std::move(field1)), Field2(std::move(field2)), JoinType(joinType)
    {
    }

    // The join text; the first join also names the base table. A joined
    // table that carries an alias declares it ("table AS alias"), so that the
    // condition and the select list may name the alias.
    QString MakeJoin(bool first);
    QString GetJoinType() const;
    QString GetOnClause();

    eDatabaseType DatabaseType = 0;
    FieldInfoRef Field1;
    FieldInfoRef Field2;
    eJoinType JoinType = 0;
};

using JoinInfoRef = std::shared_ptr<JoinInfo>;
using JoinInfoList = std::vector<JoinInfoRef>;
using JoinInfoListRef = std::shared_ptr<JoinInfoList>;

}  // namespace SQLGeneratorQMR
