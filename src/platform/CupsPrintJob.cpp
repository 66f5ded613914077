#include "platform/CupsPrintJob.h"

#include <QFile>
#include <QLibrary>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <QVariant>

#include <cups/cups.h>

#include <vector>

namespace {

// The print system's library, opened at the first print sent to a queue:
// linked to the program, it and the libraries it needs were loaded and kept
// resident by every start, in a program that prints seldom and sits in the
// background the whole day.
struct CupsLibrary {
    using PrintFile2 = int (*)(http_t *, const char *, const char *, const char *, int, cups_option_t *);
    using LastErrorString = const char *(*)();
    PrintFile2 printFile2 = nullptr;
    LastErrorString lastErrorString = nullptr;
    QString failure;
};

const CupsLibrary &Cups()
{
    static const CupsLibrary library = [] {
        CupsLibrary cups;
        QLibrary file(QStringLiteral("cups"), 2);
        if (!file.load()) {
            cups.failure = QStringLiteral("the print system's library could not be loaded (%1)")
                               .arg(file.errorString());
            return cups;
        }
        cups.printFile2 = reinterpret_cast<CupsLibrary::PrintFile2>(file.resolve("cupsPrintFile2"));
        cups.lastErrorString
            = reinterpret_cast<CupsLibrary::LastErrorString>(file.resolve("cupsLastErrorString"));
        if (!cups.printFile2 || !cups.lastErrorString) {
            cups.printFile2 = nullptr;
            cups.failure = QStringLiteral("the print system's library lacks what a print needs");
        }
        return cups;
    }();
    return library;
}

} // namespace

const QPrintEngine::PrintEnginePropertyKey CupsPrintJob::CupsOptionsKey
    = QPrintEngine::PrintEnginePropertyKey(0xfe00);

CupsPrintJob::CupsPrintJob(const QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return;
    m_queue = printer.printerName().section(QLatin1Char('/'), 0, 0);
    const QPageLayout layout = printer.pageLayout();
    const auto option = [this](const char *name, const QByteArray &value) {
        m_options.append({ name, value });
    };
    // What Qt's own job for the queue says of the sheet and of the copies.
    option("media", layout.pageSize().key().toLocal8Bit());
    if (printer.copyCount() > 1) {
        option("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            option("Collate", "True");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        option("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        option("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        option("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        option("sides", "two-sided-short-edge");
        break;
    }
    // The dialog's job options (pages per sheet, banners, a job held for
    // later, the queue's own settings), kept on the printer as name and value
    // in turn.
    if (const QPrintEngine *engine = printer.printEngine()) {
        const QStringList pairs = engine->property(CupsOptionsKey).toStringList();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            option(pairs[i].toLocal8Bit().constData(), pairs[i + 1].toLocal8Bit());
    }
}

int CupsPrintJob::Submit(const QString &pdf, const QString &title, QString *failure) const
{
    if (m_queue.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("the printer has no print queue");
        return 0;
    }
    const CupsLibrary &cups = Cups();
    if (!cups.printFile2) {
        if (failure)
            *failure = cups.failure;
        return 0;
    }
    std::vector<cups_option_t> options;
    options.reserve(size_t(m_options.size()));
    for (const auto &[name, value] : m_options)
        options.push_back({ const_cast<char *>(name.constData()), const_cast<char *>(value.constData()) });
    const int job = cups.printFile2(CUPS_HTTP_DEFAULT, m_queue.toLocal8Bit().constData(),
        QFile::encodeName(pdf).constData(), title.toLocal8Bit().constData(), int(options.size()),
        options.empty() ? nullptr : options.data());
    if (job == 0 && failure)
        *failure = QString::fromLocal8Bit(cups.lastErrorString());
    return job;
}
