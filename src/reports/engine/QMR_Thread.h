#pragma once

#include "platform/Dictionary.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Runs one report off the main thread and carries what the run has to say
// back to it: the event names "Start", "Killed" and "Finished", and update
// dictionaries ("msg", "error", "Document"). The worker only queues; the
// owner's HandleEvent and UIUpdate handlers run on the main thread, outside
// the queue lock, so a handler may show a modal box, raise, or wait.
//
// Every Run starts a fresh worker: a killed run winds down on its own thread
// while the next one works, and is joined when it ends (or by the destructor,
// which first stops it). A kill is a request: Kill sets the run's stop flag
// and runs the actions the run registered with OnKill; the run's yield points
// (CheckKilled, Yield) then throw ThreadEndException. From the kill on, the
// run's undelivered entries are dropped and whatever it pushes later is
// ignored; "Killed" and "Finished" are queued in their place.
class QMR_Thread : public QObject {
    Q_OBJECT

public:
    enum ThreadStates { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    explicit QMR_Thread(QObject *parent = nullptr);
    // Stops a live run and joins every worker, serving the main thread's
    // events meanwhile (a worker may be waiting for a dialog it asked for).
    ~QMR_Thread() override;

    // The body of a run, called on the worker thread with this object. An
    // exception leaving it ends the run as "Killed": ThreadEndException
    // silently, any other one also reaches UnhandledException::Report. Set it
    // on the main thread; a run takes the handler it started with.
    using RunHandler = std::function<void(QMR_Thread &thread)>;
    void SetRunHandler(RunHandler handler);

    // Main thread. Starts a new run on a new worker; a run still Running is
    // killed first.
    void Run();
    // Main thread. Kills the current run unless it was killed already or its
    // "Finished" has been delivered; returns at once without waiting.
    void Kill();
    // Running (0) from Run until the run's "Finished" is delivered or the
    // run is killed; NotRunning (4) otherwise. A killed run still winding
    // down is not Running: nothing of it will be delivered any more.
    int State() const;

    // Any thread: queues an update. From a worker it belongs to that
    // worker's run (dropped when that run was killed); from elsewhere to the
    // current run.
    void UpdateUI(const DictionaryRef &update);

    // The stop flag of the calling worker's run (on another thread: of the
    // current run; nullptr when there is none). Hand it to whatever may wait
    // long (a query's cancel flag).
    const std::atomic<bool> *StopFlag() const;
    bool KillRequested() const;
    // A yield point: ThreadEndException when the run was killed.
    void CheckKilled() const;
    // Gives other threads a turn, then CheckKilled.
    void Yield() const;
    // Worker: `action` runs on the main thread when the calling worker's run
    // is killed (at once, on this thread, when it was killed already). For
    // what the stop flag does not reach, e.g. a script engine's cancel.
    void OnKill(std::function<void()> action);

    // Kept for the layout of the pane that owns the workers; a worker runs at
    // the system's normal priority and stack size.
    int Priority = 10;
    int StackSize = 0;

    // Runs whose worker has not yet been joined.
    int LiveWorkers() const;

    // Main thread, at the process's end: kills the runs of every object and
    // waits for their workers without serving the event loop (requests of a
    // worker to the main thread are refused by then). False when one was
    // still working at the deadline; nothing a worker uses may then be freed.
    static bool StopAll(QDeadlineTimer deadline);
    // Blocks until the current run's worker has ended (true) or the time is
    // up, without serving the event loop: only for a caller that knows the
    // run asks nothing of the main thread.
    bool WaitForEnd(int timeoutMs) const;

signals:
    void HandleEvent(const QString &name);
    void UIUpdate(const DictionaryRef &update);

private:
    struct Core;
    struct RunState;

    void Event_Run(const std::shared_ptr<RunState> &run, const RunHandler &handler);
    void PushEvent(const std::shared_ptr<RunState> &run, const QString &name);
    void DispatchEvents();
    void ReapWorkers();
    std::shared_ptr<RunState> CallingRun() const;

    std::shared_ptr<Core> m_core;
    RunHandler m_runHandler;
    bool m_dispatching = false;
    bool m_destroying = false;
};
