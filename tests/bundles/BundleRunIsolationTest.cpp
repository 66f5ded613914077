// Runs of bundles on their threads against each other, the destination
// bindings and the quit: each run keeps its own settings and its own cancel,
// a worker waiting on the main thread can be stopped, and the quit stops and
// waits for what is under way.
#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleScript.h"
#include "bundles/tbBundleThread.h"
#include "bundles/wBundle.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// The bundle "Jobs" installed in the data folder and registered, with two
// destinations bound to it: Office (account acme) and Home (account family).
class BundleRunIsolationTest : public BundleTest {
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        const QString bundles = App().Engine->DataFolder() + QStringLiteral("/Bundles");
        WriteBundle(bundles, QStringLiteral("Jobs.tbbundle"), QStringLiteral("Jobs"),
                    {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"jobs of \" + Setting(\"account\")")},
                     // Holds in its question while the test rebinds, then
                     // reads the cache and the settings of its own run.
                     {QStringLiteral("test:hold"),
                      QStringLiteral("Dim s As String = Input(\"?\")\n"
                                     "Print \"cache[\" + GetHookCache(\"entry:listJobs\", True, \"\") + \"]\"\n"
                                     "Print Setting(\"account\")")},
                     // Reads its settings over and over while they are rebound.
                     {QStringLiteral("test:loop"),
                      QStringLiteral("For i As Integer = 1 To 300\n"
                                     "  Print Setting(\"account\") + \"|\" + GetHookCache(\"entry:listJobs\", True, \"\")\n"
                                     "Next")}},
                    {{QStringLiteral("account"), QString()}});
        auto manager = std::make_unique<tbBundleManager>(Folder + QStringLiteral("/bin/tbDuzuzaririr"),
                                                         App().Engine->DataFolder());
        Manager = manager.get();
        App().Engine->BundleManager = std::move(manager);
        QJsonArray targets;
        targets.append(QJsonObject{{"name", "Office"}, {"tag", "Jobs"}, {"settings", QJsonObject{{"account", "acme"}}}});
        targets.append(QJsonObject{{"name", "Home"}, {"tag", "Jobs"}, {"settings", QJsonObject{{"account", "family"}}}});
        App().Engine->SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    }

    tbBundleRef Bind(const QString &destination)
    {
        return std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(destination));
    }

    // Waits for the thread with the main thread's events served (a refused
    // run shows its message there).
    static void FinishServed(tbBundleThread &thread)
    {
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        if (!thread.isFinished())
            loop.exec();
        thread.wait();
    }

    static void WaitUntilRunning(const tbBundleRef &bundle, const tbBundleThread &thread)
    {
        while (!bundle->Running() && !thread.isFinished())
            QThread::yieldCurrentThread();
    }

    // The script's HTTPS connection has an unusable address: the bundle logs
    // that with show, so its thread waits for the main thread to show it.
    tbBundleRef ShowingBundle()
    {
        return MakeBundle(QStringLiteral("Shows"),
                          {{QStringLiteral("entry:publish"),
                            QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\n"
                                           "Print \"after \" + Str(h)")}},
                          {{QStringLiteral("baseURL"), QStringLiteral("ftp://files.example.invalid")}});
    }

    tbBundleManager *Manager = nullptr;
};

TEST_F(BundleRunIsolationTest, ARunKeepsTheBindingItWasMadeWith)
{
    // Home's job list is cached; Office has none yet.
    ASSERT_EQ(Bind(QStringLiteral("Home"))->RunHook(QStringLiteral("entry:listJobs"), true, QString()),
              QStringLiteral("jobs of family\n"));
    auto ui = std::make_shared<BlockingInputUI>(QString());
    tbBundleUI::SetCurrent(ui);
    const tbBundleRef bundle = Bind(QStringLiteral("Office"));
    const DictionaryRef office = bundle->BoundSettings();
    tbBundleThread thread(bundle, QStringLiteral("test:hold"), false, QString());
    thread.start();
    ui->WaitEntered();
    // Another destination is picked while the run for Office is under way.
    Bind(QStringLiteral("Home"));
    ui->Release();
    thread.wait();
    EXPECT_EQ(thread.Result(), QStringLiteral("cache[]\nacme\n"));
    // The binding that was replaced is left as it was, not emptied in place.
    EXPECT_EQ(office->Value(QStringLiteral("account")).StringValue(), QStringLiteral("acme"));
    EXPECT_EQ(office->Value(QStringLiteral("publishTargetName")).StringValue(), QStringLiteral("Office"));
}

TEST_F(BundleRunIsolationTest, RebindingWhileARunReadsItsSettings)
{
    // Bounded stress: the main thread rebinds the bundle as fast as it can
    // while the run reads its settings and the cache keyed on them.
    ASSERT_EQ(Bind(QStringLiteral("Home"))->RunHook(QStringLiteral("entry:listJobs"), true, QString()),
              QStringLiteral("jobs of family\n"));
    for (int round = 0; round < 5; ++round) {
        const tbBundleRef bundle = Bind(QStringLiteral("Office"));
        tbBundleThread thread(bundle, QStringLiteral("test:loop"), false, QString());
        thread.start();
        for (int i = 0; i < 5000 && !thread.isFinished(); ++i)
            Bind(i % 2 ? QStringLiteral("Office") : QStringLiteral("Home"));
        thread.wait();
        const QStringList lines = thread.Result().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 300) << round;
        for (const QString &line : lines)
            ASSERT_EQ(line, QStringLiteral("acme|")) << round;
    }
}

TEST_F(BundleRunIsolationTest, TheCreatorAsksTheCacheWithTheRunsOwnBinding)
{
    ASSERT_EQ(Bind(QStringLiteral("Home"))->RunHook(QStringLiteral("entry:listJobs"), true, QString()),
              QStringLiteral("jobs of family\n"));
    const tbBundleRef bundle = Bind(QStringLiteral("Office"));
    tbBundleThread office(bundle, QStringLiteral("entry:listJobs"), true, QString());
    Bind(QStringLiteral("Home"));
    EXPECT_EQ(office.CachedResult(), QString());
    tbBundleThread home(bundle, QStringLiteral("entry:listJobs"), true, QString());
    EXPECT_EQ(home.CachedResult(), QStringLiteral("jobs of family\n"));
}

// ------------------------------------------------------------------ cancels

TEST_F(BundleRunIsolationTest, AWindowCancelsOnlyItsOwnRun)
{
    auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("typed"));
    tbBundleUI::SetCurrent(ui);
    auto bundle = MakeBundle(QStringLiteral("Shared"),
                             {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"quick\"\nScriptComplete kNoError")},
                              {QStringLiteral("test:hold"),
                               QStringLiteral("Print Input(\"?\")\nPrint \"held\"\nScriptComplete kNoError")}});
    // A window whose run has ended.
    wBundle finished;
    finished.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("entry:listJobs"), false, QString());
    finished.BundleThread->start();
    finished.BundleThread->wait();
    ASSERT_EQ(finished.BundleThread->Result(), QStringLiteral("quick\n"));

    for (int pass = 0; pass < 2; ++pass) {
        {
            std::lock_guard<std::mutex> lock(ui->m);
            ui->released = false;
            ui->entered = false;
        }
        wBundle held;
        held.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("test:hold"), false, QString());
        held.BundleThread->start();
        ui->WaitEntered();
        // A window whose run the bundle refused (the other is under way).
        wBundle refused;
        refused.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("entry:listJobs"), false, QString());
        Dialogs.PushAnswer(0);
        refused.BundleThread->start();
        FinishServed(*refused.BundleThread);
        ASSERT_EQ(refused.BundleThread->Outcome().Status, tbHookStatus::Refused);

        finished.btnCancel->click();
        refused.btnCancel->click();
        ui->Release();
        held.BundleThread->wait();
        const tbHookOutcome out = held.BundleThread->Outcome();
        EXPECT_FALSE(out.Cancelled) << pass;
        EXPECT_EQ(out.ExitCode, 0) << pass;
        EXPECT_EQ(out.Result, QStringLiteral("typed\nheld\n")) << pass;
        // In the second pass, the window of the first pass's held run has
        // ended too: its Cancel is the one pressed.
        finished.BundleThread = held.BundleThread;
    }
}

TEST_F(BundleRunIsolationTest, AStaleCancelOfTheScriptEngineStopsNoLaterRun)
{
    auto bundle = MakeBundle(QStringLiteral("Stale"), {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"J-1\"")}});
    ASSERT_EQ(bundle->Run(QStringLiteral("entry:listJobs"), false, QString()).Result, QStringLiteral("J-1\n"));
    // A cancel reaching the engine after its run has ended.
    bundle->ActiveScript()->Cancel();
    EXPECT_EQ(bundle->Run(QStringLiteral("entry:listJobs"), true, QString()).Result, QStringLiteral("J-1\n"));
    EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QStringLiteral("J-1\n"));
}

TEST_F(BundleRunIsolationTest, ACancelLandingAsARunEndsLeavesTheNextRunAlone)
{
    // Bounded stress: cancels rain on runs that fail to compile and on runs
    // that end at once; the run after each must neither be stopped nor have
    // an empty result cached as its job list.
    auto bundle = MakeBundle(QStringLiteral("Racy"),
                             {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"J-1\"")},
                              {QStringLiteral("test:bad"), QStringLiteral("Print (")},
                              {QStringLiteral("test:quick"), QStringLiteral("Dim i As Integer = 1")}});
    for (int i = 0; i < 150; ++i) {
        tbBundleThread thread(bundle, i % 2 ? QStringLiteral("test:bad") : QStringLiteral("test:quick"), false, QString());
        thread.start();
        while (!thread.isFinished())
            bundle->Cancel();
        thread.wait();
        const QString params = QStringLiteral("p%1").arg(i);
        const tbHookOutcome next = bundle->Run(QStringLiteral("entry:listJobs"), true, params);
        ASSERT_EQ(next.Result, QStringLiteral("J-1\n")) << i;
        ASSERT_FALSE(next.Cancelled) << i;
        ASSERT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, params), QStringLiteral("J-1\n")) << i;
    }
}

TEST_F(BundleRunIsolationTest, ACancelledRunIsNotCached)
{
    auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("J-2"));
    tbBundleUI::SetCurrent(ui);
    auto bundle = MakeBundle(QStringLiteral("Cut"), {{QStringLiteral("entry:listJobs"), QStringLiteral("Print Input(\"?\")")}});
    tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), true, QString());
    thread.start();
    ui->WaitEntered();
    thread.Cancel();
    thread.wait();
    EXPECT_TRUE(thread.Outcome().Cancelled);
    EXPECT_EQ(thread.Outcome().ExitCode, -1);
    EXPECT_EQ(thread.CachedResult(), QString());
    // Never started: nothing cached either, and the next run really runs.
    tbBundleThread early(bundle, QStringLiteral("entry:listJobs"), true, QString());
    early.Cancel();
    early.start();
    early.wait();
    EXPECT_TRUE(early.Outcome().Cancelled);
    ui->Release();
    EXPECT_EQ(bundle->Run(QStringLiteral("entry:listJobs"), true, QString()).Result, QStringLiteral("J-2\n"));
}

// ------------------------------------------- waits for the main thread

TEST_F(BundleRunIsolationTest, AWorkerWaitingOnTheMainThreadCanBeCancelled)
{
    auto bundle = ShowingBundle();
    const auto mark = LogMark();
    tbBundleThread thread(bundle, QStringLiteral("entry:publish"), false, QString());
    thread.start();
    // The line is in the log before the main thread is asked to show it.
    while (!LogHas(QStringLiteral("Invalid resource provided"), mark) && !thread.isFinished())
        QThread::yieldCurrentThread();
    // The main thread serves no events here: only the cancel can end the wait.
    thread.Cancel();
    const bool ended = thread.wait(QDeadlineTimer(30000));
    if (!ended) {
        Dialogs.PushAnswer(0);
        FinishServed(thread);
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(thread.Outcome().Cancelled);
    QCoreApplication::processEvents();  // a request given up must not come up later
    EXPECT_EQ(Dialogs.Count(), 0);
}

TEST_F(BundleRunIsolationTest, DestroyingAThreadWhoseWorkerWaitsOnTheMainThreadEnds)
{
    auto bundle = ShowingBundle();
    const auto mark = LogMark();
    auto thread = std::make_unique<tbBundleThread>(bundle, QStringLiteral("entry:publish"), false, QString());
    thread->start();
    while (!LogHas(QStringLiteral("Invalid resource provided"), mark) && !thread->isFinished())
        QThread::yieldCurrentThread();
    thread.reset();
    EXPECT_FALSE(bundle->Running());

    // Waited for without a cancel, the request is served and the run ends.
    tbBundleThread served(bundle, QStringLiteral("entry:publish"), false, QString());
    Dialogs.PushAnswer(0);
    served.start();
    ASSERT_TRUE(served.WaitServed(QDeadlineTimer(30000)));
    EXPECT_EQ(served.Result(), QStringLiteral("after -1\n"));
    EXPECT_GE(Dialogs.Count(), 1);
}

// The window reads a running bundle's status lines at every tick and lets go
// of its copy on the main thread while the run goes on adding lines. Here the
// run adds its next lines once the copy is gone, through a flag that orders
// nothing: had the copy shared the run's list, the run would grow that
// storage in place unordered with the copy's release (a race the race
// checker reports).
TEST_F(BundleRunIsolationTest, StatusLinesReadBesideARunShareNothingWithIt)
{
    auto bundle = MakeBundle(QStringLiteral("Test"), {{QStringLiteral("test:run"), QStringLiteral("Print \"x\"")}});
    bundle->Status(QStringLiteral("first"));
    std::atomic<bool> released{false};
    std::thread run([&] {
        while (!released.load(std::memory_order_relaxed))
            std::this_thread::yield();
        for (int i = 0; i < 64; ++i)
            bundle->Status(QStringLiteral("line %1").arg(i));
    });
    {
        const QStringList lines = bundle->StatusLines();
        EXPECT_EQ(lines, QStringList{QStringLiteral("[Script] first")});
    }
    released.store(true, std::memory_order_relaxed);
    run.join();
    const QStringList lines = bundle->StatusLines();
    ASSERT_EQ(lines.size(), 65);
    EXPECT_EQ(lines.last(), QStringLiteral("[Script] line 63"));
}

// ---------------------------------------------------------------- the quit

TEST_F(BundleRunIsolationTest, TheQuitStopsWaitsForAndLogsTheRunsUnderWay)
{
    const QString bundles = App().Engine->DataFolder() + QStringLiteral("/Bundles");
    WriteBundle(bundles, QStringLiteral("Sender.tbbundle"), QStringLiteral("Sender"),
                {{QStringLiteral("entry:publish"), QStringLiteral("Status(\"sending\")\nWhile True\nWend")},
                 {QStringLiteral("entry:listJobs"), QStringLiteral("Print \"never\"")}});
    WriteBundle(bundles, QStringLiteral("Lister.tbbundle"), QStringLiteral("Lister"),
                {{QStringLiteral("entry:listJobs"), QStringLiteral("While True\nWend")}});
    auto manager = std::make_unique<tbBundleManager>(Folder + QStringLiteral("/bin/tbDuzuzaririr"),
                                                     App().Engine->DataFolder());
    const tbBundleRef sender = manager->Bundle(QStringLiteral("Sender"));
    const tbBundleRef lister = manager->Bundle(QStringLiteral("Lister"));
    ASSERT_TRUE(sender && lister);
    App().Engine->BundleManager = std::move(manager);

    tbBundleThread publish(sender, QStringLiteral("entry:publish"), false, QString());
    tbBundleThread jobs(lister, QStringLiteral("entry:listJobs"), true, QString());
    tbBundleThread ended(sender, QStringLiteral("entry:listJobs"), false, QString());
    ended.start();
    ended.wait();
    publish.start();
    jobs.start();
    WaitUntilRunning(sender, publish);
    WaitUntilRunning(lister, jobs);
    const auto mark = LogMark();

    App().Close();

    EXPECT_FALSE(publish.isRunning());
    EXPECT_FALSE(jobs.isRunning());
    EXPECT_TRUE(publish.Outcome().Cancelled);
    EXPECT_EQ(publish.Outcome().ExitCode, -1);
    EXPECT_EQ(jobs.CachedResult(), QString());
    const QStringList log = LogFrom(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("Quit: cut off the run of bundle 'Sender' for hook entry:publish.")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Quit: cut off the run of bundle 'Lister' for hook entry:listJobs.")));
    EXPECT_EQ(log.count(QStringLiteral("Publishing aborted by user or script.")), 1);
    // The run that had ended before the quit is not named.
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("'Sender' for hook entry:listJobs"))) << line.toStdString();
}

// The bundles' own cancel can end a run before the quit has looked at the
// threads: the run is still the quit's to wait for and to name.
TEST_F(BundleRunIsolationTest, ARunEndedByTheBundlesCancelAtTheQuitIsStillNamed)
{
    auto bundle = MakeBundle(QStringLiteral("Quick"), {{QStringLiteral("entry:listJobs"), QStringLiteral("While True\nWend")}});
    tbBundleThread jobs(bundle, QStringLiteral("entry:listJobs"), true, QString());
    jobs.start();
    WaitUntilRunning(bundle, jobs);
    const auto mark = LogMark();
    EXPECT_TRUE(tbBundleThread::StopAll(QDeadlineTimer(30000), [&] {
        bundle->Cancel();
        jobs.wait();
    }));
    EXPECT_TRUE(jobs.StoppedAtQuit());
    EXPECT_TRUE(jobs.Outcome().Cancelled);
    const QStringList log = LogFrom(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("Quit: cut off the run of bundle 'Quick' for hook entry:listJobs.")))
        << log.join(QLatin1Char('\n')).toStdString();
}

// ------------------------------------------------ the quit watch at start-up

// Run in a process of its own (see below): the first request a worker makes
// comes after the application has begun to quit.
TEST_F(BundleRunIsolationTest, FirstRequestsAfterTheQuit)
{
    if (qEnvironmentVariable("TB_QUIT_CHILD") != QStringLiteral("1"))
        GTEST_SKIP() << "runs in the child process of AFirstRequestAfterTheQuitIsRefused";
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    bool ran = false;
    bool main = true;
    bool dialog = true;
    std::thread worker([&] {
        main = MainThread::Run([&] { ran = true; });
        dialog = tbBundleUI::RunOnMainThread([&] { ran = true; }, nullptr);
    });
    worker.join();
    EXPECT_FALSE(main);
    EXPECT_FALSE(dialog);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(BundleRunIsolationTest, AFirstRequestAfterTheQuitIsRefused)
{
    // A process of its own, so no earlier request of this one has set up
    // anything: only what the start-up connected can refuse the request.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TB_QUIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BundleRunIsolationTest.FirstRequestsAfterTheQuit")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool finished = child.waitForFinished(60000);
    if (!finished) {
        child.kill();
        child.waitForFinished(30000);
    }
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(finished) << "the child waits for ever:\n" << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
