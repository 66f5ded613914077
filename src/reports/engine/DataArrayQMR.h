#pragma once

#include "platform/Dictionary.h"
#include "platform/RecordSetInterface.h"
#include "reports/engine/DataArrayFieldQMR.h"

#include <memory>
#include <vector>

// A record source held in memory: rows of column name to value, with a cursor
// that may stand anywhere (-1 is "no current row"; the moves are unbounded).
// The report engine walks it as it walks a query's record set.
//
// The row list given to the constructor or SetDataSource is held itself,
// shared with the caller, and rows handed out are the stored dictionaries.
class DataArrayQMR : public RecordSetInterface {
public:
    using RecordList = std::vector<DictionaryRef>;
    using RecordListRef = std::shared_ptr<RecordList>;

    DataArrayQMR();
    explicit DataArrayQMR(const RecordListRef &records);

    // Holds `records` from now on (nil: an empty list), cursor 0.
    void SetDataSource(const RecordListRef &records);
    // Adds a row at the end; the first row of an empty array becomes current.
    void Append(const DictionaryRef &record);

    int RecordCount() const override;
    bool IsBOF() const override { return m_current == -1; }
    bool IsEOF() const override { return m_current == -1 || m_current >= qint64(m_records->size()); }
    bool BOF() const { return IsBOF(); }
    // The row at the cursor; nil at -1 or past the last row;
    // OutOfBoundsException below -1.
    DictionaryRef CurrentRecord() const;

    void MoveFirst() override { m_current = 0; }
    void MoveLast() override { m_current = qint64(m_records->size()) - 1; }
    void MoveNext() override { ++m_current; }
    void MovePrevious() override { --m_current; }
    // Removes the current row (OutOfBoundsException when there is none); the
    // next row becomes current.
    void DeleteRecord();

    // The current row's value under `name` (nil when it lacks the column);
    // NilObjectException without a current row.
    DataArrayFieldQMR FieldQMR(const QString &name) const;
    DatabaseField Field(const QString &name) const override { return FieldQMR(name); }
    // The field of the row's key at `index`, counted from 0 in the row's own
    // key order, as this source has always counted; an empty key name gives
    // a field with no name and no value. OutOfBoundsException past the last
    // key, NilObjectException without a current row.
    DatabaseField IdxField(int index) const override;
    // Keys of the current row; NilObjectException without one.
    int FieldCount() const override;
    int ColumnType(int) const override { return 0; }
    void Close() override {}
    void Edit() {}
    void Update() {}

private:
    const Dictionary &currentRow() const;

    RecordListRef m_records;
    qint64 m_current = -1;
};

using DataArrayQMRRef = std::shared_ptr<DataArrayQMR>;
