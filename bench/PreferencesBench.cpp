// The Preferences window with a full set of lists: opening it with 200
// activities and 20 publish destinations (anchor: opening it with none), and
// showing one activity whose 20 job rows all take their lists from the
// bundle's cache (anchor: showing no activity). Also reports the resident
// memory that an open window adds.
#include "BenchHome.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/helpers/SQLiteHelpers.h"
#include "core/app/tbDuzuzaririr.h"
#include "settings/tbPreferences.h"
#include "settings/tbPublishTranslation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Both strings are JSON arrays that main builds before any benchmark runs, and the benchmarks only
// read them. An argument of 0 passes an empty QString in place of g_targets, and BM_OpenWithLists
// does the same with g_full.
QString g_full;   // the 200 activities' text
QString g_targets;

// The parent folders are made first because QFile does not create them. Earlier contents of the
// file are replaced.
void Write(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

// Lays out a bundle with two hooks, one to publish and one to list jobs. main calls this before it
// constructs the tbBundleManager, so the files are on disk by then.
void InstallLister(const QString &dataFolder)
{
    const QString folder = dataFolder + QStringLiteral("/Bundles/Lister.tbbundle");
    Write(folder + QStringLiteral("/info.plist"),
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "<key>name</key><string>Lister</string>\n"
                         "<key>settings</key><dict><key>account</key><string></string></dict>\n"
                         "<key>hooks</key><dict><key>entry:publish</key><string>publish.script</string>"
                         "<key>entry:listJobs</key><string>list.script</string></dict>\n</dict>\n</plist>\n"));
    Write(folder + QStringLiteral("/publish.script"), QStringLiteral("Print \"ok\"\n"));
    QString list;
    // Both %1 markers take the same number, so i = 7 prints "J-7 Job number 7". The mappings in
    // main use i % 40 and so name only jobs from this list.
    for (int i = 0; i < 40; ++i)
        list += QStringLiteral("Print \"J-%1 Job number %1\"\n").arg(i);
    Write(folder + QStringLiteral("/list.script"), list);
}

// The second number in statm is the resident page count. With 4096-byte pages, 300 pages give 300
// * 4 = 1200 kB. The result is 0 when the file cannot be opened or parsed.
long ResidentKilobytes()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void CloseWindow()
{
    if (tbPreferences *window = tbPreferences::Existing())
        window->close();
    // Deletions queued with deleteLater are carried out here; otherwise they would wait for an
    // event loop, which the benchmarks never enter. This also runs when no window exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenWithLists(benchmark::State &state)
{
    const bool full = state.range(0) != 0;
    // The lists are set before the loop, so handing them to the engine is not part of the measured
    // time.
    App().Engine->SetActivities(full ? g_full : QString());
    App().Engine->SetPublishTargets(full ? g_targets : QString());
    for (auto _ : state) {
        tbPreferences &window = tbPreferences::Instance();
        benchmark::DoNotOptimize(&window);
        // Closing is kept out of the timing, so an iteration measures only the Instance() call.
        state.PauseTiming();
        CloseWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWithLists)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Argument 0 still loads the 200 activities and shows the first one; only the publish destinations
// are left out.
void BM_DisplayActivityCached(benchmark::State &state)
{
    App().Engine->SetActivities(g_full);
    App().Engine->SetPublishTargets(state.range(0) ? g_targets : QString());
    tbPreferences &window = tbPreferences::Instance();
    window.ShowTab(tbPreferences::Activities);
    const ActivityRef activity = window.ActivityAt(0);
    for (auto _ : state) {
        window.DisplayActivity(activity);
        // The rows' first tick fills their pop-ups from the cache.
        for (const auto &row : window.PublishTranslations)
            row->tJobListTimer_Action();
        state.PauseTiming();
        // Going back to no activity, untimed, makes the next DisplayActivity start from the same
        // state.
        window.DisplayActivity(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    CloseWindow();
}
BENCHMARK(BM_DisplayActivityCached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString data = folder.path() + QStringLiteral("/tbDuzuzaririr");
    SQLiteHelpers::ResetTableCache();
    App().Engine = std::make_unique<Engine>(data);
    App().Engine->SetMigrationPauseMilliseconds(0);
    App().Engine->LoadSettings();
    App().Engine->OpenTimeDatabase();
    App().Engine->CreateStores();
    InstallLister(data);
    auto manager = std::make_unique<tbBundleManager>(folder.path() + QStringLiteral("/bin/tbDuzuzaririr"), data);
    tbBundleManager *bundles = manager.get();
    App().Engine->BundleManager = std::move(manager);

    g_targets = QStringLiteral("[");
    // For i = 3 this appends ,{"name":"Destination 03", ... "account":"a03"}; the first entry gets
    // no comma.
    for (int i = 0; i < 20; ++i)
        g_targets += QStringLiteral("%1{\"name\":\"Destination %2\",\"tag\":\"Lister\",\"settings\":{\"account\":\"a%2\"}}")
                         .arg(i ? QStringLiteral(",") : QString())
                         .arg(i, 2, 10, QLatin1Char('0'));
    g_targets += QStringLiteral("]");
    g_full = QStringLiteral("[");
    // For i = 41 the entry has id 42 and the name "Activity 041", and its mappings point to job
    // J-1.
    for (int i = 0; i < 200; ++i) {
        QString mappings;
        // The step of 4 maps five of the 20 destinations: 00, 04, 08, 12 and 16.
        for (int d = 0; d < 20; d += 4)
            mappings += QStringLiteral("%1\"Destination %2:Lister\":\"J-%3 Job number %3\"")
                            .arg(d ? QStringLiteral(",") : QString())
                            .arg(d, 2, 10, QLatin1Char('0'))
                            .arg(i % 40);
        g_full += QStringLiteral("%1{\"id\":%2,\"name\":\"Activity %3\",\"publish\":true,\"mappings\":{%4}}")
                      .arg(i ? QStringLiteral(",") : QString())
                      .arg(i + 1)
                      .arg(i, 3, 10, QLatin1Char('0'))
                      .arg(mappings);
    }
    g_full += QStringLiteral("]");

    // Every destination's job list in the bundle's cache, as after a first visit.
    App().Engine->SetPublishTargets(g_targets);
    // The lookup is by name, so the number needs the same two-digit padding as in g_targets.
    for (int i = 0; i < 20; ++i) {
        const auto bundle = std::dynamic_pointer_cast<tbBundle>(
            App().Engine->GetPublishBundle(QStringLiteral("Destination %1").arg(i, 2, 10, QLatin1Char('0'))));
        tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), true, QString());
        thread.start();
        // Waiting here runs the hooks one after another and lets each finish before its thread
        // object goes out of scope.
        thread.wait();
    }
    (void)bundles;

    {
        App().Engine->SetActivities(g_full);
        // A window is opened and closed once before the baseline, so that what only a first
        // opening allocates is not counted in the difference.
        tbPreferences::Instance();
        CloseWindow();
        const long before = ResidentKilobytes();
        tbPreferences &window = tbPreferences::Instance();
        window.ShowTab(tbPreferences::Activities);
        window.DisplayActivity(window.ActivityAt(0));
        // Events already posted by showing the tab and the activity are handled before memory is
        // read again.
        QCoreApplication::processEvents();
        const long after = ResidentKilobytes();
        std::printf("resident memory an open window adds (200 activities, 20 destinations, 20 rows shown): %ld kB\n",
                    after - before);
        CloseWindow();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine is released while the QApplication and the temporary folder still exist; both are
    // locals that go away only when main returns.
    App().Engine.reset();
    return 0;
}
