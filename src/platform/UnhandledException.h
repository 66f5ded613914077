#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <vector>

// What the unhandled-exception path knows of a failure that escaped.
struct UnhandledError {
    QString className;  // "NilObjectException", ..., or the C++ type for other exceptions
    QString message;
    int errorNumber = 0;
    // True for exceptions outside our RuntimeException family (bad_alloc,
    // library errors): the bug reporter treats them as native failures.
    bool native = false;
    // Our exceptions' stack where they were made; for others, where they
    // were caught.
    std::vector<void *> stack;
};

// The one path for exceptions that nothing caught: Qt slots, timer actions
// and thread entry points run their work through Guard, so nothing escapes
// into Qt or ends a thread. The application registers its handler (bug
// report, log); until then, and after a handler itself fails, the failure is
// written to the system log.
class UnhandledException {
public:
    using Handler = std::function<void(const UnhandledError &)>;

    // Replaces the handler; an empty handler restores the default. The
    // handler may be called on any thread.
    static void SetHandler(Handler handler);

    // Runs `work`; an exception escaping it goes to the handler. True when
    // `work` finished normally.
    static bool Guard(const std::function<void()> &work);

    // Hands an exception to the handler (for code that caught it itself).
    static void Report(std::exception_ptr error);

    static UnhandledError Describe(std::exception_ptr error);
};
