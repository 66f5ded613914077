#pragma once

#include <QStringList>
#include <vector>

// Return addresses of the calling thread's stack, kept cheaply when a failure
// is made and turned into text only when someone reports it.
class Backtrace {
public:
    static constexpr int kMaxFrames = 64;

    // The caller's stack, without the `skip` innermost frames (this call is
    // never included).
    static std::vector<void *> Capture(int skip = 0);

    // One line per frame: "module(function+offset) [address]", C++ names
    // demangled where the executable exports its symbols.
    static QStringList Symbolize(const std::vector<void *> &frames);

    // A line of the symbolised form above with its C++ name demangled; any
    // other line comes back as it was.
    static QString DemangleLine(const QString &line);
    // A mangled type name as std::type_info gives it ("St13runtime_error")
    // made readable; any other text comes back as it was.
    static QString DemangleType(const QString &name);

    // Loads what the unwinder needs, so that a later capture in a crash
    // handler does not allocate.
    static void Prepare();
};
