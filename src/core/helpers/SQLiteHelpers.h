#pragma once

#include <QString>
#include <memory>

class SQLiteDatabase;

namespace SQLiteHelpers {

// True when the database has a table of that name (compared ignoring case). The
// table list is read at the first call for a database object and kept; later
// calls for the same object search the kept list (tables made since are not
// seen); a call for another object reads that one's list instead.
bool TableExists(const std::shared_ptr<SQLiteDatabase> &database, const QString &name);

// Forgets the kept list (tests).
void ResetTableCache();

}  // namespace SQLiteHelpers
