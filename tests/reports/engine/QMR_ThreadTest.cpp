#include "reports/engine/QMR_Thread.h"

#include "platform/MainThread.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/UnhandledException.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "{" << list.join(", ").toStdString() << "}";
}

namespace {

DictionaryRef Update(const QString &key, const QString &value)
{
    auto update = std::make_shared<Dictionary>();
    update->SetValue(key, value);
    return update;
}

// Everything the main thread receives, in order: event names as they are,
// updates as "key=value".
struct Recorder {
    QStringList seen;
    QStringList reported; // class names that reached the unhandled path

    explicit Recorder(QMR_Thread &thread)
    {
        QObject::connect(&thread, &QMR_Thread::HandleEvent, [this](const QString &name) { seen << name; });
        QObject::connect(&thread, &QMR_Thread::UIUpdate, [this](const DictionaryRef &update) {
            for (int i = 0; i < update->Count(); ++i)
                seen << update->Key(i).StringValue() + "=" + update->ValueAt(i).StringValue();
        });
        UnhandledException::SetHandler([this](const UnhandledError &e) {
            std::lock_guard lock(mutex);
            reported << e.className;
        });
    }
    ~Recorder() { UnhandledException::SetHandler(nullptr); }

    bool WaitFor(const QString &last)
    {
        return TestEnvironment::ProcessEventsUntil([&] { return !seen.isEmpty() && seen.last() == last; });
    }
    // Runs the loop until the thread has nothing more to say.
    void Drain(QMR_Thread &thread)
    {
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return thread.LiveWorkers() == 0; }));
        QCoreApplication::processEvents();
    }
    std::mutex mutex;
};

// A run that says one thing and then waits at yield points until it is killed.
void EndlessRun(QMR_Thread &thread, std::atomic<int> *onKillCalls = nullptr)
{
    if (onKillCalls)
        thread.OnKill([onKillCalls] { ++*onKillCalls; });
    thread.UpdateUI(Update("msg", "Page 0"));
    for (;;)
        thread.Yield();
}

} // namespace

TEST(QMR_ThreadTest, EachEndOfTheRunHandlerGivesItsEvents)
{
    struct Case {
        const char *name;
        std::function<void(QMR_Thread &)> handler;
        QStringList events;
        QStringList reported;
    };
    const std::vector<Case> cases = {
        { "returns", [](QMR_Thread &) {}, { "Start", "Finished" }, {} },
        { "no handler", nullptr, { "Start", "Finished" }, {} },
        { "raises a RuntimeException", [](QMR_Thread &) { throw NilObjectException("gone"); },
            { "Start", "Killed", "Finished" }, { "NilObjectException" } },
        { "raises a standard exception", [](QMR_Thread &) { throw std::bad_alloc(); },
            { "Start", "Killed", "Finished" }, { "std::bad_alloc" } },
        { "stops", [](QMR_Thread &) { throw ThreadEndException(); }, { "Start", "Killed", "Finished" }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMR_Thread thread;
        Recorder recorder(thread);
        thread.SetRunHandler(c.handler);
        thread.Run();
        EXPECT_EQ(thread.State(), QMR_Thread::Running);
        recorder.Drain(thread);
        EXPECT_EQ(recorder.seen, c.events);
        EXPECT_EQ(recorder.reported.size(), c.reported.size());
        for (int i = 0; i < std::min(recorder.reported.size(), c.reported.size()); ++i)
            EXPECT_TRUE(recorder.reported[i].contains(c.reported[i])) << recorder.reported[i].toStdString();
        EXPECT_EQ(thread.State(), QMR_Thread::NotRunning);
    }
}

TEST(QMR_ThreadTest, OneDispatchInterleavesEventsAndUpdates)
{
    QMR_Thread thread;
    Recorder recorder(thread);
    thread.SetRunHandler([](QMR_Thread &t) {
        t.UpdateUI(Update("msg", "one"));
        t.UpdateUI(Update("msg", "two"));
        t.UpdateUI(Update("Other", "three"));
    });
    thread.Run();
    ASSERT_TRUE(thread.WaitForEnd(20000));
    // Nothing reaches the main thread until its loop runs.
    EXPECT_TRUE(recorder.seen.isEmpty());
    recorder.Drain(thread);
    EXPECT_EQ(recorder.seen, (QStringList { "Start", "msg=one", "Finished", "msg=two", "Other=three" }));
    // A later pass with both lists empty delivers nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.seen.size(), 5);
}

TEST(QMR_ThreadTest, HandlersRunOutsideTheQueueLock)
{
    // A handler that waits for the worker, while the worker still queues,
    // would wait for ever if the lock were held; so would one that queues.
    QMR_Thread thread;
    Recorder recorder(thread);
    std::atomic<bool> go { false };
    thread.SetRunHandler([&](QMR_Thread &t) {
        while (!go)
            std::this_thread::yield();
        t.UpdateUI(Update("msg", "from the worker"));
    });
    bool waited = false;
    QObject::connect(&thread, &QMR_Thread::HandleEvent, [&](const QString &name) {
        if (name != "Start")
            return;
        thread.UpdateUI(Update("msg", "from the handler"));
        go = true;
        waited = thread.WaitForEnd(20000);
    });
    thread.Run();
    recorder.Drain(thread);
    EXPECT_TRUE(waited);
    EXPECT_EQ(
        recorder.seen, (QStringList { "Start", "msg=from the handler", "Finished", "msg=from the worker" }));
}

TEST(QMR_ThreadTest, NestedLoopInAHandlerLeavesTheOrderToTheOuterDispatch)
{
    QMR_Thread thread;
    Recorder recorder(thread);
    std::atomic<bool> go { false };
    thread.SetRunHandler([&](QMR_Thread &t) {
        t.UpdateUI(Update("error", "first"));
        while (!go)
            std::this_thread::yield();
        t.UpdateUI(Update("msg", "second"));
    });
    int seenInNestedLoop = -1;
    QObject::connect(&thread, &QMR_Thread::UIUpdate, [&](const DictionaryRef &update) {
        if (!update->HasKey("error"))
            return;
        // What a modal box does: a loop of its own while the run goes on.
        const qsizetype before = recorder.seen.size();
        go = true;
        thread.WaitForEnd(20000);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        seenInNestedLoop = int(recorder.seen.size() - before);
    });
    thread.Run();
    recorder.Drain(thread);
    EXPECT_EQ(seenInNestedLoop, 0);
    EXPECT_EQ(recorder.seen, (QStringList { "Start", "error=first", "Finished", "msg=second" }));
}

TEST(QMR_ThreadTest, AHandlerThatRaisesReachesTheUnhandledPathAndDeliveryGoesOn)
{
    QMR_Thread thread;
    Recorder recorder(thread);
    thread.SetRunHandler([](QMR_Thread &t) { t.UpdateUI(Update("msg", "m")); });
    QObject::connect(&thread, &QMR_Thread::HandleEvent, [](const QString &name) {
        if (name == "Start")
            throw OutOfBoundsException("handler");
    });
    thread.Run();
    // Everything is queued before the first dispatch, so the order does not
    // depend on when the main thread first looks.
    ASSERT_TRUE(thread.WaitForEnd(20000));
    recorder.Drain(thread);
    EXPECT_EQ(recorder.seen, (QStringList { "Start", "msg=m", "Finished" }));
    ASSERT_EQ(recorder.reported.size(), 1);
    EXPECT_EQ(recorder.reported[0], "OutOfBoundsException");
}

TEST(QMR_ThreadTest, KillDropsWhatTheRunStillHadToSayAndEndsItWithKilledFinished)
{
    // Killed while it works (after its first update arrived), and killed
    // after it ended but before its document was delivered.
    for (bool ended : { false, true }) {
        SCOPED_TRACE(ended ? "ended" : "working");
        QMR_Thread thread;
        Recorder recorder(thread);
        std::atomic<int> onKill { 0 };
        if (ended)
            thread.SetRunHandler([](QMR_Thread &t) { t.UpdateUI(Update("Document", "pages")); });
        else
            thread.SetRunHandler([&](QMR_Thread &t) { EndlessRun(t, &onKill); });
        thread.Run();
        QStringList expected;
        if (ended) {
            ASSERT_TRUE(thread.WaitForEnd(20000));
        } else {
            ASSERT_TRUE(recorder.WaitFor("msg=Page 0"));
            expected = QStringList { "Start", "msg=Page 0" };
        }
        thread.Kill();
        EXPECT_EQ(thread.State(), QMR_Thread::NotRunning);
        recorder.Drain(thread);
        expected << "Killed"
                 << "Finished";
        EXPECT_EQ(recorder.seen, expected);
        EXPECT_EQ(onKill.load(), ended ? 0 : 1);
        EXPECT_TRUE(recorder.reported.isEmpty());
    }
}

TEST(QMR_ThreadTest, KillBeforeTheLoopRunsDeliversOnlyKilledAndFinished)
{
    QMR_Thread thread;
    Recorder recorder(thread);
    std::atomic<bool> started { false };
    thread.SetRunHandler([&](QMR_Thread &t) {
        t.UpdateUI(Update("msg", "early"));
        started = true;
        for (;;)
            t.Yield();
    });
    thread.Run();
    while (!started)
        std::this_thread::yield();
    thread.Kill();
    recorder.Drain(thread);
    EXPECT_EQ(recorder.seen, (QStringList { "Killed", "Finished" }));
}

TEST(QMR_ThreadTest, KillAfterFinishedWasDeliveredChangesNothing)
{
    QMR_Thread thread;
    Recorder recorder(thread);
    thread.SetRunHandler([](QMR_Thread &) {});
    thread.Run();
    recorder.Drain(thread);
    thread.Kill();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.seen, (QStringList { "Start", "Finished" }));
}

TEST(QMR_ThreadTest, RestartMidRunDeliversOnlyTheSecondRunsUpdates)
{
    QMR_Thread thread;
    Recorder recorder(thread);
    std::atomic<int> runs { 0 };
    std::atomic<bool> firstStopped { false };
    std::atomic<bool> restarted { false };
    thread.SetRunHandler([&](QMR_Thread &t) {
        if (++runs == 1) {
            ScopeGuard stopped([&] { firstStopped = true; });
            t.UpdateUI(Update("msg", "first"));
            while (!restarted)
                std::this_thread::yield();
            // Said after the restart: must never arrive.
            t.UpdateUI(Update("Document", "first"));
            for (;;)
                t.Yield();
        }
        t.UpdateUI(Update("Document", "second"));
    });
    thread.Run();
    ASSERT_TRUE(recorder.WaitFor("msg=first"));
    const qsizetype mark = recorder.seen.size();
    thread.Run(); // kills the first run and starts a new worker at once
    restarted = true;
    recorder.Drain(thread);
    EXPECT_TRUE(firstStopped);
    const QStringList after = recorder.seen.mid(mark);
    EXPECT_EQ(after.count("Document=first"), 0) << after.join(",").toStdString();
    EXPECT_EQ(after.count("Document=second"), 1);
    EXPECT_EQ(after.count("Start"), 1);
    EXPECT_EQ(after.count("Killed"), 1);
    EXPECT_EQ(after.count("Finished"), 2);
    EXPECT_LT(after.indexOf("Killed"), after.indexOf("Start"));
    EXPECT_EQ(recorder.seen.filter("Document").size(), 1);
    EXPECT_EQ(thread.LiveWorkers(), 0);
}

TEST(QMR_ThreadTest, DestroyingTheObjectStopsAndJoinsALiveRun)
{
    std::atomic<bool> unwound { false };
    {
        QMR_Thread thread;
        std::atomic<bool> waiting { false };
        thread.SetRunHandler([&](QMR_Thread &t) {
            ScopeGuard done([&] { unwound = true; });
            waiting = true;
            // A run waiting for the main thread when the owner goes away: the
            // request gives up instead of waiting for ever.
            MainThread::Run([] {});
            for (;;)
                t.Yield();
        });
        thread.Run();
        while (!waiting)
            std::this_thread::yield();
    }
    EXPECT_TRUE(unwound);
}

TEST(QMR_ThreadTest, StopAllKillsTheRunsOfEveryObjectAndJoinsTheirWorkers)
{
    QMR_Thread first;
    QMR_Thread second;
    std::atomic<int> working { 0 };
    std::atomic<int> unwound { 0 };
    for (QMR_Thread *thread : { &first, &second }) {
        thread->SetRunHandler([&](QMR_Thread &t) {
            ScopeGuard done([&] { ++unwound; });
            ++working;
            for (;;)
                t.Yield();
        });
        thread->Run();
    }
    while (working < 2)
        std::this_thread::yield();
    EXPECT_TRUE(QMR_Thread::StopAll(QDeadlineTimer(QDeadlineTimer::Forever)));
    // Joined: nothing of either run is still under way.
    EXPECT_EQ(unwound, 2);
    EXPECT_TRUE(first.WaitForEnd(0));
    EXPECT_TRUE(second.WaitForEnd(0));
    EXPECT_EQ(first.State(), QMR_Thread::NotRunning);
}

TEST(QMR_ThreadTest, StopAllTellsOfARunStillWorkingAtTheDeadline)
{
    QMR_Thread thread;
    std::atomic<bool> working { false };
    std::atomic<bool> release { false };
    // A run that reaches no yield point until it is let go.
    thread.SetRunHandler([&](QMR_Thread &) {
        working = true;
        while (!release)
            std::this_thread::yield();
    });
    thread.Run();
    while (!working)
        std::this_thread::yield();
    EXPECT_FALSE(QMR_Thread::StopAll(QDeadlineTimer(0)));
    EXPECT_TRUE(thread.KillRequested());
    release = true;
    EXPECT_TRUE(QMR_Thread::StopAll(QDeadlineTimer(QDeadlineTimer::Forever)));
}

#if defined(__SANITIZE_THREAD__)
// Written by a run and by the main thread with nothing ordering the two, one
// value per round, each with its flag and alone in its cache line.
struct alignas(64) RacedValue {
    int value = 0;
    alignas(64) std::atomic<bool> written{false};
};
RacedValue g_raced[4];
#endif

// The race checker must see what a run does: a run that races with the main
// thread on purpose, in a child process, is reported there.
TEST(QMR_ThreadTest, ARaceInARunIsSeenByTheRaceChecker)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the ThreadSanitizer build checks races";
#else
    if (qEnvironmentVariableIsSet("TB_QMR_RACE_CHILD")) {
        // The run writes, then says so through a relaxed flag, which orders
        // nothing: the main thread's write after it is a race however the
        // threads are scheduled. (Had the main thread written first, the
        // run's own lock taken at its start could order the two.) A few
        // rounds, each on a value of its own: the checker was seen to miss
        // one such race now and then (about one run in ten).
        for (RacedValue &raced : g_raced) {
            QMR_Thread thread;
            thread.SetRunHandler([&raced](QMR_Thread &) {
                raced.value = 1;
                raced.written.store(true, std::memory_order_relaxed);
            });
            thread.Run();
            while (!raced.written.load(std::memory_order_relaxed))
                std::this_thread::yield();
            raced.value = 2;
            EXPECT_TRUE(QMR_Thread::StopAll(QDeadlineTimer(QDeadlineTimer::Forever)));
        }
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TB_QMR_RACE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=QMR_ThreadTest.ARaceInARunIsSeenByTheRaceChecker") });
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QString report = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("ARaceInARunIsSeenByTheRaceChecker"))) << report.toStdString();
#endif
}
