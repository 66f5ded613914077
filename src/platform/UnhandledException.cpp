/*
 * Turns an exception that escaped its caller into a description and passes it to the installed
 * handler, or to the system log when there is none. Guard runs the work and catches whatever it
 * throws, Report picks the receiver, and Describe reads the exception. The handler is shared
 * between threads and is read and replaced only under the mutex.
 */
#include "platform/UnhandledException.h"

#include "platform/Backtrace.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace {

std::mutex g_mutex;
UnhandledException::Handler g_handler;

QString demangle(const char *name)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter. If it fails, the
    // raw name is used.
    std::unique_ptr<char, void (*)(void *)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && out ? out.get() : name);
}

void logError(const UnhandledError &e)
{
    SystemLog::Write(QStringLiteral("Unhandled %1 (%2): %3").arg(e.className).arg(e.errorNumber).arg(e.message));
}

}  // namespace

void UnhandledException::SetHandler(Handler handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

UnhandledError UnhandledException::Describe(std::exception_ptr error)
{
    UnhandledError out;
    try {
        // Rethrowing is the way to learn the type behind the pointer. The pointer must not be
        // null, which Report checks beforehand.
        std::rethrow_exception(error);
    } catch (const RuntimeException &e) {
        out.className = e.ClassName();
        out.message = e.Message();
        out.errorNumber = e.ErrorNumber();
        out.stack = e.StackFrames();
    } catch (const std::exception &e) {
        out.className = demangle(typeid(e).name());
        out.message = QString::fromUtf8(e.what());
        out.native = true;
    } catch (...) {
        out.className = QStringLiteral("unknown exception");
        out.native = true;
    }
    // A foreign exception carries no stack of its own: the place where it was
    // caught (the slot, timer or thread that let it escape) is the best left.
    if (out.native)
        out.stack = Backtrace::Capture(1);
    return out;
}

void UnhandledException::Report(std::exception_ptr error)
{
    if (!error)
        return;
    const UnhandledError described = Describe(error);
    Handler handler;
    {
        // The handler is copied and then called unlocked, so it may itself call SetHandler or
        // Report without deadlocking.
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (!handler) {
        logError(described);
        return;
    }
    try {
        handler(described);
    } catch (...) {
        // The handler is the last stop: its own failure must not escape either.
        logError(described);
        // Logged second, after the error that the handler was given.
        logError(Describe(std::current_exception()));
    }
}

// Returns false when the work threw, even though the exception has been reported by then.
bool UnhandledException::Guard(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (...) {
        Report(std::current_exception());
        return false;
    }
}
