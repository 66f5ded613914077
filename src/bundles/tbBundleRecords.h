#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The time entries handed to a hook run: a copy of the rows (column names and
// each row's values as text) with a current-row position. A copy, because a
// run may take place on a bundle thread while the window that queried the
// rows goes on using its own record set and database connection.
class RecordSet;

class tbBundleRecords {
public:
    tbBundleRecords(QStringList columns, QList<QStringList> rows);
    // Every row of the record set, from its first; its own position is left
    // where it was.
    static std::shared_ptr<tbBundleRecords> FromRecordSet(const RecordSet &records);

    int RecordCount() const { return int(m_rows.size()); }
    // Go to the first row; true when there is none.
    bool MoveFirst();
    // Go to the next row; true once past the last one.
    bool MoveNext();
    bool EndOfFile() const { return m_position >= RecordCount(); }
    // The current row's value of the first column of that name (letter case
    // ignored), "" when there is no such column. Past the last row: "".
    QString Field(const QString &name) const;
    bool HasColumn(const QString &name) const { return ColumnIndex(name) >= 0; }
    const QStringList &Columns() const { return m_columns; }

private:
    int ColumnIndex(const QString &name) const;

    QStringList m_columns;
    QList<QStringList> m_rows;
    int m_position = 0;
};

using tbBundleRecordsRef = std::shared_ptr<tbBundleRecords>;
