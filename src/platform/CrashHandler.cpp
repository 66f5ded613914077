/*
 * Turns a fatal signal or std::terminate into a crash report and exit code 1. Install copies the
 * folder and version into static buffers and sets the alternate stack before it registers the
 * handlers, so that they find these ready. Both entry points, onFatalSignal and onTerminate, first
 * pass the g_crashing flag and then share writeCrashFile, which builds its text in fixed Line
 * buffers and writes it to a descriptor. ThreadStack gives a further thread an alternate stack of
 * its own.
 */
#include "platform/CrashHandler.h"

#include "platform/Backtrace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kPathSize = 4096;

// Everything the handler needs, prepared while the process is still sound.
char g_folder[kPathSize];
char g_version[256];
std::atomic<bool> g_installed{false};
std::atomic<bool> g_allowUnderSanitizer{false};
// Set by the first thread that fails and not cleared again, so a process writes one report at
// most.
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;
alignas(16) char g_alternateStack[64 * 1024];

// A text built in a fixed buffer, cut (never overflowing) when it is full.
struct Line {
    char text[kPathSize + 256];
    size_t length = 0;

    void Add(const char *s)
    {
        while (*s && length + 1 < sizeof text)
            text[length++] = *s++;
        text[length] = '\0';
    }
    void AddNumber(unsigned long long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value && n < 24);
        // Digits are gathered lowest first, so zeros appended here come out in front: 7 with width
        // 2 is held as "7", "0" and written as "07".
        while (n < width && n < 24)
            digits[n++] = '0';
        while (n > 0 && length + 1 < sizeof text)
            text[length++] = digits[--n];
        text[length] = '\0';
    }
    void AddSigned(long long value)
    {
        if (value < 0) {
            Add("-");
            // Negating the smallest long long would overflow. Adding 1 first keeps it in range,
            // and the 1 is put back once the number is unsigned: -5 gives 4 + 1 = 5.
            AddNumber((unsigned long long)(-(value + 1)) + 1);
        } else {
            AddNumber((unsigned long long)value);
        }
    }
    void AddHex(unsigned long long value)
    {
        static const char hex[] = "0123456789abcdef";
        char digits[20];
        int n = 0;
        do {
            digits[n++] = hex[value & 15];
            value >>= 4;
        } while (value && n < 20);
        Add("0x");
        while (n > 0 && length + 1 < sizeof text)
            text[length++] = digits[--n];
        text[length] = '\0';
    }
};

void writeAll(int fd, const char *data, size_t size)
{
    // A write may accept only part of the data, so the loop moves on by what was taken. An
    // interrupted call is repeated; any other failure gives up silently.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void writeLine(int fd, Line &line)
{
    line.Add("\n");
    writeAll(fd, line.text, line.length);
    line.length = 0;
    line.text[0] = '\0';
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian): plain
// arithmetic, since gmtime is not safe in a signal handler.
void civilFromDays(long long z, long long &y, unsigned &m, unsigned &d)
{
    // Counts from 0000-03-01, which puts the leap day at the end of a year. Day 0 becomes 719468:
    // era 4, doe 135080, yoe 369, doy 306, mp 10. That gives day 1, month 1 and year 1969, raised
    // to 1970 because January belongs to the next civil year.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

struct Moment {
    long long year;
    unsigned month, day, hour, minute, second;
};

Moment splitTime(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates towards zero, so a moment before 1970 leaves a negative rest: -1 second
    // becomes day -1 with 86399 seconds, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    Moment m{};
    civilFromDays(days, m.year, m.month, m.day);
    m.hour = unsigned(rest / 3600);
    m.minute = unsigned(rest / 60 % 60);
    m.second = unsigned(rest % 60);
    return m;
}

// Makes every missing folder of the crash folder, readable by the user alone.
void makeFolders()
{
    char path[kPathSize];
    size_t i = 0;
    for (; g_folder[i] && i + 1 < kPathSize; ++i)
        path[i] = g_folder[i];
    path[i] = '\0';
    // Cuts the path at each slash and at its end, making one prefix after the other: "/a/b" gives
    // "/a", then "/a/b". The result of mkdir is ignored, since a folder that exists also makes it
    // fail; a real failure shows when the file is opened.
    for (size_t j = 1; j <= i; ++j) {
        if (path[j] == '/' || path[j] == '\0') {
            const char saved = path[j];
            path[j] = '\0';
            ::mkdir(path, 0700);
            path[j] = saved;
        }
    }
}

void writeCrashFile(const char *reason, int signal, const void *address, const char *exceptionType,
                    const char *exceptionText)
{
    const long long now = (long long)::time(nullptr);
    const long pid = (long)::getpid();
    makeFolders();

    Line path;
    path.Add(g_folder);
    path.Add("/");
    char name[128];
    if (CrashHandler::FormatFileName(name, sizeof name, now, pid) == 0)
        name[0] = '\0';
    path.Add(name);
    // O_EXCL refuses a name that exists, even as a symbolic link, so no other file is overwritten.
    // When the open fails, the report goes to standard error instead.
    int fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool toFile = fd >= 0;
    if (!toFile)
        fd = STDERR_FILENO;

    Line line;
    const Moment m = splitTime(now);
    line.Add("Time: ");
    line.AddSigned(m.year);
    line.Add("-");
    line.AddNumber(m.month, 2);
    line.Add("-");
    line.AddNumber(m.day, 2);
    line.Add(" ");
    line.AddNumber(m.hour, 2);
    line.Add(":");
    line.AddNumber(m.minute, 2);
    line.Add(":");
    line.AddNumber(m.second, 2);
    line.Add(" UTC");
    writeLine(fd, line);
    line.Add("Version: ");
    line.Add(g_version);
    writeLine(fd, line);
    line.Add("PID: ");
    line.AddNumber((unsigned long long)pid);
    writeLine(fd, line);
    line.Add("Reason: ");
    line.Add(reason);
    writeLine(fd, line);
    if (signal > 0) {
        line.Add("Signal: ");
        line.AddNumber((unsigned long long)signal);
        line.Add(" (");
        line.Add(CrashHandler::SignalName(signal));
        line.Add(")");
        writeLine(fd, line);
        if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) {
            line.Add("Address: ");
            line.AddHex((unsigned long long)(uintptr_t)address);
            writeLine(fd, line);
        }
    }
    if (exceptionType) {
        line.Add("Exception: ");
        line.Add(exceptionType);
        if (exceptionText) {
            line.Add(": ");
            line.Add(exceptionText);
        }
        writeLine(fd, line);
    }
    line.Add("Backtrace:");
    writeLine(fd, line);
    void *frames[Backtrace::kMaxFrames];
    // backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols would take
    // memory from malloc, whose state may be broken by now.
    const int count = ::backtrace(frames, Backtrace::kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    if (toFile) {
        ::fsync(fd);
        ::close(fd);
        line.Add("Fatal: ");
        line.Add(reason);
        line.Add("; crash report written to ");
        line.Add(path.text);
        writeLine(STDERR_FILENO, line);
    }
}

// A second thread failing while the first writes its file waits for the
// process to end rather than writing a second, interleaved report.
[[noreturn]] void waitForTheEnd()
{
    // pause returns after a handled signal, hence the loop.
    for (;;)
        ::pause();
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    if (g_crashing.test_and_set())
        waitForTheEnd();
    Line reason;
    reason.Add("Signal ");
    reason.AddNumber((unsigned long long)signal);
    reason.Add(" on Linux");
    // The _exit that follows skips atexit handlers and static destructors, which could stumble
    // over the state the crash left behind.
    writeCrashFile(reason.text, signal, info ? info->si_addr : nullptr, nullptr, nullptr);
    ::_exit(1);
}

[[noreturn]] void onTerminate()
{
    if (g_crashing.test_and_set())
        waitForTheEnd();
    const char *type = nullptr;
    const char *text = nullptr;
    // Null when terminate was called with no exception in flight; the report then has no exception
    // line.
    if (const std::type_info *current = abi::__cxa_current_exception_type()) {
        type = current->name();
        try {
            // Rethrowing gives access to the exception object and its what(). One that does not
            // derive from std::exception is reported by type alone.
            throw;
        } catch (const std::exception &e) {
            text = e.what();
        } catch (...) {
        }
    }
    writeCrashFile("std::terminate", 0, nullptr, type, text);
    ::_exit(1);
}

bool copyInto(char *buffer, size_t size, const QByteArray &text)
{
    // Text that does not fit with its terminator leaves the buffer untouched.
    if (size_t(text.size()) + 1 > size)
        return false;
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    return true;
}

}  // namespace

bool CrashHandler::InstallAllowed()
{
    // Each sanitizer reports a crash itself, with more than our handler knows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return g_allowUnderSanitizer.load();
#else
    return true;
#endif
}

void CrashHandler::AllowUnderSanitizer(bool allow)
{
    g_allowUnderSanitizer.store(allow);
}

bool CrashHandler::Installed()
{
    return g_installed.load();
}

bool CrashHandler::Install(const QString &crashFolder, const QString &version)
{
    if (!InstallAllowed())
        return false;
    QByteArray folder = crashFolder.toLocal8Bit();
    // The report path adds its own slash, so trailing ones go; the size test keeps a lone "/".
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    // Room for "/" and the file name after the folder.
    if (folder.isEmpty() || folder.size() + 128 > qsizetype(kPathSize))
        return false;
    copyInto(g_folder, sizeof g_folder, folder);
    // A version that is too long is cut to 255 bytes, whereas a folder that is too long fails the
    // installation.
    if (!copyInto(g_version, sizeof g_version, version.toUtf8()))
        copyInto(g_version, sizeof g_version, version.toUtf8().left(sizeof g_version - 1));

    Backtrace::Prepare();
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK lets the handler run even after a stack overflow. SA_RESETHAND restores the
    // default action on entry, so the same signal cannot enter the handler twice.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Blocks all the handled signals in the failing thread while its handler runs.
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(onTerminate);
    g_installed.store(true);
    return true;
}

size_t CrashHandler::FormatFileName(char *out, size_t size, long long unixSeconds, long pid)
{
    Line name;
    const Moment m = splitTime(unixSeconds);
    name.Add(kFilePrefix);
    name.AddSigned(m.year);
    name.AddNumber(m.month, 2);
    name.AddNumber(m.day, 2);
    name.Add("T");
    name.AddNumber(m.hour, 2);
    name.AddNumber(m.minute, 2);
    name.AddNumber(m.second, 2);
    name.Add("Z-");
    name.AddNumber((unsigned long long)(pid < 0 ? 0 : pid));
    name.Add(kFileSuffix);
    // The name is copied whole or not at all, as a cut one would lose its pid or suffix.
    if (name.length + 1 > size)
        return 0;
    for (size_t i = 0; i <= name.length; ++i)
        out[i] = name.text[i];
    return name.length;
}

// Any failure leaves m_mapping null, which makes the destructor do nothing and Active return
// false.
CrashHandler::ThreadStack::ThreadStack()
{
    if (!InstallAllowed())
        return;
    const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    size_t size = sizeof g_alternateStack;
    // The system's own figure wins where it is larger; sysconf gives -1 when it has none.
    if (minimum > 0 && size_t(minimum) > size)
        size = size_t(minimum);
    // Rounds up to whole pages: with 4096-byte pages 65536 stays as it is and 70000 becomes 73728.
    size = (size + size_t(page) - 1) / size_t(page) * size_t(page);
    // One page below the stack stays inaccessible: a handler that ran out of
    // room faults there instead of writing over other memory.
    const size_t total = size + size_t(page);
    void *mapping = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    ::mprotect(mapping, size_t(page), PROT_NONE);
    stack_t stack{};
    // The stack grows downwards, so the inaccessible page is the lowest and the usable part starts
    // one page above it.
    stack.ss_sp = static_cast<char *>(mapping) + page;
    stack.ss_size = size;
    if (::sigaltstack(&stack, &m_previous) != 0) {
        ::munmap(mapping, total);
        return;
    }
    m_mapping = static_cast<char *>(mapping);
    m_mappingSize = total;
}

// Must run on the thread that made the object: sigaltstack acts on the calling thread, so
// elsewhere it would change the wrong thread's stack and unmap one still registered.
CrashHandler::ThreadStack::~ThreadStack()
{
    if (!m_mapping)
        return;
    // Whatever the thread had before (a sanitizer's own stack, which it frees
    // itself at the thread's end, or none) comes back.
    // Never left pointing at memory that goes.
    if (::sigaltstack(&m_previous, nullptr) != 0) {
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
    }
    ::munmap(m_mapping, m_mappingSize);
}

bool CrashHandler::ThreadStack::Active() const
{
    if (!m_mapping)
        return false;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE))
        return false;
    const char *sp = static_cast<const char *>(current.ss_sp);
    // The registered stack starts one page above m_mapping, so this tests a range, not equality.
    return sp >= m_mapping && sp < m_mapping + m_mappingSize;
}

const char *CrashHandler::SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}
