/*
 * Steps one row index through a table of text cells; Field combines that index with a column
 * looked up by name, and FromRecordSet fills the table.
 */
#include "bundles/tbBundleRecords.h"

#include "platform/RecordSet.h"

tbBundleRecords::tbBundleRecords(QStringList columns, QList<QStringList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

bool tbBundleRecords::MoveFirst()
{
    m_position = 0;
    return EndOfFile();
}

bool tbBundleRecords::MoveNext()
{
    // Stops at RecordCount(): with 3 rows the position goes 0, 1, 2, 3, and further calls stay at
    // 3 and return true.
    if (m_position < RecordCount())
        ++m_position;
    return EndOfFile();
}

int tbBundleRecords::ColumnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString tbBundleRecords::Field(const QString &name) const
{
    const int column = ColumnIndex(name);
    if (column < 0 || EndOfFile())
        return QString();
    const QStringList &row = m_rows.at(m_position);
    // The constructor doesn't check row lengths, so a row shorter than the column list reads as a
    // null string here.
    return column < row.size() ? row.at(column) : QString();
}

std::shared_ptr<tbBundleRecords> tbBundleRecords::FromRecordSet(const RecordSet &records)
{
    const QStringList names = records.FieldNames();
    QList<QStringList> rows;
    RecordSet walk = records;
    walk.MoveFirst();
    while (!walk.AfterLastRow()) {
        QStringList row;
        // Read by index, not name, so columns sharing a name each keep their own value.
        for (int i = 0; i < names.size(); ++i)
            row.append(walk.ColumnAt(i).StringValue());
        rows.append(row);
        walk.MoveNext();
    }
    return std::make_shared<tbBundleRecords>(names, rows);
}
