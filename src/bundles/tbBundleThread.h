#pragma once

#include "bundles/tbBundle.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// Runs one hook of one bundle on a thread of its own (a job list, a publish),
// so the interface stays responsive while the script waits on the network.
// What the run is handed is taken when the thread is made, on the caller's
// thread. Complete becomes true on every way the run ends, an exception
// included, and always after Result holds the run's text.
class tbBundleThread : public QThread {
public:
    tbBundleThread(tbBundleRef bundle, const QString &hook, bool useCache, const QString &params,
                   tbHookRun bind = {});
    // Cancels a run still under way and waits for it to end, serving the
    // main thread's events meanwhile when destroyed there (the run may wait
    // for the main thread).
    ~tbBundleThread() override;

    tbBundleRef Bundle;
    QString Hook;
    QString LastResult;
    bool UseCache = true;

    bool Complete() const { return m_complete.load(std::memory_order_acquire); }
    // For a creator that answers from the cache instead of running.
    void SetComplete(const QString &result);
    // The bundle's cached result for this run's hook and parameters, keyed on
    // the settings this run was made with (not on whatever the bundle has
    // been bound to since).
    QString CachedResult() const;
    QString Result() const;
    tbHookOutcome Outcome() const;
    // Stops this thread's own run: before it starts, or while it is under
    // way. Once the run has ended (or was refused) it does nothing, and it
    // never touches another run of the same bundle.
    void Cancel();
    // Waits for the thread to end until the deadline; on the main thread its
    // events are served meanwhile. True when the thread is not running.
    bool WaitServed(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // QThread's waits, hidden so that every join of a bundle thread also
    // acquires what its run wrote: QThread orders them inside Qt, where
    // ThreadSanitizer cannot see it.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long milliseconds) { return wait(QDeadlineTimer(milliseconds)); }

    // At quit: cancels every bundle thread still running, waits for them with
    // the events served until the deadline, and logs each run it cut off (a
    // publish also as the cancel of a publish is reported). True when none is
    // left running. cancelOthers stops what runs outside the bundle threads:
    // it is called once the threads under way are marked, so a run it ends at
    // once is still logged as cut off by the quit.
    static bool StopAll(QDeadlineTimer deadline, const std::function<void()> &cancelOthers = {});
    // Whether any bundle thread is still running (at exit: the process must
    // not run its exit handlers under it).
    static bool AnyRunning();
    // This thread's run was under way when the quit cut it off (StopAll
    // reports it, a creator need not).
    bool StoppedAtQuit() const { return m_end->stoppedAtQuit.load(); }

protected:
    void run() override;

private:
    // How the run ended, kept for StopAll even when the thread object goes.
    struct EndState {
        std::atomic<bool> ended{false};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> stoppedAtQuit{false};
    };

    std::shared_ptr<EndState> m_end = std::make_shared<EndState>();
    tbHookRun m_bind;
    mutable QMutex m_lock;
    QString m_result;
    tbHookOutcome m_outcome;
    // Stored with release as the run's last write; a join reads it with
    // acquire (see wait).
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_cancelRequested{false};
    // The bundle's identifier of this thread's run, once admitted.
    std::atomic<quint64> m_runId{0};
};
