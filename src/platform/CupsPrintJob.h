#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPrintEngine>
#include <QString>

class QPrinter;

// A job for a CUPS print queue as the print dialog left it on a printer: the
// queue, the sheet, two-sided printing, copies and the dialog's own job
// options. Qt's printing to a queue sends whatever was drawn the moment its
// painter ends and cannot take a job back (QPrinter::abort() answers false
// there), so a print cancelled half-way came out half-printed. Taken from the
// printer before the printer is pointed at a PDF file instead, the job sends
// that file once it is whole, and a print that never is sends nothing.
class CupsPrintJob {
public:
    explicit CupsPrintJob(const QPrinter &printer);

    // The queue's name as the print system knows it (a "/instance" of the
    // dialog's name left out); empty for a printer without one.
    const QString &Queue() const { return m_queue; }
    // Sends `pdf` to the queue as one job named `title`: its job number, or 0
    // with the print system's reason in `failure`.
    int Submit(const QString &pdf, const QString &title, QString *failure) const;

    // The print engine's key of the job options that Qt's print dialog
    // leaves for a CUPS queue: a key of Qt's own CUPS support, which does
    // not name it in its public headers.
    static const QPrintEngine::PrintEnginePropertyKey CupsOptionsKey;

private:
    QString m_queue;
    QList<QPair<QByteArray, QByteArray>> m_options;
};
