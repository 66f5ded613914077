#pragma once

#include "platform/DatabaseField.h"
#include "platform/Dictionary.h"
#include "platform/RecordCells.h"
#include "platform/RecordSetInterface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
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
//
// The values are kept as one run of cells, row after row, and the column
// names once: a report reads tens of thousands of rows, and a name and an
// empty byte array beside every cell cost more than the cell.
class RecordSet : public RecordSetInterface {
public:
    // `columnTypes`: one ColumnTypes code per column (Unknown for missing ones).
    // A row shorter than the names reads as NULL in its missing columns.
    RecordSet(const QStringList &names, std::vector<std::vector<DatabaseField>> rows,
              const QList<int> &columnTypes = {});
    // `cells`: names.size() values per row, row after row (a partial last
    // row is dropped); `blobs`: the bytes of the cells that held a BLOB, by
    // their place in `cells` (the cell holds those bytes read as UTF-8).
    RecordSet(const QStringList &names, RecordCells cells, QHash<qsizetype, QByteArray> blobs,
              const QList<int> &columnTypes);

    int RecordCount() const override { return m_rowCount; }
    int FieldCount() const override { return int(m_names.size()); }
    QStringList FieldNames() const { return m_names; }

    // The framework's EOF test: past the last record, also true for an empty set.
    bool IsEOF() const override { return m_position >= RecordCount(); }
    // The BOF test: before the first record (after MovePrevious from the
    // first), also true for an empty set.
    bool IsBOF() const override { return m_position < 0 || RecordCount() == 0; }
    bool AfterLastRow() const { return IsEOF(); }
    bool BeforeFirstRow() const { return IsBOF(); }
    bool BOF() const { return IsBOF(); }

    void MoveNext() override;
    void MovePrevious() override;
    void MoveFirst() override;
    void MoveLast() override;
    // The current position, 0-based; -1 before the first record.
    int Position() const { return m_position; }

    DatabaseField IdxField(int index) const override;  // 1-based
    DatabaseField ColumnAt(int index) const;           // 0-based
    // The value of a column of the current record, 0-based, without making a
    // field; throws as ColumnAt does. Valid until the record set goes.
    // (Inline: a report reads every cell this way, some more than once.)
    const Variant &ValueAt(int index) const
    {
        if (m_position < 0 || m_position >= m_rowCount || index < 0 || index >= m_names.size())
            throwNoCell(index);
        return m_cells.At(size_t(m_position), size_t(index));
    }
    // Asks the processor to bring the texts of the record at `row` near
    // (0-based; nothing happens outside the records): a report reads the
    // next record's texts once the current row is made, and the texts a
    // query read are far apart in memory by then. Changes nothing.
    void Prefetch(int row) const;
    // Whether that value came from a BLOB (its bytes: ColumnAt).
    bool IsBlobAt(int index) const;
    // Whether any value came from a BLOB.
    bool HasBlobs() const { return !m_blobs.isEmpty(); }
    // The current record as a new dictionary of field name to value, in
    // field order, names as a Dictionary compares them: of two fields of one
    // name the first gives the key and its place, the later its value. Every
    // such dictionary of this record set shares its keys. Throws as ColumnAt
    // does without a current record.
    DictionaryRef RowDictionary() const;
    // The same for the record at `row` (0-based) wherever the set stands;
    // OutOfBoundsException outside the records.
    DictionaryRef RowDictionary(int row) const;
    // The value of the field `name` in the record at `row` as that record's
    // dictionary finds it, without making one; nullptr when no field has
    // that name. `place` is kept as Dictionary::Find keeps it, and one place
    // serves these reads and the row dictionaries of this set alike.
    // Throws as RowDictionary(row) does.
    const Variant *FindValue(int row, const QString &name, Dictionary::KeyPlace &place) const;
    DatabaseField Field(const QString &name) const override;
    bool HasField(const QString &name) const { return fieldIndex(name) >= 0; }
    // 0-based; Unknown outside the columns.
    int ColumnType(int index) const override;

    // Kept for callers written against the framework; the rows stay readable.
    void Close() override {}

private:
    int fieldIndex(const QString &name) const;
    // The place in m_cells of a column of the current record.
    size_t cellIndex(int index) const;
    // What cellIndex throws for a place that is no cell.
    [[noreturn]] void throwNoCell(int index) const;
    void makeRowKeys();

    QStringList m_names;
    RecordCells m_cells;
    QHash<qsizetype, QByteArray> m_blobs;
    int m_rowCount = 0;
    QList<int> m_columnTypes;
    int m_position = 0;
    // The field names as row dictionaries hold them, for each column the
    // entry its value goes to, and for each entry the column it shows.
    DictionaryRef m_rowKeys;
    std::vector<int> m_rowSlots;
    std::vector<int> m_slotColumns;
};

using RecordSetRef = std::shared_ptr<RecordSet>;
