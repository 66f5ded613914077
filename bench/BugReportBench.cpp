// What a bug report costs: composing and redacting a report with a
// 100,000-line log (anchor: copying the same log into a list of lines without
// redaction), and the time from a fatal signal to the crash file on disk
// (anchor: the same child writing and syncing a file of the same size itself).
//
//   ./BugReportBench
// The crash figures come from children (this program run again with
// --crash-child); how they are timed is said at RunChild.

#include "platform/CrashHandler.h"
#include "services/BugReportComposer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

QStringList MakeLog(int lines)
{
    QStringList log;
    log.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        switch (i % 10) {
        case 3:
            log << QStringLiteral("[2026-01-05 09:%1:00] GET https://api.example.org/v1/entries?token=t%2&page=2 done")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i);
            break;
        case 7:
            log << QStringLiteral("[2026-01-05 09:%1:00] SQL: SELECT * FROM entries WHERE day = '2026-01-05'")
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
            break;
        default:
            log << QStringLiteral("[2026-01-05 09:%1:00] Captured display 1 in 42 ms (%2)")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i);
        }
    }
    return log;
}

const QStringList &Log100k()
{
    static const QStringList log = MakeLog(100000);
    return log;
}

void BM_ComposeAndRedact100k(benchmark::State &state)
{
    BugReportComposer::Fields fields;
    fields.reason = QStringLiteral("Please enter your bug report in this form:");
    fields.details = QStringLiteral("details\nmore details");
    for (auto _ : state) {
        QStringList report = BugReportComposer::MakeReport(fields, Log100k());
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_ComposeAndRedact100k)->Unit(benchmark::kMillisecond);

// Anchor: the same lines copied one by one, no redaction.
void BM_CopyLog100k(benchmark::State &state)
{
    for (auto _ : state) {
        QStringList copy;
        copy.reserve(Log100k().size() + 32);
        for (const QString &line : Log100k())
            copy << QString(line.constData(), line.size());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyLog100k)->Unit(benchmark::kMillisecond);

long MaxResidentKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ---- the crash child ----
//
// File times come from the kernel's coarse clock (a tick of a few ms), too
// coarse for a step this short. Instead the child writes CLOCK_MONOTONIC (one
// clock for every process) to its standard error just before it fails, and
// the parent notes the same clock when the line arrives that the handler
// writes after the file is synced and closed. The anchor child writes a file
// of the same size itself, syncs and closes it and then writes a line the
// same way, so both carry the same pipe and wake-up delay.

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

void WriteStartLine()
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "T0 %lld\n", MonotonicNanoseconds());
    ::write(STDERR_FILENO, text, size_t(n));
}

[[noreturn]] void RunChild(const char *mode, const char *folder)
{
    CrashHandler::AllowUnderSanitizer(true);
    CrashHandler::Install(QString::fromLocal8Bit(folder), QStringLiteral("1.0.0 (build 1)"));
    if (std::strcmp(mode, "signal") == 0) {
        WriteStartLine();
        std::raise(SIGSEGV);
    } else {
        // Anchor: a file of the crash file's size, written and synced in the
        // same way, without a signal.
        WriteStartLine();
        char buffer[4096];
        std::memset(buffer, 'x', sizeof buffer);
        const QByteArray path = QByteArray(folder) + "/plain.crash";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ::write(fd, buffer, 2500);
        ::fsync(fd);
        ::close(fd);
        const char line[] = "Fatal: anchor written\n";
        ::write(STDERR_FILENO, line, sizeof line - 1);
    }
    ::_exit(0);
}

// Milliseconds from the child's last moment before the failure to the
// handler's line after its file is on disk; -1 when the child did not get
// there.
double OneCrash(const QByteArray &program, const char *mode)
{
    QTemporaryDir dir;
    const QByteArray modeArgument = QByteArray("--crash-child=") + mode;
    const QByteArray folderArgument = "--crash-folder=" + QFile::encodeName(dir.path());
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        char *const args[] = {const_cast<char *>(program.constData()), const_cast<char *>(modeArgument.constData()),
                              const_cast<char *>(folderArgument.constData()), nullptr};
        ::execv(program.constData(), args);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string received;
    long long arrived = -1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, size_t(n));
        if (arrived < 0 && received.find("Fatal: ") != std::string::npos)
            arrived = MonotonicNanoseconds();
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const size_t at = received.find("T0 ");
    if (arrived < 0 || at == std::string::npos)
        return -1;
    const long long start = std::atoll(received.c_str() + at + 3);
    return double(arrived - start) / 1e6;
}

void ReportCrashTimes(const QString &program)
{
    const QByteArray path = QFile::encodeName(program);
    for (const char *mode : {"signal", "anchor"}) {
        std::vector<double> times;
        for (int i = 0; i < 25; ++i)
            times.push_back(OneCrash(path, mode));
        std::sort(times.begin(), times.end());
        std::printf("%-28s median %.3f ms  min %.3f ms  max %.3f ms  (25 children, -1: no file)\n",
                    std::strcmp(mode, "signal") == 0 ? "signal -> crash file" : "anchor: write+fsync file",
                    times[times.size() / 2], times.front(), times.back());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const char *mode = nullptr;
    const char *folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--crash-child=", 14) == 0)
            mode = argv[i] + 14;
        else if (std::strncmp(argv[i], "--crash-folder=", 15) == 0)
            folder = argv[i] + 15;
    }
    if (mode && folder)
        RunChild(mode, folder);

    QCoreApplication app(argc, argv);
    const long before = MaxResidentKB();
    Log100k();
    const long withLog = MaxResidentKB();
    {
        BugReportComposer::Fields fields;
        QStringList report = BugReportComposer::MakeReport(fields, Log100k());
        benchmark::DoNotOptimize(report);
    }
    const long afterCompose = MaxResidentKB();
    std::printf("peak resident: %ld KB before the log, %ld KB with the 100,000-line log, %ld KB after one "
                "report (+%ld KB for composing and redacting)\n",
                before, withLog, afterCompose, afterCompose - withLog);

    ReportCrashTimes(QCoreApplication::applicationFilePath());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
