// The update check's costs: reading a 1,000-item feed (beside a bare
// tokenizing pass over the same bytes), and a 50 MB installer downloaded from
// a loopback HTTPS server through the update window: the longest stall of the
// main thread's event loop while it downloads (beside the same transfer made
// on the main thread) and the resident memory the download adds (beside the
// file's size).
#include "BenchHome.h"
#include "platform/DesktopServices.h"
#include "platform/DialogRecorder.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"
#include "services/UpdateWindow.h"
#include "services/UpdaterEngine.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

// The loopback server's helpers, without the test runner.
namespace TestEnvironment {
QString HomeFolder()
{
    static QTemporaryDir home;
    return home.path();
}
QString SourceFolder()
{
    return QStringLiteral(TB_TESTS_DIR);
}
QString NewFolder(const QString &hint)
{
    const QString path = HomeFolder() + QLatin1Char('/') + hint + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}
}  // namespace TestEnvironment

namespace {

QByteArray Feed(int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>Updates</title>\n";
    for (int i = 0; i < items; ++i) {
        xml += "<item><title>Version 1." + QByteArray::number(i) + "</title>"
               "<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>"
               "<sparkle:releaseNotesLink xml:lang=\"de\">https://updates.example.org/notes/de/1."
               + QByteArray::number(i) + ".html</sparkle:releaseNotesLink>"
               "<sparkle:releaseNotesLink>https://updates.example.org/notes/1." + QByteArray::number(i)
               + ".html</sparkle:releaseNotesLink>"
               "<description><![CDATA[<ul><li>Changes of this release.</li></ul>]]></description>"
               "<enclosure url=\"https://updates.example.org/1." + QByteArray::number(i)
               + ".dmg\" sparkle:version=\"1." + QByteArray::number(i)
               + "\" urlWin64=\"https://updates.example.org/1." + QByteArray::number(i)
               + ".exe\" lengthWin64=\"52428800\" MD5Win64=\"0123456789abcdef0123456789abcdef\" "
                 "type=\"application/octet-stream\"/></item>\n";
    }
    return xml + "</channel></rss>\n";
}

// Nothing in it is newer than the running version, so every item is judged.
void BM_ReadFeed1000Items(benchmark::State &state)
{
    UpdaterEngine::SetRunningVersion(QStringLiteral("9.0"));
    const QByteArray xml = Feed(1000);
    UpdaterEngine engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.GotXML(xml));
    state.counters["feed_kB"] = double(xml.size()) / 1024.0;
}
BENCHMARK(BM_ReadFeed1000Items)->Unit(benchmark::kMillisecond);

void BM_TokenizeFeed1000Items_Anchor(benchmark::State &state)
{
    const QByteArray xml = Feed(1000);
    for (auto _ : state) {
        QXmlStreamReader reader(xml);
        reader.setNamespaceProcessing(false);
        int tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(BM_TokenizeFeed1000Items_Anchor)->Unit(benchmark::kMillisecond);

long StatusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

// CPU time the calling thread has used, in milliseconds.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct Download {
    HTTPClientTestServer server;
    QByteArray installer;
    bool ready = false;

    Download()
    {
        installer = QByteArray(50 * 1024 * 1024, 'x');
        for (qsizetype i = 0; i < installer.size(); i += 4096)
            installer[i] = char('a' + (i / 4096) % 26);
        if (!server.Start())
            return;
        server.Route(QStringLiteral("/install.exe"), 200, QString::fromLatin1(installer));
        HTTPClient::SetDefaultCAFile(server.CAFile());
        ready = true;
    }
};

Download &TheDownload()
{
    static Download download;
    return download;
}

void BM_Download50MBThroughTheWindow(benchmark::State &state)
{
    Download &d = TheDownload();
    if (!d.ready) {
        state.SkipWithError("loopback server did not start");
        return;
    }
    DialogRecorder dialogs;  // answers the message that the folder could not be shown
    DesktopServices::SetOpener([](const QUrl &) { return false; });
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(d.installer, QCryptographicHash::Md5).toHex());
    double longestDuring = 0;
    double longestAtEnd = 0;
    double longestDuringCpu = 0;
    double longestAtEndCpu = 0;
    double clickMs = 0;
    double clickCpuMs = 0;
    double addedMB = 0;
    for (auto _ : state) {
        QFile::remove(UpdateWindow::InstallerFolder() + QStringLiteral("/install.exe"));
        UpdateWindow &window = UpdateWindow::Instance();
        window.Init(QStringLiteral("2.0"), QString(), d.server.BaseURL() + QStringLiteral("/install.exe"),
                    d.installer.size(), md5, QStringLiteral("Tracker"));
        QCoreApplication::processEvents();
        const long before = StatusKilobytes("VmRSS:");
        ResetPeakMemory();

        // Ticks every millisecond measure the event loop while the transfer
        // runs; the end's handling runs in one piece and is measured as the
        // gap up to its end. Beside each wall-clock gap, the main thread's own
        // CPU time in it: on a loaded machine the wall gaps also hold the
        // time the scheduler gave to others, the CPU time only the work that
        // held the loop.
        bool done = false;
        QElapsedTimer sinceTick;
        double longest = 0;
        double endGap = 0;
        double cpuAtTick = ThreadCpuMs();
        double longestCpu = 0;
        double endCpu = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            const double cpu = ThreadCpuMs();
            longestCpu = std::max(longestCpu, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });
        QEventLoop loop;
        QObject::connect(&window, &UpdateWindow::DownloadHandled, [&] {
            endGap = sinceTick.nsecsElapsed() / 1e6;
            endCpu = ThreadCpuMs() - cpuAtTick;
            ticker.stop();
            done = true;
            loop.quit();
        });
        // The click itself (the transfer is set up and started, the window
        // changes to its downloading look) is measured apart.
        QElapsedTimer click;
        click.start();
        const double cpuBeforeClick = ThreadCpuMs();
        window.InstallButton_Action();
        clickMs = std::max(clickMs, click.nsecsElapsed() / 1e6);
        clickCpuMs = std::max(clickCpuMs, ThreadCpuMs() - cpuBeforeClick);
        sinceTick.start();
        cpuAtTick = ThreadCpuMs();
        ticker.start();
        if (!done)
            loop.exec();
        longestDuring = std::max(longestDuring, longest);
        longestAtEnd = std::max(longestAtEnd, endGap);
        longestDuringCpu = std::max(longestDuringCpu, longestCpu);
        longestAtEndCpu = std::max(longestAtEndCpu, endCpu);
        ticker.stop();
        addedMB = std::max(addedMB, double(StatusKilobytes("VmHWM:") - before) / 1024.0);
        window.close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["stall_during_ms"] = longestDuring;
    state.counters["end_handling_ms"] = longestAtEnd;
    state.counters["stall_during_cpu_ms"] = longestDuringCpu;
    state.counters["click_ms"] = clickMs;
    state.counters["click_cpu_ms"] = clickCpuMs;
    state.counters["end_handling_cpu_ms"] = longestAtEndCpu;
    state.counters["rss_added_MB"] = addedMB;
    state.counters["file_MB"] = double(d.installer.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Download50MBThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same transfer made on the main thread: the event loop stands still for
// all of it.
void BM_Download50MBOnTheMainThread_Anchor(benchmark::State &state)
{
    Download &d = TheDownload();
    if (!d.ready) {
        state.SkipWithError("loopback server did not start");
        return;
    }
    for (auto _ : state) {
        HTTPClient client;
        client.SetMaxBodySize(d.installer.size());
        client.Get(d.server.BaseURL() + QStringLiteral("/install.exe"), 120);
        benchmark::DoNotOptimize(client.Body().size());
    }
}
BENCHMARK(BM_Download50MBOnTheMainThread_Anchor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
