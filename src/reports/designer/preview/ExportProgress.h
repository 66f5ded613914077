#pragma once

#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

// How an export or a print of a report's pages is shown and stopped. The
// pages are written one by one on the GUI thread, and a report of a thousand
// pages takes seconds: a progress dialog, modal to the window, appears after
// a short delay, the window is repainted between pages once it is up, and
// its Cancel stops the work at the next page. The caller then writes nothing
// and says nothing was written.
class ExportProgress {
public:
    ExportProgress(QWidget *window, const QString &title, const QString &text, qint64 pages);
    ~ExportProgress();
    ExportProgress(const ExportProgress &) = delete;
    ExportProgress &operator=(const ExportProgress &) = delete;

    // One page done; false once the user cancelled.
    bool Step();

    // Called with the dialog at each step, for tests to press its Cancel as
    // a user would.
    static std::function<void(QProgressDialog &)> Watcher;
    // How long an export runs before the dialog shows.
    static constexpr int ShowAfterMs = 400;

private:
    QProgressDialog *m_dialog;
    qint64 m_pages;
    qint64 m_done = 0;
};
