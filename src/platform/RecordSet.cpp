#include "platform/RecordSet.h"

#include "platform/ColumnTypes.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

RecordSet::RecordSet(const QStringList &names, std::vector<std::vector<DatabaseField>> rows,
                     const QList<int> &columnTypes)
    : m_names(names), m_rows(std::move(rows)), m_columnTypes(columnTypes)
{
}

int RecordSet::ColumnType(int index) const
{
    return index >= 0 && index < m_columnTypes.size() ? m_columnTypes[index] : ColumnTypes::Unknown;
}

void RecordSet::MoveNext()
{
    if (m_position < RecordCount())
        ++m_position;
}

void RecordSet::MovePrevious()
{
    if (m_position >= 0)
        --m_position;
}

void RecordSet::MoveFirst()
{
    m_position = 0;
}

void RecordSet::MoveLast()
{
    m_position = RecordCount() - 1;
}

const std::vector<DatabaseField> &RecordSet::currentRow() const
{
    if (m_position < 0 || m_position >= RecordCount())
        throw OutOfBoundsException(QStringLiteral("The record set has no current record"));
    return m_rows[size_t(m_position)];
}

DatabaseField RecordSet::IdxField(int index) const
{
    return ColumnAt(index - 1);
}

DatabaseField RecordSet::ColumnAt(int index) const
{
    const std::vector<DatabaseField> &row = currentRow();
    if (index < 0 || index >= FieldCount())
        throw OutOfBoundsException(QStringLiteral("Field index %1 is out of bounds").arg(index));
    return row[size_t(index)];
}

int RecordSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (TextEquals(m_names[i], name))
            return i;
    return -1;
}

DatabaseField RecordSet::Field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw KeyNotFoundException(QStringLiteral("No field named %1").arg(name));
    return ColumnAt(i);
}
