#include "core/helpers/SQLiteHelpers.h"

#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"

namespace SQLiteHelpers {

namespace {
// The database whose table list is kept, and the list. The database is held, so
// its address can never be reused by another object while it is the kept one.
std::shared_ptr<SQLiteDatabase> g_lastDB;
std::shared_ptr<RecordSet> g_tables;
}  // namespace

bool TableExists(const std::shared_ptr<SQLiteDatabase> &database, const QString &name)
{
    if (database != g_lastDB) {
        g_lastDB = database;
        g_tables = database ? database->TableSchema() : nullptr;
    }
    if (!g_tables)
        return false;
    g_tables->MoveFirst();
    while (!g_tables->AfterLastRow()) {
        if (g_tables->IdxField(1).StringValue().compare(name, Qt::CaseInsensitive) == 0)
            return true;
        g_tables->MoveNext();
    }
    return false;
}

void ResetTableCache()
{
    g_lastDB.reset();
    g_tables.reset();
}

}  // namespace SQLiteHelpers
