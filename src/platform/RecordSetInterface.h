#pragma once

#include "platform/DatabaseField.h"
#include "platform/Object.h"

#include <QString>

// What the report engine walks: the rows of a database query (RecordSet) or
// rows the program holds in memory. EOF and BOF are C macros, hence IsEOF and
// IsBOF.
class RecordSetInterface : public Object {
public:
    virtual int RecordCount() const = 0;
    virtual int FieldCount() const = 0;
    // Past the last record.
    virtual bool IsEOF() const = 0;
    // Before the first record.
    virtual bool IsBOF() const = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    // Fields of the current record: by 1-based index and by name (letter case ignored).
    virtual DatabaseField IdxField(int index) const = 0;
    virtual DatabaseField Field(const QString &name) const = 0;
    // The column-type code (ColumnTypes) of a column, 0-based.
    virtual int ColumnType(int index) const = 0;
    virtual void Close() = 0;
};
