#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// An in-memory table of text cells, written to and read from CSV files.
// Rows and cells keep the order in which they were first stored. Row numbers
// given by callers skip the header row when there is one (stored key 0).
class QMR_CSVDocument {
public:
    // The cells of one row, column index to text, in first-insertion order.
    class Row {
    public:
        bool Has(qint64 column) const { return m_index.contains(column); }
        QString Value(qint64 column) const;
        // Replaces a cell in place or appends a new one.
        void Set(qint64 column, const QString &text);
        qsizetype Count() const { return qsizetype(m_cells.size()); }
        const std::vector<std::pair<qint64, QString>> &Cells() const { return m_cells; }

    private:
        std::vector<std::pair<qint64, QString>> m_cells;
        QHash<qint64, qsizetype> m_index;
    };

    QMR_CSVDocument();
    virtual ~QMR_CSVDocument();

    // The cell's text; empty when the row or the cell does not exist.
    virtual QString Cell(qint64 row, qint64 column);
    // Stores the value without its surrounding white space.
    virtual void SetCell(qint64 row, qint64 column, const QString &value);
    // By header text (letter case ignored); empty without a header row, and
    // KeyNotFoundException for a header the row does not hold.
    virtual QString Cell(qint64 row, const QString &header);
    virtual qint64 ColumnCount();
    virtual QStringList ColumnList();
    // Writes every row as one CR LF line to `file` (empty: CSVFile); an
    // existing file is appended to unless `overwrite`. False when there is no
    // file to write; a file that cannot be written raises IOException and is
    // left as it was.
    virtual bool ExportFile(const QString &file = QString(), bool overwrite = false);
    virtual QStringList GetHeaderNames();
    virtual QStringList GetRowAsArray(qint64 row, bool includeRowNumber);
    // The table's own row, or nullptr.
    virtual Row *GetRowAsDictionary(qint64 row);
    virtual QString Header(qint64 column);
    // Replaces the table with the rows of the file. Any bytes give rows; false
    // only for a file that is missing or cannot be opened.
    virtual bool ImportFile(const QString &file, bool headerRow);
    virtual qint64 RowCount();

    static std::unique_ptr<QMR_CSVDocument> FromFile(const QString &file, bool headerRow);

    bool HasHeaderRow() const { return m_hasHeaderRow; }
    void SetHasHeaderRow(bool on);

    // The file the last successful import read.
    QString CSVFile;

protected:
    virtual QString GetDelimitedRow(qint64 row);

private:
    static QString CommaEscapedString(const QString &text);
    // The row's line: columns 0 to its highest, empty where missing.
    static QString DelimitedLine(const Row &row);
    void ReIndexHeaders();
    qint64 Key(qint64 row) const { return m_hasHeaderRow ? row + 1 : row; }
    Row *StoredRow(qint64 key);
    Row &RowForWriting(qint64 key);

    bool m_hasHeaderRow = false;
    // Rows live on the heap so that a row handed out stays put as rows are added.
    std::vector<std::pair<qint64, std::unique_ptr<Row>>> m_dictDataRows;
    QHash<qint64, qsizetype> m_rowIndex;
    QHash<QString, qint64> m_dictHeaderIndexMap;
};
