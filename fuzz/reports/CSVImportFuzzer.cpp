// libFuzzer target: imports the input as a CSV file, then writes the table
// back and imports that again; the second reading must give the same rows.

#include "reports/model/renderers/QMR_CSVDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QStringList> Rows(QMR_CSVDocument &doc)
{
    QList<QStringList> rows;
    for (qint64 r = 0; r < doc.RowCount(); ++r) {
        QStringList cells;
        if (const auto *row = doc.GetRowAsDictionary(r))
            for (const auto &cell : row->Cells())
                cells << cell.second;
        rows << cells;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where there is such a folder: every export is flushed to the
    // disk before it replaces the old file, which on a disk would make each
    // run wait for it.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/csv_import_fuzzer-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/csv_import_fuzzer-XXXXXX"));
    const QString in = QDir(folder.path()).filePath(QStringLiteral("in.csv"));
    const QString out = QDir(folder.path()).filePath(QStringLiteral("out.csv"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QMR_CSVDocument first;
    if (!first.ImportFile(in, (size & 1) != 0))
        std::abort();
    first.SetHasHeaderRow(false);
    if (!first.ExportFile(out, true))
        std::abort();
    QMR_CSVDocument second;
    if (!second.ImportFile(out, false))
        std::abort();
    if (Rows(first) != Rows(second))
        std::abort();
    // The lookups must answer for any table.
    first.SetHasHeaderRow(true);
    first.ColumnList();
    first.GetRowAsArray(0, true);
    return 0;
}
