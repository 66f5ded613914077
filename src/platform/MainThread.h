#pragma once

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
    // object or the application is quitting (also when quitting starts while
    // the request is still waiting): a worker never waits for an event loop
    // that will not run again. Once `work` has started it is always waited for.
    //
    // The main thread answers only while its event loop runs: before it waits
    // for a worker (join), it sets that worker's cancel flag, and a worker that
    // may be mid-request is waited for with the event loop running.
    static bool Run(const std::function<void()> &work);

    // The application is quitting: waiting requests give up and new ones are
    // refused. Set automatically when the application emits aboutToQuit.
    static void SetQuitting(bool quitting);
    static bool Quitting();
};
