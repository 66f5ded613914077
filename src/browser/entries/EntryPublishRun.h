#pragma once

#include "bundles/tbBundle.h"

#include <QObject>
#include <QPointer>

#include <memory>

class tbBundleThread;
class wBundle;

// One publish of a week: the destination bundle's "entry:publish" hook run on
// a bundle thread under its progress window, so the interface does not wait
// for the network; the outcome is told to the user when the run has ended.
// The object deletes itself after reporting.
class EntryPublishRun : public QObject {
    Q_OBJECT
public:
    // Starts the run; the caller has bound the bundle to its destination.
    // note: a line added to the outcome's message box (entries left out).
    static EntryPublishRun *Start(const tbBundleRef &bundle, const tbHookRun &bind,
                                  const QString &note = QString());

    // What the user is told for a run's outcome: the log window, a log line
    // and a message box, as the exit code says, with the note as the box's
    // last line. A run the bundle refused (another of its hooks was running)
    // is not reported as run.
    static void Report(const tbHookOutcome &outcome, const QString &note = QString());

    wBundle *ProgressWindow() const;
    tbBundleThread *Thread() const { return m_thread.get(); }

signals:
    // After the outcome has been reported.
    void Finished();

private:
    EntryPublishRun() = default;
    void Finish();

    std::shared_ptr<tbBundleThread> m_thread;
    QPointer<wBundle> m_window;
    QString m_note;
};
