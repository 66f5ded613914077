#pragma once

#include <atomic>
#include <functional>

// Runs work on the main (GUI) thread. Widgets and dialogs may only be touched
// there; a worker that needs one hands the work over with Run and waits.
class MainThread {
public:
    static bool IsMainThread();

    // Runs `work` on the main thread and returns when it has run: directly
    // when called on the main thread (never a blocking call from the main
    // thread to itself), otherwise posted to the main thread's event loop
    // while the calling thread waits. An exception thrown by `work` is
    // rethrown in the calling thread.
    //
    // Returns false, without running `work`, when there is no application
    // object, the application is quitting, or the caller's run is cancelled
    // (`cancel`, or the flag of the calling thread's CancelScope) — also when
    // that happens while the request is still waiting: a worker never waits
    // for an event loop that will not run again, nor for a main thread that
    // waits for it to end. Once `work` has started it is always waited for.
    static bool Run(const std::function<void()> &work, const std::atomic<bool> *cancel = nullptr);

    // Queues `work` to run on the main thread's event loop and returns at
    // once; false (nothing queued) without an application object. The work,
    // and everything it holds, is destroyed on the main thread after it ran,
    // never on the posting thread; and the posting is made visible to
    // ThreadSanitizer, which cannot see Qt's own queue lock.
    static bool Post(std::function<void()> work);

    // While one lives, every request the thread makes through Run ends when
    // `cancel` becomes true (as if passed to Run), so a run can be stopped
    // whatever layer asks the main thread for something on its behalf.
    // Scopes nest; the innermost flag counts.
    class CancelScope {
    public:
        explicit CancelScope(const std::atomic<bool> *cancel);
        ~CancelScope();
        CancelScope(const CancelScope &) = delete;
        CancelScope &operator=(const CancelScope &) = delete;

    private:
        const std::atomic<bool> *m_previous;
    };

    // Wakes waiting requests so they look at their cancel flags again; for a
    // caller that has just set one.
    static void WakeWaiting();

    // The application is quitting: waiting requests give up and new ones are
    // refused. Set when the application emits aboutToQuit: the watch is
    // connected on the main thread as soon as the application object exists.
    static void SetQuitting(bool quitting);
    static bool Quitting();
};
