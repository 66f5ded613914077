#include "platform/CupsPrintJob.h"

#include <QFile>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <QVariant>

#include <cups/cups.h>

#include <vector>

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
    std::vector<cups_option_t> options;
    options.reserve(size_t(m_options.size()));
    for (const auto &[name, value] : m_options)
        options.push_back({ const_cast<char *>(name.constData()), const_cast<char *>(value.constData()) });
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, m_queue.toLocal8Bit().constData(),
        QFile::encodeName(pdf).constData(), title.toLocal8Bit().constData(), int(options.size()),
        options.empty() ? nullptr : options.data());
    if (job == 0 && failure)
        *failure = QString::fromLocal8Bit(cupsLastErrorString());
    return job;
}
