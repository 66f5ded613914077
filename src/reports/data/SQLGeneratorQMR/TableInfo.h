#pragma once

#include "reports/data/SQLGeneratorQMR/Enums.h"

#include <QString>
#include <memory>

namespace SQLGeneratorQMR {

// One table of the FROM list.
class TableInfo {
public:
    explicit TableInfo(const QString &tableName) : TableName(tableName) {}

    // Kind 0: the name as a bare identifier (quoted only when it must be);
    // other kinds: the name in the encasement.
    QString GetTableName() const;

    eDatabaseType DatabaseType = 0;
    QString EngineFieldEncasement = QStringLiteral("'");
    QString TableName;
};

using TableInfoRef = std::shared_ptr<TableInfo>;

}  // namespace SQLGeneratorQMR
