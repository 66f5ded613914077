#include "platform/Backtrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace {

// The readable form of a mangled name, or a null string.
QString demangled(const QByteArray &mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status),
                                                 std::free);
    if (status != 0 || !name)
        return QString();
    return QString::fromUtf8(name.get());
}

}  // namespace

// "module(mangled+0x1f) [0x...]" -> the same with the name demangled.
QString Backtrace::DemangleLine(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype plus = open < 0 ? -1 : line.indexOf(QLatin1Char('+'), open);
    // Only symbol names: C++ ones start with "_Z".
    if (open < 0 || plus < 0 || !line.mid(open + 1, 2).startsWith(QLatin1String("_Z")))
        return line;
    const QString name = demangled(line.mid(open + 1, plus - open - 1).toLatin1());
    if (name.isNull())
        return line;
    return line.left(open + 1) + name + line.mid(plus);
}

QString Backtrace::DemangleType(const QString &name)
{
    const QString readable = name.isEmpty() ? QString() : demangled(name.toLatin1());
    return readable.isNull() ? name : readable;
}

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
            out << DemangleLine(QString::fromLocal8Bit(symbols.get()[i]));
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
