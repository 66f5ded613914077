#pragma once

#include "platform/RecordSet.h"
#include "platform/RuntimeException.h"
#include "platform/Variant.h"

#include <QList>

#include <QString>

class SQLiteDatabase;

// A SELECT that raises instead of leaving the caller to test the
// connection's error state after each statement.
class QMR_Database {
public:
    class DatabaseException : public RuntimeException {
    public:
        // From the database's error state: "<code>: <message>", then a line
        // end, three blanks and the SQL. Without an error the message stays
        // empty (the SQL still follows) and ErrorMessage is "Unknown error".
        DatabaseException(const SQLiteDatabase &database, const QString &sql);
        // From a message: the message, then a line end, six blanks and the
        // SQL; ErrorCode 0 and ErrorMessage empty.
        DatabaseException(const QString &message, const QString &sql);

        QString ClassName() const override { return QStringLiteral("QMR_Database.DatabaseException"); }

        qint64 ErrorCode = 0;  // SQLite's primary result code
        QString ErrorMessage;
    };

    // The rows of the SELECT; DatabaseException carrying the database's
    // message and the SQL when the database reports an error.
    static RecordSetRef SQLSelectRaiseOnError(SQLiteDatabase &database, const QString &sql);

    // The same for any connection in the error-flag style (the report
    // database of every kind), with `values` bound to the statement's
    // placeholders so that no outside text becomes part of the SQL.
    template <class Connection>
    static RecordSetRef SQLSelectRaiseOnError(Connection &database, const QString &sql, const QList<Variant> &values = {})
    {
        RecordSetRef rows = database.SQLSelect(sql, values);
        if (database.Error())
            throw DatabaseException(database.ErrorMessage(), sql);
        return rows;
    }
};
