/*
 * Writes a table name for a statement; EngineFieldEncasement has no effect for kind 0.
 */
#include "reports/data/SQLGeneratorQMR/TableInfo.h"

#include "reports/data/SQLGeneratorQMR/SQLEscape.h"

namespace SQLGeneratorQMR {

QString TableInfo::GetTableName() const
{
    return DatabaseType == 0 ? SQLIdentifier(TableName) : Encase(TableName, EngineFieldEncasement);
}

}  // namespace SQLGeneratorQMR
