#include "platform/Backtrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace {

// "module(mangled+0x1f) [0x...]" -> the same with the name demangled.
QString demangleLine(const char *line)
{
    const QByteArray text(line);
    const qsizetype open = text.indexOf('(');
    const qsizetype plus = open < 0 ? -1 : text.indexOf('+', open);
    if (open < 0 || plus < 0 || plus == open + 1)
        return QString::fromLocal8Bit(text);
    const QByteArray mangled = text.mid(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status),
                                                 std::free);
    if (status != 0 || !name)
        return QString::fromLocal8Bit(text);
    return QString::fromLocal8Bit(text.left(open + 1)) + QString::fromUtf8(name.get())
        + QString::fromLocal8Bit(text.mid(plus));
}

}  // namespace

std::vector<void *> Backtrace::Capture(int skip)
{
    void *frames[kMaxFrames + 8];
    const int wanted = kMaxFrames + 1 + (skip > 0 ? skip : 0);
    const int count = ::backtrace(frames, wanted < kMaxFrames + 8 ? wanted : kMaxFrames + 8);
    const int first = 1 + (skip > 0 ? skip : 0);
    if (count <= first)
        return {};
    return std::vector<void *>(frames + first, frames + count);
}

QStringList Backtrace::Symbolize(const std::vector<void *> &frames)
{
    QStringList out;
    if (frames.empty())
        return out;
    std::unique_ptr<char *, void (*)(void *)> symbols(
        ::backtrace_symbols(frames.data(), int(frames.size())), std::free);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (symbols)
            out << demangleLine(symbols.get()[i]);
        else
            out << QStringLiteral("[0x%1]").arg(quintptr(frames[i]), 0, 16);
    }
    return out;
}

void Backtrace::Prepare()
{
    // The first call loads the unwinder library (it allocates); every later
    // one, a crash handler's included, does not.
    void *frames[2];
    ::backtrace(frames, 2);
}
