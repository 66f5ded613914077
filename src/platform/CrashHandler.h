#pragma once

#include <QString>

#include <signal.h>

#include <cstddef>

// The last stop of a process that is going down: a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) or std::terminate writes a crash
// file and ends the process with exit code 1. Nothing in that path may
// allocate, lock or open a window: the handler runs on an alternate stack and
// uses only async-signal-safe calls, with every text prepared at Install.
// The file, "tbDuzuzaririr-<UTC time>-<pid>.crash", is created 0600 in the
// crash folder (made 0700 when missing) and holds the time, version, pid,
// signal and backtrace; the next start offers it for a bug report.
//
// SIGTERM and SIGHUP end a session normally and are not handled here.
class CrashHandler {
public:
    static constexpr const char *kFilePrefix = "tbDuzuzaririr-";
    static constexpr const char *kFileSuffix = ".crash";

    // Prepares the folder and version texts and installs the handlers. False
    // when nothing was installed: a sanitizer build that was not allowed to
    // (see AllowUnderSanitizer), or a folder path too long for the buffer.
    // May be called again; the last folder and version win.
    static bool Install(const QString &crashFolder, const QString &version);
    static bool Installed();

    // Sanitizer builds leave fatal signals to the sanitizer, so that its own
    // reports survive in the tests; a test that wants these handlers (in a
    // child process) allows them first.
    static void AllowUnderSanitizer(bool allow);
    static bool InstallAllowed();

    // Writes the crash file's name for a moment (seconds since 1970, UTC) and
    // a process id into out, terminated; returns its length, 0 when it does
    // not fit. Async-signal-safe: the handler names its file with it.
    static size_t FormatFileName(char *out, size_t size, long long unixSeconds, long pid);

    // "SIGSEGV", ...; "signal" for a number that is not one of ours.
    static const char *SignalName(int signal);

    // An alternate signal stack for the calling thread while this object
    // lives. The kernel keeps one per thread and Install sets only the
    // installing thread's, so a thread without its own has nowhere to run the
    // handler when it overflows its stack, and dies without a crash file. Put
    // one at the top of every thread the application starts. It may be made
    // before Install; under a sanitizer it does nothing unless handlers are
    // allowed (the sanitizer keeps its own stack there, restored at the end).
    class ThreadStack {
    public:
        ThreadStack();
        ~ThreadStack();
        ThreadStack(const ThreadStack &) = delete;
        ThreadStack &operator=(const ThreadStack &) = delete;

        // Whether the calling thread runs the handlers on this object's stack.
        bool Active() const;

    private:
        char *m_mapping = nullptr;
        size_t m_mappingSize = 0;
        stack_t m_previous{};
    };
};
