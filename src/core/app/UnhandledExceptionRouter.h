#pragma once

#include <functional>

// Runs a piece of work (a timer action, a slot, a thread's body) so that no
// exception escapes it: whatever it throws is handed to the application's
// UnhandledException, which passes it to the bug reporter. A thrown exception
// that is not of the RuntimeException family is reported as a RuntimeException
// carrying its what() text.
namespace UnhandledExceptionRouter {

// Returns true when the work ended normally.
bool Guard(const std::function<void()> &work);

}  // namespace UnhandledExceptionRouter
