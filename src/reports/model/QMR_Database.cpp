/*
 * Runs a SELECT on a SQLite connection and turns the error state left behind into an exception
 * whose text ends with the SQL. The select throws through the message constructor, so its
 * exception carries the database's message without the code.
 */
#include "reports/model/QMR_Database.h"

#include "platform/SQLiteDatabase.h"

namespace {

// An empty SQL leaves the message alone, with no line end or blanks after it.
QString withSql(const QString &message, const QString &sql, int blanks)
{
    if (sql.isEmpty())
        return message;
    return message + QLatin1Char('\n') + QString(blanks, QLatin1Char(' ')) + sql;
}

QString databaseMessage(const SQLiteDatabase &database)
{
    if (!database.Error())
        return QString();
    return QString::number(database.ErrorCode()) + QStringLiteral(": ") + database.ErrorMessage();
}

}  // namespace

QMR_Database::DatabaseException::DatabaseException(const SQLiteDatabase &database, const QString &sql)
    : RuntimeException(withSql(databaseMessage(database), sql, 3), database.Error() ? database.ErrorCode() : 0)
{
    // The base class took its text and number before these members existed, so the state is read
    // again for them.
    if (database.Error()) {
        ErrorCode = database.ErrorCode();
        ErrorMessage = database.ErrorMessage();
    } else {
        ErrorMessage = QStringLiteral("Unknown error");
    }
}

QMR_Database::DatabaseException::DatabaseException(const QString &message, const QString &sql)
    : RuntimeException(withSql(message, sql, 6))
{
}

RecordSetRef QMR_Database::SQLSelectRaiseOnError(SQLiteDatabase &database, const QString &sql)
{
    RecordSetRef rows = database.SQLSelect(sql);
    if (database.Error())
        throw DatabaseException(database.ErrorMessage(), sql);
    return rows;
}
