#include "reports/designer/preview/ExportProgress.h"

#include "reports/model/mStrings.h"

#include <QLabel>
#include <QProgressDialog>

#include <algorithm>
#include <limits>

std::function<void(QProgressDialog &)> ExportProgress::Watcher;

namespace {

// The dialog's bar counts in int: a longer job is shown in proportion.
int barValue(qint64 done, qint64 pages)
{
    constexpr qint64 most = std::numeric_limits<int>::max();
    return pages <= most ? int(done) : int(done * most / pages);
}

} // namespace

ExportProgress::ExportProgress(QWidget *window, const QString &title, const QString &text, qint64 pages)
    : m_dialog(new QProgressDialog(window))
    , m_pages(std::max<qint64>(pages, 1))
{
    m_dialog->setObjectName(QStringLiteral("ExportProgress"));
    m_dialog->setWindowTitle(title);
    // The text holds file names, which come from anywhere: shown as they
    // are, never as markup.
    auto *label = new QLabel(m_dialog);
    label->setTextFormat(Qt::PlainText);
    m_dialog->setLabel(label);
    m_dialog->setLabelText(text);
    m_dialog->setCancelButtonText(mStrings::Cancel());
    // Modal, so that each page lets the dialog paint and take the Cancel
    // while the window, whose pages are being written, waits.
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(ShowAfterMs);
    m_dialog->setRange(0, barValue(m_pages, m_pages));
    m_dialog->setValue(0);
}

ExportProgress::~ExportProgress()
{
    m_dialog->hide();
    // Deleted at once: the work runs in no event loop of the dialog's.
    delete m_dialog;
}

bool ExportProgress::Step()
{
    ++m_done;
    m_dialog->setValue(barValue(std::min(m_done, m_pages), m_pages));
    if (Watcher)
        Watcher(*m_dialog);
    return !m_dialog->wasCanceled();
}
