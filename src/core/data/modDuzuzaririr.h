#pragma once

#include "platform/Variant.h"

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QComboBox;
class SQLiteDatabase;
class SQLitePreparedStatement;

// The application's module of free functions: the SQL statement helper, the
// folder and digest helpers of the capture tree, and the activity pop-ups.
namespace modDuzuzaririr {

// While true every statement built by CreateQueryTBS is written to the
// application log as "[SQL] " + the statement with its values filled in.
// Start-up switches it on for the life of the process.
extern bool LogStatementsTBS;

// Prepares `sql` on `db` and binds values[i] with bind type code types[i] (1
// integer, 2 real, 3 text, 4 blob, 5 null, 100 boolean, 101 64-bit integer) to
// parameter i. The values only ever reach SQLite bound, never as SQL text.
// Raises NilObjectException for a missing database and OutOfBoundsException when
// there are fewer values than types. SQL errors show in the database's error
// flag: a statement the database cannot prepare (a missing table, a closed
// connection) comes back as null with the flag set, and the caller, which tests
// the flag after running, reports it as it does any failed statement.
std::shared_ptr<SQLitePreparedStatement> CreateQueryTBS(const std::shared_ptr<SQLiteDatabase> &db,
                                                        const QString &sql, const QList<qint64> &types,
                                                        const QList<Variant> &values);
// The log text of a statement: each "?" in turn replaced by the rendering of its
// value (texts quoted with inner quotes doubled, Booleans 1/0, code 5 plain).
QString FillStatementText(const QString &sql, const QList<qint64> &types, const QList<Variant> &values);

// Every item directly in the folder, ascending by "CreationDate" (birth time, or
// the modification time where the file system keeps none), "Name" or "NameInt"
// (the leading number of the name, 0 without one); the key ignores case. Any
// other key logs "Internal error: cannot sort by " + key and gives an empty list.
QList<QFileInfo> SortChildren(const QFileInfo &folder, const QString &key, const QString &order);
// The sort key "CreationDate" of one item, in seconds.
double CreationSeconds(const QFileInfo &item);

// The MD5 digest of the file's whole contents as 32 lower-case hex digits.
// Raises IOException when the file cannot be opened for reading.
QString MD5Hash(const QFileInfo &file);

// ---- activity pop-ups (a row's tag is its itemData, a qint64 activity id) ----

// True while a pop-up is being filled: the owners' change handlers ignore
// selection changes meanwhile.
extern bool RefreshingJobs;
// The registered pop-ups, in registration order (closed ones drop out).
QList<QComboBox *> JobLists();
// Fills the pop-up from the activities setting, then "Manage Activities...",
// and registers it. The pop-up keeps showing the activity it showed (a rebuild
// that puts another activity first must not file the entry under it); one
// that was removed stays shown as a removed activity with its id. A setting
// never saved gives only "Manage Activities..."; one that is not a JSON array
// leaves the rows as they were. Either way the pop-up is registered, so the
// next change of the activities reaches it.
void ListJobs(QComboBox *popup);
// The activity id the pop-up shows; 0 for none.
qint64 ShownActivity(const QComboBox *popup);
// Shows the activity with that id: its row, or, for an id no row has, a row
// "(removed activity)" carrying the id, so that a save keeps it. 0 or less
// shows no row.
void ShowActivity(QComboBox *popup, qint64 id);
QString RemovedActivityRow();
void JobListClosed(QComboBox *popup);
void RefreshAllJobLists();

}  // namespace modDuzuzaririr
