/*
 * Drives the CSV document through real files: cells set in memory are exported and compared byte
 * for byte, and raw bytes are imported and compared cell by cell. Small helpers do both trips, so
 * most tests are tables of file bytes against rows. The two directions are not mirror images,
 * since an export trims the values and an import keeps their spaces. Row numbers count data rows
 * from 0, and a header row, when there is one, is row -1. The last tests cover appending,
 * replacing and failed writes, where the old file must survive unchanged.
 */
#include "browser/QtPrinters.h"
#include "reports/model/renderers/OutputTestSupport.h"

#include "platform/RuntimeException.h"
#include "reports/model/renderers/QMR_CSVDocument.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

// Every stored row's cells in their order, the header row included.
Rows StoredRows(QMR_CSVDocument &doc)
{
    const bool header = doc.HasHeaderRow();
    Rows rows;
    // RowCount() leaves the header out, so the loop starts one row earlier to include it. A file
    // of three lines read with a header has a count of 2 and is visited as -1, 0, 1.
    for (qint64 r = header ? -1 : 0; r < doc.RowCount(); ++r) {
        QStringList cells;
        // A row that is not stored comes back as null and is added as an empty list, so the rows
        // after it keep their index in the result.
        if (const auto *row = doc.GetRowAsDictionary(r))
            for (const auto &cell : row->Cells())
                cells << cell.second;
        rows << cells;
    }
    return rows;
}

QString CsvTemp(const QString &name)
{
    return QDir(TestEnvironment::NewFolder("csv")).filePath(name);
}

Rows Imported(const QByteArray &bytes, bool header = false)
{
    const QString path = CsvTemp("in.csv");
    // The bytes go to disk as they are, so line ends, byte-order marks and invalid UTF-8 reach the
    // import untouched.
    WriteAll(path, bytes);
    QMR_CSVDocument doc;
    EXPECT_TRUE(doc.ImportFile(path, header));
    return StoredRows(doc);
}

QByteArray Exported(const Rows &rows)
{
    // Cells are set one at a time, so an inner list without cells would store no row at all. An
    // empty outer list exports an empty document, which succeeds and gives an empty file.
    QMR_CSVDocument doc;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            doc.SetCell(r, c, rows[r][c]);
    const QString path = CsvTemp("out.csv");
    EXPECT_TRUE(doc.ExportFile(path, true));
    return ReadAll(path);
}

TEST(CSVDocumentTest, ValuesAreWrittenSoThatEveryReaderKeepsThemWhole)
{
    // A comma, quote, line break, backslash or leading U+FEFF puts the value in quotes, and a
    // quote inside is doubled: say "hi" becomes "say ""hi""". Spaces and tabs at the ends are
    // dropped before writing. A lone empty cell is written as a pair of quotes, while two empty
    // cells need just their comma.
    struct Case {
        Rows rows;
        QByteArray file;
    } cases[] = {
        {{{"a", "b"}, {"c", "d"}}, "a,b\r\nc,d\r\n"},
        {{{"x,y", "z"}}, "\"x,y\",z\r\n"},
        {{{"say \"hi\"", "n"}}, "\"say \"\"hi\"\"\",n\r\n"},
        {{{"two\r\nlines", "lf\nonly"}}, "\"two\r\nlines\",\"lf\nonly\"\r\n"},
        {{{"back\\slash"}}, "\"back\\slash\"\r\n"},
        {{{"  trimmed \t"}}, "trimmed\r\n"},
        {{{""}, {"after"}}, "\"\"\r\nafter\r\n"},
        {{{QString(QChar(0xFEFF)) + "x"}}, "\"\xef\xbb\xbfx\"\r\n"},  // not taken for a byte-order mark  // a row of one empty cell keeps its line
        {{{"", ""}}, ",\r\n"},
        {{{QString::fromUtf8("Grüße €")}}, "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\r\n"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Exported(c.rows), c.file) << c.file.toStdString();
        // What is written reads back as it was.
        if (!c.rows.isEmpty()) {
            // The export has already removed the outer spaces, so the values read back are
            // compared with the trimmed ones. Line breaks inside a value stay.
            Rows trimmed = c.rows;
            for (QStringList &row : trimmed)
                for (QString &v : row)
                    v = v.trimmed();
            EXPECT_EQ(Imported(c.file), trimmed) << c.file.toStdString();
        }
    }
}

TEST(CSVDocumentTest, MissingColumnsAreWrittenEmptySoLaterValuesKeepTheirPlace)
{
    QMR_CSVDocument doc;
    // Column 2 is set before column 0 on purpose: the export goes by column number, not by the
    // order in which cells were added.
    doc.SetCell(0, 2, "c");
    doc.SetCell(0, 0, "a");
    doc.SetCell(1, 3, "d");
    const QString path = CsvTemp("gaps.csv");
    ASSERT_TRUE(doc.ExportFile(path, true));
    EXPECT_EQ(ReadAll(path), "a,,c\r\n,,,d\r\n");
    // Row 0 holds two cells, in columns 0 and 2, and that makes the count 2. GetRowAsArray
    // therefore walks columns 0 and 1 and gives "a" and an empty value for the gap.
    EXPECT_EQ(doc.ColumnCount(), 2);  // cells are counted, not columns
    EXPECT_EQ(doc.GetRowAsArray(0, false), (QStringList{"a", ""}));  // column 2 lies beyond
    // With true, the row's number counted from 1 comes first, so row 0 starts with "1". A row that
    // does not exist gives a single empty string and no number.
    EXPECT_EQ(doc.GetRowAsArray(0, true), (QStringList{"1", "a", ""}));
    EXPECT_EQ(doc.GetRowAsArray(7, true), QStringList{""});
}

TEST(CSVDocumentTest, AnyBytesImportAsRows)
{
    // Outside quotes a backslash keeps the next comma or quote from acting, and both characters
    // stay in the text. Two quotes in the middle of plain text open and close an empty quoted part
    // and vanish. The last row needs no line end, and "a," still has a second, empty cell. An
    // unclosed quote takes the rest of the file as one value. Each invalid byte becomes one
    // U+FFFD.
    struct Case {
        QByteArray file;
        Rows rows;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc\n", {{"a", "b"}, {"c"}}},  // a bare LF ends a row too
        {"a\rb\r\n", {{"ab"}}},             // a bare CR outside quotes is dropped
        {"\"x,y\",z\r\n", {{"x,y", "z"}}},
        {"a\\,b\r\n", {{"a\\,b"}}},           // the escape stays in the text
        {"a\\\"b\r\n", {{"a\\\"b"}}},
        {"a\"\"b\r\n", {{"ab"}}},
        {"\"a\"\"b\"\r\n", {{"a\"b"}}},       // a doubled quote inside quotes is one quote
        {"\"a\\\",b\r\n", {{"a\\", "b"}}},    // no escape inside quotes
        {"\"multi\r\nline\",2\r\n", {{"multi\r\nline", "2"}}},
        {"\r\n", {{""}}},
        {"a,\n", {{"a", ""}}},
        {"last", {{"last"}}},
        {"a,", {{"a", ""}}},
        {"\"\"", {{""}}},
        {"\xef\xbb\xbfh1,h2\r\n", {{"h1", "h2"}}},
        {"a\xff\xfe b\r\n", {{QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd b")}}},
        {"", {}},
        {"\"open,quote\r\nx", {{"open,quote\r\nx"}}},
        {" padded , kept \r\n", {{" padded ", " kept "}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Imported(c.file), c.rows) << c.file.toStdString();
}

TEST(CSVDocumentTest, PiecesOfTheFileDoNotChangeWhatIsRead)
{
    // A CR LF and a two-byte character each falling across the 512-byte reads.
    QByteArray file = QByteArray(511, 'x') + "\r\ny\r\n" + QByteArray(510, 'z') + "\xc3\xa9,\"q\r\n\"\r\n";
    // The 511 x's put the CR at byte 511, the last of the first read, and the LF at byte 512. The
    // pair must still end just one row.
    const Rows rows = Imported(file);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringList{QString(511, 'x')});
    EXPECT_EQ(rows[1], QStringList{"y"});
    EXPECT_EQ(rows[2], (QStringList{QString(510, 'z') + QString::fromUtf8("\xc3\xa9"), "q\r\n"}));
}

TEST(CSVDocumentTest, HeaderRowsNameTheColumns)
{
    const QString path = CsvTemp("header.csv");
    WriteAll(path, "Name,Hours\r\nAnn,3\r\nBob,4\r\n");
    QMR_CSVDocument doc;
    ASSERT_TRUE(doc.ImportFile(path, true));
    EXPECT_EQ(doc.CSVFile, path);
    EXPECT_EQ(doc.RowCount(), 2);
    // Column names are matched without regard to case: "hours" finds "Hours".
    EXPECT_EQ(doc.Cell(1, "hours"), "4");
    EXPECT_EQ(doc.Cell(0, 0), "Ann");
    EXPECT_EQ(doc.Cell(-1, 1), "Hours");
    // With a header row an unknown column name throws; without one, as below, a name finds nothing
    // and gives an empty string.
    EXPECT_THROW(doc.Cell(0, "Minutes"), KeyNotFoundException);
    EXPECT_EQ(doc.GetHeaderNames(), (QStringList{"Name", "Hours"}));
    EXPECT_EQ(doc.ColumnList(), (QStringList{"Name", "Hours"}));
    // A column past the end of the header is named by its own number.
    EXPECT_EQ(doc.Header(5), "5");

    // The header line turns into data row 0, so the count rises from 2 to 3 and Ann moves to row
    // 1. Without names, GetHeaderNames counts the columns from 0 and ColumnList from 1.
    doc.SetHasHeaderRow(false);
    EXPECT_EQ(doc.RowCount(), 3);
    EXPECT_EQ(doc.Cell(1, "Hours"), "");
    EXPECT_EQ(doc.GetHeaderNames(), (QStringList{"0", "1"}));
    EXPECT_EQ(doc.ColumnList(), (QStringList{"1", "2"}));

    QMR_CSVDocument empty;
    empty.SetHasHeaderRow(true);
    // The count is the stored rows less one for the header, which makes -1 for an empty document.
    EXPECT_EQ(empty.RowCount(), -1);
    empty.SetCell(0, 0, "first data row");
    // Data row 0 is stored after the (missing) header row; the count takes
    // the header off all the same.
    EXPECT_EQ(empty.RowCount(), 0);
    EXPECT_EQ(empty.GetRowAsDictionary(-1), nullptr);
    ASSERT_NE(empty.GetRowAsDictionary(0), nullptr);
    EXPECT_EQ(empty.Cell(0, 0), "first data row");
}

TEST(CSVDocumentTest, AnExportAppendsOrReplacesAndNeedsAFile)
{
    const QString path = CsvTemp("append.csv");
    WriteAll(path, "old\r\n");
    QMR_CSVDocument doc;
    doc.SetCell(0, 0, "new");
    ASSERT_TRUE(doc.ExportFile(path, false));
    EXPECT_EQ(ReadAll(path), "old\r\nnew\r\n");
    ASSERT_TRUE(doc.ExportFile(path, true));
    EXPECT_EQ(ReadAll(path), "new\r\n");
    // This document never imported a file, so there is no path to fall back on and the export
    // returns false instead of throwing.
    EXPECT_FALSE(doc.ExportFile(QString(), true));

    // Without a file, the export goes to the file that was imported.
    QMR_CSVDocument imported;
    ASSERT_TRUE(imported.ImportFile(path, true));
    // Called without arguments the export appends, and it writes the header row too, so the one
    // line of the file appears twice.
    ASSERT_TRUE(imported.ExportFile());
    EXPECT_EQ(ReadAll(path), "new\r\nnew\r\n");
    EXPECT_TRUE(imported.HasHeaderRow());

    QMR_CSVDocument missing;
    missing.SetCell(0, 0, "kept?");
    EXPECT_FALSE(missing.ImportFile(CsvTemp("none.csv"), false));
    // The cell set before the failed import is gone, and CSVFile stays empty.
    EXPECT_EQ(missing.RowCount(), 0);
    EXPECT_TRUE(missing.CSVFile.isEmpty());
    EXPECT_EQ(QMR_CSVDocument::FromFile(CsvTemp("none.csv"), false), nullptr);
    const auto read = QMR_CSVDocument::FromFile(path, false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->RowCount(), 2);
}

TEST(CSVDocumentTest, AFileThatCannotBeWrittenRaisesAndLeavesNoPartialFile)
{
    QMR_CSVDocument doc;
    // Each row takes about 40 bytes, so the file comes to some 80,000 bytes, far more than the
    // 4096 given to FullDisk below.
    for (int r = 0; r < 2000; ++r)
        doc.SetCell(r, 0, QStringLiteral("row %1 with some text to fill the disk").arg(r));
    for (const QString &path : UnwritablePaths("out.csv")) {
        try {
            doc.ExportFile(path, true);
            ADD_FAILURE() << "written: " << path.toStdString();
        } catch (const IOException &e) {
            // The text after the colon is the reason for the failure and is left out of the
            // comparison.
            EXPECT_TRUE(e.Message().startsWith("The file " + path + " could not be written: "))
                << e.Message().toStdString();
        }
        // isFile() instead of exists(), so a path that is itself a folder still passes.
        EXPECT_FALSE(QFileInfo(path).isFile()) << path.toStdString();
    }
    // A disk that fills up midway: the old file stays as it was, and so does
    // an append.
    const QString path = CsvTemp("full.csv");
    WriteAll(path, "old\r\n");
    for (const bool overwrite : {true, false}) {
        {
            // The inner scope ends the full disk before the file is read back and the folder is
            // listed.
            FullDisk full(4096);
            EXPECT_THROW(doc.ExportFile(path, overwrite), IOException);
        }
        EXPECT_EQ(ReadAll(path), "old\r\n");
        // The folder may hold nothing but the old file: whatever the export wrote elsewhere in it
        // on the way has to be removed after the failure.
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"full.csv"});
    }
}

}  // namespace
