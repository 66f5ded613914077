// What a bug report costs: composing and redacting a report with a
// 100,000-line log (anchor: copying the same log into a list of lines without
// redaction), and the time from a fatal signal to the crash file on disk
// (anchor: the same child writing and syncing a file of the same size itself).
//
//   ./BugReportBench
// The crash figures come from children (this program run again with
// --crash-child): each notes the wall-clock time just before it fails and
// the parent compares it with the crash file's modification time.

#include "platform/CrashHandler.h"
#include "services/BugReportComposer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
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

void WriteStamp(const char *path)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%lld %ld\n", (long long)now.tv_sec, now.tv_nsec);
    ::write(fd, text, size_t(n));
    ::close(fd);
}

[[noreturn]] void RunChild(const char *mode, const char *folder)
{
    CrashHandler::AllowUnderSanitizer(true);
    CrashHandler::Install(QString::fromLocal8Bit(folder), QStringLiteral("1.0.0 (build 1)"));
    const QByteArray stamp = QByteArray(folder) + "/stamp";
    if (std::strcmp(mode, "signal") == 0) {
        WriteStamp(stamp.constData());
        std::raise(SIGSEGV);
    } else {
        // Anchor: a file of the crash file's size, written and synced in the
        // same way, without a signal.
        WriteStamp(stamp.constData());
        char buffer[4096];
        std::memset(buffer, 'x', sizeof buffer);
        const QByteArray path = QByteArray(folder) + "/plain.crash";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ::write(fd, buffer, 2500);
        ::fsync(fd);
        ::close(fd);
    }
    ::_exit(0);
}

double SecondsOf(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Milliseconds from the child's stamp to its crash file's modification time.
double OneCrash(const QString &program, const QString &mode)
{
    QTemporaryDir dir;
    QProcess child;
    child.start(program, {QStringLiteral("--crash-child=") + mode, QStringLiteral("--crash-folder=") + dir.path()});
    child.waitForFinished(30000);
    QFile stampFile(dir.path() + QStringLiteral("/stamp"));
    if (!stampFile.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = stampFile.readAll().trimmed().split(' ');
    if (parts.size() != 2)
        return -1;
    const double stamp = parts.at(0).toDouble() + parts.at(1).toDouble() / 1e9;
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.crash")}, QDir::Files)) {
        struct stat info{};
        if (::stat(QFile::encodeName(dir.path() + QLatin1Char('/') + name).constData(), &info) == 0)
            return (SecondsOf(info.st_mtim) - stamp) * 1000.0;
    }
    return -1;
}

void ReportCrashTimes(const QString &program)
{
    for (const QString &mode : {QStringLiteral("signal"), QStringLiteral("anchor")}) {
        std::vector<double> times;
        for (int i = 0; i < 25; ++i)
            times.push_back(OneCrash(program, mode));
        std::sort(times.begin(), times.end());
        std::printf("%-28s median %.3f ms  min %.3f ms  max %.3f ms  (25 children)\n",
                    mode == QLatin1String("signal") ? "signal -> crash file" : "anchor: write+fsync file",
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
