/*
 * Keeps a cursor over a shared list of rows and reads fields from the row it stands on. Field
 * access goes through currentRow, which throws where CurrentRecord would return nil.
 */
#include "reports/engine/DataArrayQMR.h"

#include "platform/RuntimeException.h"

#include <cmath>

qint64 DataArrayFieldQMR::CurrencyValue() const
{
    // Rounds because the product can fall just below a whole number; 12.3456 gives 123456.
    return qint64(std::llround(DoubleValue() * 10000.0));
}

DataArrayQMR::DataArrayQMR() : m_records(std::make_shared<RecordList>()) {}

DataArrayQMR::DataArrayQMR(const RecordListRef &records) : DataArrayQMR()
{
    // The delegated constructor has already made an empty list, which SetDataSource needs to
    // clear.
    SetDataSource(records);
}

void DataArrayQMR::SetDataSource(const RecordListRef &records)
{
    // The list held until now is emptied (its holders see that), unless it is
    // the very list being handed in again.
    if (records != m_records)
        m_records->clear();
    m_records = records ? records : std::make_shared<RecordList>();
    m_current = 0;
}

void DataArrayQMR::Append(const DictionaryRef &record)
{
    m_records->push_back(record);
    // Only -1 is corrected. A cursor at 3, just past three rows, finds the appended fourth row
    // current.
    if (m_current == -1)
        m_current = 0;
}

int DataArrayQMR::RecordCount() const
{
    return int(m_records->size());
}

DictionaryRef DataArrayQMR::CurrentRecord() const
{
    // IsEOF is false below -1, so without this test a negative index would reach the list.
    if (m_current < -1)
        throw OutOfBoundsException();
    if (IsEOF())
        return nullptr;
    return (*m_records)[size_t(m_current)];
}

void DataArrayQMR::DeleteRecord()
{
    if (IsEOF() || m_current < 0)
        throw OutOfBoundsException();
    // The cursor stays put; deleting the last row therefore leaves it at the end.
    m_records->erase(m_records->begin() + m_current);
}

const Dictionary &DataArrayQMR::currentRow() const
{
    if (m_current < 0 || IsEOF())
        throw NilObjectException();
    const DictionaryRef &row = (*m_records)[size_t(m_current)];
    if (!row)
        throw NilObjectException();
    return *row;
}

DataArrayFieldQMR DataArrayQMR::FieldQMR(const QString &name) const
{
    return DataArrayFieldQMR(name, currentRow().Value(name, Variant()));
}

DatabaseField DataArrayQMR::IdxField(int index) const
{
    const Dictionary &row = currentRow();
    if (index < 0 || index >= row.Count())
        throw OutOfBoundsException();
    const QString name = row.Key(index).StringValue();
    if (name.isEmpty())
        return DatabaseField();
    return FieldQMR(name);
}

int DataArrayQMR::FieldCount() const
{
    return currentRow().Count();
}
