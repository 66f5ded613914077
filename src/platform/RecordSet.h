#pragma once

#include "platform/DatabaseField.h"
#include "platform/Object.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The rows a query gave, read in full when the query ran (so a record set
// holds no lock on the database and can move both ways). A new record set
// stands on its first record.
//
// Fields of the current record: IdxField counts from 1, as the framework's
// did; ColumnAt counts from 0. Field(name) ignores letter case and takes the
// name as SQLite reports it (a name may contain "."; "AS" names win).
// Reading a field where there is no current record (EOF or BOF), an index out
// of range or an unknown name throws (OutOfBoundsException,
// KeyNotFoundException); HasField tests a name first.
class RecordSet : public Object {
public:
    RecordSet(const QStringList &names, std::vector<std::vector<DatabaseField>> rows);

    int RecordCount() const { return int(m_rows.size()); }
    int FieldCount() const { return int(m_names.size()); }
    QStringList FieldNames() const { return m_names; }

    // The framework's EOF test (EOF itself is a C macro): past the last
    // record, also true for an empty set.
    bool AfterLastRow() const { return m_position >= RecordCount(); }
    // The BOF test: before the first record (after MovePrevious from the
    // first), also true for an empty set.
    bool BeforeFirstRow() const { return m_position < 0 || RecordCount() == 0; }
    bool BOF() const { return BeforeFirstRow(); }

    void MoveNext();
    void MovePrevious();
    void MoveFirst();
    void MoveLast();
    // The current position, 0-based; -1 before the first record.
    int Position() const { return m_position; }

    DatabaseField IdxField(int index) const;  // 1-based
    DatabaseField ColumnAt(int index) const;  // 0-based
    DatabaseField Field(const QString &name) const;
    bool HasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Kept for callers written against the framework; the rows stay readable.
    void Close() {}

private:
    int fieldIndex(const QString &name) const;
    const std::vector<DatabaseField> &currentRow() const;

    QStringList m_names;
    std::vector<std::vector<DatabaseField>> m_rows;
    int m_position = 0;
};

using RecordSetRef = std::shared_ptr<RecordSet>;
