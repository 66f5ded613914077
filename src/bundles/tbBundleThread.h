#pragma once

#include "bundles/tbBundle.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// Runs one hook of one bundle on a thread of its own (a job list, a publish),
// so the interface stays responsive while the script waits on the network.
// What the run is handed is taken when the thread is made, on the caller's
// thread. Complete becomes true on every way the run ends, an exception
// included, and always after Result holds the run's text.
class tbBundleThread : public QThread {
public:
    tbBundleThread(tbBundleRef bundle, const QString &hook, bool useCache, const QString &params,
                   tbHookRun bind = {});
    // Cancels a run still under way and waits for it to end.
    ~tbBundleThread() override;

    tbBundleRef Bundle;
    QString Hook;
    QString LastResult;
    bool UseCache = true;

    bool Complete() const { return m_complete.load(std::memory_order_acquire); }
    // For a creator that answers from the cache instead of running.
    void SetComplete(const QString &result);
    QString Result() const;
    tbHookOutcome Outcome() const;
    void Cancel();

protected:
    void run() override;

private:
    tbHookRun m_bind;
    mutable QMutex m_lock;
    QString m_result;
    tbHookOutcome m_outcome;
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_cancelRequested{false};
};
