// What usage analytics cost the rest of the application.
//
//   ./AnalyticsBench                      (TB_BENCH_IDLE_SECONDS=60 by default)
//
// 1. AddEvent on the caller's thread: the median, 90th and 99th percentile of
//    10,000 single calls, beside the in-memory stand-in core runs without the
//    sender (the least a queued hit can cost). No network is involved: hits
//    are only built and queued.
// 2. The memory of a queue at its cap, beside the same hits kept only as their
//    finished form bodies.
// 3. The sender's wake-ups over an idle minute, beside a loop that sleeps
//    500 ms at a time as a fixed-period sender would.

#include "core/services/StandIns.h"
#include "services/AnalyticsHost.h"
#include "services/LogToAnalytics.h"

#include <QCoreApplication>
#include <QList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif
#include <mutex>
#include <thread>
#include <vector>

namespace {

class QuietHost : public AnalyticsHost {
public:
    bool SettingsLoaded() override { return true; }
    bool GetAppAnalyticsEnabled() override { return true; }
    bool SystemOffline() override { return false; }
    void Log(const QString &) override {}
    QString getMyAppName() override { return QStringLiteral("tbDuzuzaririr"); }
};

const QString kAction = QStringLiteral("Day Select");
const QString kCategory = QStringLiteral("App");
const QString kValue = QStringLiteral("3");
const QString kLabel = QStringLiteral("ScreenshotBrowser-ListBox");

// ---- timed cases ----

void BM_AddEvent(benchmark::State &state)
{
    auto sender = std::make_unique<LogToAnalytics>(std::make_shared<QuietHost>(), QString());
    sender->UserID();
    int queued = 0;
    for (auto _ : state) {
        // A fresh queue before the cap is reached: dropped hits cost less.
        if (++queued == LogToAnalytics::kQueueCap) {
            state.PauseTiming();
            sender = std::make_unique<LogToAnalytics>(std::make_shared<QuietHost>(), QString());
            sender->UserID();
            queued = 0;
            state.ResumeTiming();
        }
        sender->AddEvent(kAction, kCategory, kValue, kLabel);
    }
}
BENCHMARK(BM_AddEvent);

void BM_StandInAddEvent(benchmark::State &state)
{
    auto standIn = std::make_unique<AnalyticsStandIn>();
    int queued = 0;
    for (auto _ : state) {
        if (++queued == LogToAnalytics::kQueueCap) {
            state.PauseTiming();
            standIn = std::make_unique<AnalyticsStandIn>();
            queued = 0;
            state.ResumeTiming();
        }
        standIn->AddEvent(kAction, kCategory, kValue, kLabel);
    }
}
BENCHMARK(BM_StandInAddEvent);

// ---- single calls: median over 10,000 hits ----

struct Spread {
    double median, p90, p99;
};

Spread SpreadOf(std::vector<double> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    auto at = [&](double q) { return nanoseconds[size_t(q * double(nanoseconds.size() - 1))]; };
    return {at(0.5), at(0.9), at(0.99)};
}

template <typename Make, typename Add>
Spread TimeSingleCalls(Make make, Add add)
{
    constexpr int kHits = 10000;
    std::vector<double> nanoseconds;
    nanoseconds.reserve(kHits);
    auto target = make();
    for (int i = 0; i < kHits; ++i) {
        if (i % (LogToAnalytics::kQueueCap - 1) == 0)
            target = make();
        const auto start = std::chrono::steady_clock::now();
        add(*target);
        const auto end = std::chrono::steady_clock::now();
        nanoseconds.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
    }
    return SpreadOf(nanoseconds);
}

void SingleCalls()
{
    const Spread sender = TimeSingleCalls(
        [] {
            auto made = std::make_unique<LogToAnalytics>(std::make_shared<QuietHost>(), QString());
            made->UserID();  // the run's first hit computes the client id once
            return made;
        },
        [](LogToAnalytics &s) { s.AddEvent(kAction, kCategory, kValue, kLabel); });
    const Spread standIn = TimeSingleCalls([] { return std::make_unique<AnalyticsStandIn>(); },
                                           [](AnalyticsStandIn &s) { s.AddEvent(kAction, kCategory, kValue, kLabel); });
    std::printf("\nAddEvent on the caller's thread, 10,000 single calls (ns):\n"
                "  LogToAnalytics   median %7.0f   p90 %7.0f   p99 %7.0f\n"
                "  stand-in anchor  median %7.0f   p90 %7.0f   p99 %7.0f\n",
                sender.median, sender.p90, sender.p99, standIn.median, standIn.p90, standIn.p99);

    // The first hit of a run also computes the client id (user, host, machine id).
    const auto start = std::chrono::steady_clock::now();
    LogToAnalytics first(std::make_shared<QuietHost>(), QString());
    first.AddEvent(kAction, kCategory, kValue, kLabel);
    const auto end = std::chrono::steady_clock::now();
    std::printf("  first hit of a run, with the client id: %lld ns\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()));
}

// ---- memory at the cap ----

size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps its own books; malloc's are empty.
    return __sanitizer_get_current_allocated_bytes();
#else
    malloc_trim(0);
    return mallinfo2().uordblks;
#endif
}

void MemoryAtCap()
{
    const size_t before = HeapInUse();
    auto sender = std::make_unique<LogToAnalytics>(std::make_shared<QuietHost>(), QString());
    for (int i = 0; i < LogToAnalytics::kQueueCap + 100; ++i)
        sender->AddEvent(kAction, kCategory, QString::number(i), kLabel);
    const size_t full = HeapInUse();

    QList<QByteArray> bodies;
    QString clientID;
    {
        LogToAnalytics builder(std::make_shared<QuietHost>(), QString());
        clientID = builder.UserID();
    }
    const size_t beforeBodies = HeapInUse();
    for (int i = 0; i < LogToAnalytics::kQueueCap; ++i) {
        // The same hit's finished body: the least a queue of it could hold.
        auto hit = std::make_shared<Dictionary>();
        const QStringList fields = {"v", "1", "tid", "UA-000000-0", "cid", clientID, "ul", "C",
                                    "an", "tbDuzuzaririr", "av", "1.0.0", "cd1", "12", "cd2", "production",
                                    "t", "event", "ec", kCategory, "ea", kAction, "el", kLabel,
                                    "ev", QString::number(i)};
        for (int f = 0; f < fields.size(); f += 2)
            hit->SetValue(fields[f], fields[f + 1]);
        bodies.append(LogToAnalytics::FormEncode(hit));
    }
    const size_t afterBodies = HeapInUse();
    std::printf("\nQueue at its cap of %d hits (%d more offered and dropped):\n"
                "  LogToAnalytics queue   %8zu bytes  (%zu per hit)\n"
                "  bodies only (anchor)   %8zu bytes  (%zu per hit)\n",
                sender->QueueCount(), 100, full - before, (full - before) / size_t(sender->QueueCount()),
                afterBodies - beforeBodies, (afterBodies - beforeBodies) / size_t(LogToAnalytics::kQueueCap));
}

// ---- wake-ups while idle ----

void IdleWakeUps()
{
    const char *fromEnvironment = std::getenv("TB_BENCH_IDLE_SECONDS");
    const int seconds = fromEnvironment ? std::max(1, std::atoi(fromEnvironment)) : 60;

    LogToAnalytics sender(std::make_shared<QuietHost>(), QString());
    sender.Run();

    // The anchor: a loop that sleeps 500 ms, then looks at its queue.
    std::atomic<bool> stop{false};
    std::atomic<long> anchorWakeUps{0};
    std::mutex anchorLock;
    QList<int> anchorQueue;
    std::thread anchor([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(LogToAnalytics::kTurnMilliseconds));
            ++anchorWakeUps;
            std::lock_guard guard(anchorLock);
            anchorQueue.clear();
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long senderWakeUps = long(sender.WakeUps());
    const long anchorCount = anchorWakeUps.load();
    stop = true;
    anchor.join();
    sender.Quit();
    sender.Wait(2000);
    std::printf("\nWake-ups over %d idle seconds:\n"
                "  LogToAnalytics thread            %ld\n"
                "  500 ms sleeping loop (anchor)    %ld\n",
                seconds, senderWakeUps, anchorCount);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tbDuzuzaririr"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SingleCalls();
    MemoryAtCap();
    IdleWakeUps();
    return 0;
}
