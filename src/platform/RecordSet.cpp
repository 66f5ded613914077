/*
 * Turns a query's finished result into a flat run of cells and serves it back as fields, values or
 * dictionaries. Both constructors fill m_cells first; makeRowKeys then works out which column each
 * distinct name shows, and RowDictionary and FindValue rely on that. Moving only changes
 * m_position, which reads of the current record check before they touch a cell. BLOB bytes sit
 * apart in m_blobs, under the same flat index that cellIndex computes.
 */
#include "platform/RecordSet.h"

#include "platform/ColumnTypes.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

// The record count comes from `rows`, not from the cells: RecordCells reports no rows when it has
// no columns.
RecordSet::RecordSet(const QStringList &names, std::vector<std::vector<DatabaseField>> rows,
                     const QList<int> &columnTypes)
    : m_names(names), m_cells(int(names.size())), m_rowCount(int(rows.size())), m_columnTypes(columnTypes)
{
    const size_t columns = size_t(names.size());
    for (const auto &row : rows) {
        for (size_t i = 0; i < columns; ++i) {
            // Size() is the place the next Append will fill, so the bytes must be filed before the
            // cell is added.
            if (i < row.size() && row[i].IsBlob())
                m_blobs.insert(qsizetype(m_cells.Size()), row[i].BlobValue());
            if (i < row.size())
                m_cells.Append(row[i].Value());
            else
                m_cells.Append();
        }
    }
    makeRowKeys();
}

RecordSet::RecordSet(const QStringList &names, RecordCells cells, QHash<qsizetype, QByteArray> blobs,
                     const QList<int> &columnTypes)
    : m_names(names), m_cells(std::move(cells)), m_blobs(std::move(blobs)), m_columnTypes(columnTypes)
{
    // Asks m_cells, since `cells` has already been moved from. With a different column count every
    // row after the first would start at the wrong cell.
    if (m_cells.Columns() != names.size())
        throw OutOfBoundsException(QStringLiteral("The cells have %1 columns for %2 names")
                                       .arg(m_cells.Columns())
                                       .arg(names.size()));
    m_cells.DropPartialRow();
    m_rowCount = m_cells.Rows();
    makeRowKeys();
}

void RecordSet::makeRowKeys()
{
    auto keys = std::make_shared<Dictionary>();
    m_rowSlots.reserve(size_t(m_names.size()));
    for (const QString &name : m_names) {
        // Count() before the insert is the new name's slot: the names A, B, A give the slots 0, 1,
        // 0.
        if (!keys->HasKey(name))
            keys->SetValue(name, keys->Count());
        m_rowSlots.push_back(keys->Value(name).IntegerValue());
    }
    // Of two fields of one name the later gives the value.
    m_slotColumns.assign(size_t(keys->Count()), 0);
    // Going left to right lets a later column overwrite an earlier one: the slots 0, 1, 0 leave
    // m_slotColumns as 2, 1, so A shows column 2.
    for (size_t i = 0; i < m_rowSlots.size(); ++i)
        m_slotColumns[size_t(m_rowSlots[i])] = int(i);
    m_rowKeys = std::move(keys);
}

DictionaryRef RecordSet::RowDictionary() const
{
    if (m_position < 0 || m_position >= RecordCount())
        throw OutOfBoundsException(QStringLiteral("The record set has no current record"));
    return RowDictionary(m_position);
}

DictionaryRef RecordSet::RowDictionary(int row) const
{
    if (row < 0 || row >= RecordCount())
        throw OutOfBoundsException(QStringLiteral("Record %1 is out of bounds").arg(row));
    // A set without columns has no blocks of cells, so Row() must not be reached.
    if (FieldCount() == 0)
        return m_rowKeys->WithValues({});
    const Variant *first = m_cells.Row(size_t(row));
    // Names each once (the common case): the record's cells as they stand.
    if (m_rowKeys->Count() == FieldCount())
        return m_rowKeys->WithValues(std::vector<Variant>(first, first + FieldCount()));
    std::vector<Variant> values(size_t(m_rowKeys->Count()));
    // Must run in the same order as the loop in makeRowKeys, or a repeated name would show one
    // column here and another in FindValue.
    for (size_t i = 0; i < m_rowSlots.size(); ++i)
        values[size_t(m_rowSlots[i])] = first[i];
    return m_rowKeys->WithValues(std::move(values));
}

const Variant *RecordSet::FindValue(int row, const QString &name, Dictionary::KeyPlace &place) const
{
    if (row < 0 || row >= RecordCount())
        throw OutOfBoundsException(QStringLiteral("Record %1 is out of bounds").arg(row));
    const int slot = m_rowKeys->FindIndex(name, place);
    if (slot < 0)
        return nullptr;
    return &m_cells.At(size_t(row), size_t(m_slotColumns[size_t(slot)]));
}

void RecordSet::Prefetch(int row) const
{
    if (row < 0 || row >= RecordCount())
        return;
    const Variant *cell = m_cells.Row(size_t(row));
    for (int i = 0; i < FieldCount(); ++i)
        if (const QString *text = cell[i].TextIfText()) {
            // A copy of the text writes to its count, a use reads its
            // characters: the count's line and the line of the text's end.
            __builtin_prefetch(const_cast<QString *>(text)->data_ptr().d_ptr(), 1);
            if (!text->isEmpty())
                __builtin_prefetch(text->constData() + text->size() - 1, 0);
        }
}

int RecordSet::ColumnType(int index) const
{
    return index >= 0 && index < m_columnTypes.size() ? m_columnTypes[index] : ColumnTypes::Unknown;
}

// Stops one past the last record, so a single MovePrevious from there is back on it however often
// this was called.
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

size_t RecordSet::cellIndex(int index) const
{
    if (m_position < 0 || m_position >= RecordCount() || index < 0 || index >= FieldCount())
        throwNoCell(index);
    // With 3 columns, column 1 of record 2 is cell 2 * 3 + 1 = 7.
    return size_t(m_position) * size_t(FieldCount()) + size_t(index);
}

// The position is tested first, so with no current record that is the message even when the index
// is wrong too.
void RecordSet::throwNoCell(int index) const
{
    if (m_position < 0 || m_position >= RecordCount())
        throw OutOfBoundsException(QStringLiteral("The record set has no current record"));
    throw OutOfBoundsException(QStringLiteral("Field index %1 is out of bounds").arg(index));
}

bool RecordSet::IsBlobAt(int index) const
{
    // In a set without BLOBs the answer is false before cellIndex runs, so no position or index is
    // checked then.
    return !m_blobs.isEmpty() && m_blobs.contains(qsizetype(cellIndex(index)));
}

DatabaseField RecordSet::IdxField(int index) const
{
    // An index of 0 becomes -1, which ColumnAt rejects.
    return ColumnAt(index - 1);
}

DatabaseField RecordSet::ColumnAt(int index) const
{
    // Throws for a bad position or index, which lets the lines below index m_names and m_cells
    // unchecked.
    const size_t at = cellIndex(index);
    if (!m_blobs.isEmpty()) {
        const auto blob = m_blobs.constFind(qsizetype(at));
        if (blob != m_blobs.constEnd())
            return DatabaseField(m_names[index], m_cells[at], *blob, true);
    }
    return DatabaseField(m_names[index], m_cells[at]);
}

// The first of two equal names wins here, while the row dictionaries show the later one's value.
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
