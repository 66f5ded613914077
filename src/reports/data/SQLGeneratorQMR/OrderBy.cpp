/*
 * Builds one ordering term from the field's full name; ascending order is left unwritten because
 * SQL sorts that way by default.
 */
#include "reports/data/SQLGeneratorQMR/OrderBy.h"

#include "platform/RuntimeException.h"

namespace SQLGeneratorQMR {

QString OrderBy::GetOrderBy()
{
    if (!Field)
        throw NilObjectException(QStringLiteral("An ordering term needs its column"));
    if (DatabaseType == 0)
        Field->EngineFieldEncasement.clear();
    QString entry = Field->FullName();
    if (Descending)
        entry += QStringLiteral(" DESC");
    return entry;
}

}  // namespace SQLGeneratorQMR
