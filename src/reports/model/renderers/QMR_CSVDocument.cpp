/*
 * Keeps a table of sparse rows in memory and converts it from and to comma-separated text. Rows
 * lie in m_dictDataRows in the order they were added, and m_rowIndex leads from a row's key to its
 * position there; each row finds its cells by column in the same way. Public row numbers pass
 * through Key, while key 0 directly means the first stored row, which sets the column count and
 * can hold the headers. ImportFile fills the rows before it builds the header map, and ExportFile
 * writes them in stored order.
 */
#include "reports/model/renderers/QMR_CSVDocument.h"

#include "platform/CheckedSaveFile.h"
#include "platform/RuntimeException.h"
#include "reports/model/mStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Beyond this a row would be a line of millions of empty fields.
constexpr qint64 kMaxColumns = qint64(1) << 20;

IOException NotWritten(const QString &file, const QString &reason)
{
    return IOException(mStrings::File_not_written().arg(file, reason));
}

}  // namespace

// A column without a cell reads as an empty string, so a caller cannot tell it from a cell that
// holds one.
QString QMR_CSVDocument::Row::Value(qint64 column) const
{
    const auto it = m_index.constFind(column);
    return it == m_index.cend() ? QString() : m_cells[size_t(*it)].second;
}

void QMR_CSVDocument::Row::Set(qint64 column, const QString &text)
{
    const auto it = m_index.constFind(column);
    if (it != m_index.cend()) {
        m_cells[size_t(*it)].second = text;
        return;
    }
    // The size before the append is the position the new cell will get, so this line must come
    // first. A later Set on the same column overwrites in place, which keeps stored positions
    // valid.
    m_index.insert(column, qsizetype(m_cells.size()));
    m_cells.emplace_back(column, text);
}

QMR_CSVDocument::QMR_CSVDocument() = default;
QMR_CSVDocument::~QMR_CSVDocument() = default;

QMR_CSVDocument::Row *QMR_CSVDocument::StoredRow(qint64 key)
{
    const auto it = m_rowIndex.constFind(key);
    return it == m_rowIndex.cend() ? nullptr : m_dictDataRows[size_t(*it)].second.get();
}

// Finds or creates the row. Rows are held by pointer, so growing the vector does not move them and
// the reference returned stays good until ImportFile clears the table.
QMR_CSVDocument::Row &QMR_CSVDocument::RowForWriting(qint64 key)
{
    if (Row *row = StoredRow(key))
        return *row;
    m_rowIndex.insert(key, qsizetype(m_dictDataRows.size()));
    m_dictDataRows.emplace_back(key, std::make_unique<Row>());
    return *m_dictDataRows.back().second;
}

QString QMR_CSVDocument::Cell(qint64 row, qint64 column)
{
    const Row *r = GetRowAsDictionary(row);
    return r ? r->Value(column) : QString();
}

void QMR_CSVDocument::SetCell(qint64 row, qint64 column, const QString &value)
{
    // Values set here lose their outer white space; imported fields keep theirs.
    RowForWriting(Key(row)).Set(column, value.trimmed());
}

// Without a header row the answer is empty, but with one an unknown name throws. Letter case is
// ignored on both sides, as the map holds case-folded names.
QString QMR_CSVDocument::Cell(qint64 row, const QString &header)
{
    if (!m_hasHeaderRow)
        return QString();
    const auto it = m_dictHeaderIndexMap.constFind(header.toCaseFolded());
    if (it == m_dictHeaderIndexMap.cend())
        throw KeyNotFoundException(header);
    return Cell(row, *it);
}

qint64 QMR_CSVDocument::ColumnCount()
{
    // Row 0 alone decides the width, whatever the other rows hold.
    const Row *first = StoredRow(0);
    return first ? first->Count() : 0;
}

qint64 QMR_CSVDocument::RowCount()
{
    return qint64(m_dictDataRows.size()) - (m_hasHeaderRow ? 1 : 0);
}

QString QMR_CSVDocument::Header(qint64 column)
{
    if (m_hasHeaderRow)
        if (const Row *first = StoredRow(0); first && first->Has(column))
            return first->Value(column);
    // The fallback counts from 0, whereas ColumnList numbers its columns from 1 when there is no
    // header row.
    return QString::number(column);
}

QStringList QMR_CSVDocument::GetHeaderNames()
{
    QStringList names;
    const qint64 n = ColumnCount();
    for (qint64 i = 0; i < n; ++i)
        names << Header(i);
    return names;
}

QStringList QMR_CSVDocument::ColumnList()
{
    QStringList names;
    const qint64 n = ColumnCount();
    for (qint64 i = 0; i < n; ++i)
        names << (m_hasHeaderRow ? Header(i) : QString::number(i + 1));
    return names;
}

QMR_CSVDocument::Row *QMR_CSVDocument::GetRowAsDictionary(qint64 row)
{
    return StoredRow(Key(row));
}

QStringList QMR_CSVDocument::GetRowAsArray(qint64 row, bool includeRowNumber)
{
    const Row *r = GetRowAsDictionary(row);
    // An absent row gives a list with one empty string, not an empty list.
    if (!r)
        return {QString()};
    QStringList values;
    if (includeRowNumber)
        values << QString::number(row + 1);
    const qint64 n = ColumnCount();
    // Runs to the width of row 0, so shorter rows are filled up with empty strings and longer ones
    // are cut.
    for (qint64 i = 0; i < n; ++i)
        values << r->Value(i);
    return values;
}

QString QMR_CSVDocument::CommaEscapedString(const QString &text)
{
    // Quoted when a reader would otherwise split or misread it; a backslash
    // is quoted too because the reader takes it as an escape only outside
    // quotes.
    // A leading U+FEFF would pass for a byte-order mark at the file's start.
    bool quote = text.startsWith(QChar(0xFEFF));
    for (qsizetype i = 0; !quote && i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case ',': case '"': case '\r': case '\n': case '\\': quote = true; break;
        default: break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    // Inner quotes are doubled, so a"b is written as "a""b", the form ImportFile turns back into
    // a"b.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Writes columns 0 to the highest one used and fills gaps with empty fields, so cells in columns 0
// and 2 give "a,,c". A row without cells gives an empty string, which ExportFile takes as a row to
// skip.
QString QMR_CSVDocument::DelimitedLine(const Row &row)
{
    qint64 highest = -1;
    for (const auto &cell : row.Cells())
        highest = std::max(highest, cell.first);
    if (highest < 0)
        return QString();
    if (highest >= kMaxColumns)
        throw OutOfBoundsException(QStringLiteral("column %1").arg(highest));
    QString line;
    const auto &cells = row.Cells();
    // Cells stored as columns 0, 1, 2... in order need no lookups.
    bool dense = qint64(cells.size()) == highest + 1;
    // The order has to be checked too: as many cells as columns may still have been set in another
    // sequence, and then each value is looked up.
    for (size_t i = 0; dense && i < cells.size(); ++i)
        dense = cells[i].first == qint64(i);
    for (qint64 i = 0; i <= highest; ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += CommaEscapedString(dense ? cells[size_t(i)].second : row.Value(i));
    }
    // A row of one empty cell still takes its line.
    return line.isEmpty() ? QStringLiteral("\"\"") : line;
}

QString QMR_CSVDocument::GetDelimitedRow(qint64 row)
{
    const Row *r = GetRowAsDictionary(row);
    return r ? DelimitedLine(*r) : QString();
}

bool QMR_CSVDocument::ExportFile(const QString &file, bool overwrite)
{
    // An empty name means the file of the last successful import.
    const QString path = file.isEmpty() ? CSVFile : file;
    if (path.isEmpty())
        return false;

    QByteArray bytes;
    // Appending is done by reading the old content and writing old and new together as one whole.
    if (!overwrite && QFileInfo::exists(path)) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            throw NotWritten(path, old.errorString());
        bytes = old.readAll();
        // readAll has no failure result of its own, so the error state is checked; otherwise a
        // partly read file would be written back shortened.
        if (old.error() != QFileDevice::NoError)
            throw NotWritten(path, old.errorString());
    }
    QString text;
    for (const auto &entry : m_dictDataRows) {
        QString line;
        try {
            // All lines are built before the write, so a row that is too wide stops the export
            // with the file untouched.
            line = DelimitedLine(*entry.second);
        } catch (const OutOfBoundsException &e) {
            throw NotWritten(path, e.Message());
        }
        if (line.isEmpty())
            continue;
        text += line;
        text += QLatin1String("\r\n");
    }
    bytes += text.toUtf8();

    QString reason;
    if (!CheckedSaveFile::WriteWhole(path, bytes, &reason))
        throw NotWritten(path, reason);
    return true;
}

bool QMR_CSVDocument::ImportFile(const QString &file, bool headerRow)
{
    // Cleared before the file is looked at, so a failed import leaves an empty table and not the
    // earlier one.
    m_dictDataRows.clear();
    m_rowIndex.clear();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;

    // Invalid UTF-8 becomes U+FFFD; a byte-order mark is skipped.
    QStringDecoder decode(QStringDecoder::Utf8);
    QString field;
    bool inQuotes = false;
    bool closedQuote = false;  // the previous character ended a quoted part
    bool quotedField = false;  // the field had quotes, so it exists even when empty
    QChar previous;
    qint64 column = 0;
    qint64 rowKey = 0;
    Row current;
    auto endField = [&] {
        current.Set(column, field);
        field.clear();
        quotedField = false;
    };
    auto endRow = [&] {
        // This always stores a field, so a blank line becomes a row with one empty cell.
        endField();
        column = 0;
        m_rowIndex.insert(rowKey, qsizetype(m_dictDataRows.size()));
        m_dictDataRows.emplace_back(rowKey, std::make_unique<Row>(std::move(current)));
        // The moved-from row is replaced by a fresh one before the next field is stored in it.
        current = Row();
        ++rowKey;
    };

    char buffer[512];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0)
            throw IOException(in.errorString());
        if (got == 0)
            break;
        const QString piece = decode(QByteArrayView(buffer, got));
        for (const QChar c : piece) {
            const bool afterClose = closedQuote;
            closedQuote = false;
            if (c == QLatin1Char('"')) {
                if (inQuotes) {
                    inQuotes = false;
                    // The quote may be the end or the first of a doubled pair; the next character
                    // decides. In "a""b" the second inner quote finds afterClose set, adds one
                    // quote and returns to quoted text, giving a"b.
                    closedQuote = true;
                } else if (afterClose) {
                    // A doubled quote inside quotes stands for one quote.
                    field += c;
                    inQuotes = true;
                } else if (previous == QLatin1Char('\\')) {
                    field += c;
                } else {
                    inQuotes = true;
                    quotedField = true;
                }
            } else if (c == QLatin1Char(',')) {
                // An escaped comma belongs to the field, and so does its backslash, which was
                // added when it was read: a\,b comes out unchanged as one field.
                if (inQuotes || previous == QLatin1Char('\\')) {
                    field += c;
                } else {
                    endField();
                    ++column;
                }
            } else if (c == QLatin1Char('\n')) {
                if (inQuotes)
                    field += c;
                else
                    endRow();
            } else if (c == QLatin1Char('\r')) {
                // Dropped outside quotes, so that CRLF ends a row at its LF and leaves no stray
                // character in the last field.
                if (inQuotes)
                    field += c;
            } else {
                field += c;
            }
            // Inside quotes a backslash is an ordinary character.
            previous = (c == QLatin1Char('\\') && !inQuotes) ? c : QChar();
        }
    }
    // The last line without a line break still counts when it holds anything.
    if (!field.isEmpty() || quotedField || column > 0 || current.Count() > 0)
        endRow();
    in.close();

    CSVFile = file;
    // Comes after the rows are in place, because it builds the header map from row 0.
    SetHasHeaderRow(headerRow);
    return true;
}

std::unique_ptr<QMR_CSVDocument> QMR_CSVDocument::FromFile(const QString &file, bool headerRow)
{
    auto table = std::make_unique<QMR_CSVDocument>();
    // Null stands for a file that is absent or cannot be opened. A read error midway is thrown as
    // an IOException instead.
    if (!table->ImportFile(file, headerRow))
        return nullptr;
    return table;
}

void QMR_CSVDocument::SetHasHeaderRow(bool on)
{
    m_hasHeaderRow = on;
    ReIndexHeaders();
}

void QMR_CSVDocument::ReIndexHeaders()
{
    m_dictHeaderIndexMap.clear();
    if (!m_hasHeaderRow)
        return;
    const Row *first = StoredRow(0);
    if (!first)
        return;
    // Names that differ only in case fall on the same key. The map reflects row 0 as it stands at
    // this call.
    for (const auto &cell : first->Cells())
        m_dictHeaderIndexMap.insert(cell.second.toCaseFolded(), cell.first);
}
