// Start-up of the application core on a fresh data folder: the engine's
// construction and Init (banner, settings with their first-start file, timers,
// "time.db" with its migrations, stores, updater, bundles), with the stand-ins
// of the services other parts build. Measured with the 0.1 s pauses of the
// migration records (as shipped) and without them. The first run also reports
// the time from process start to the end of Init.
#include "BenchHome.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/helpers/SQLiteHelpers.h"
#include "core/app/tbDuzuzaririr.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Milliseconds since the process was started, from /proc (10 ms resolution).
double MillisecondsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 1; i <= 22 && stat >> field; ++i) {
    }
    const double startTicks = std::stod(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void RunInit(int pauseMs)
{
    QTemporaryDir folder;
    SQLiteHelpers::ResetTableCache();
    App().Engine = std::make_unique<Engine>(folder.path() + QStringLiteral("/tbDuzuzaririr"));
    App().Engine->SetMigrationPauseMilliseconds(pauseMs);
    App().Engine->Init();
    App().Engine.reset();
}

void BM_StartUp(benchmark::State &state)
{
    for (auto _ : state)
        RunInit(int(state.range(0)));
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QApplication application(argc, argv);
    {
        QTemporaryDir folder;
        App().Engine = std::make_unique<Engine>(folder.path() + QStringLiteral("/tbDuzuzaririr"));
        App().Engine->Init();
        const double withPauses = MillisecondsSinceProcessStart();
        App().Engine.reset();
        std::printf("process start to end of the first Init (with the pauses): %.0f ms\n", withPauses);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
