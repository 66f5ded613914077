#include "CaptureFakes.h"

#include "capture/CaptureTimers.h"
#include "capture/CleanupTimer.h"
#include "capture/EngineCaptureHost.h"
#include "capture/Servicetimer.h"
#include "core/EngineTestHelper.h"
#include "platform/Clock.h"
#include "platform/DialogRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The timers on a real engine: what start-up makes, what a tick leaves in the
// engine's log, count and preferences file.
class EngineCapture : public ::testing::Test {
protected:
    void SetUp() override { clock.Install(); }
    void TearDown() override { EngineTestHelper::Stop(); }

    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27))};
};

TEST_F(EngineCapture, StartUpMakesTheRealTimersWithTheirPeriods)
{
    CaptureTimers::Register(CoreServices::Instance());
    Engine &engine = EngineTestHelper::Start();
    engine.StartTimers();
    ASSERT_NE(dynamic_cast<Servicetimer *>(engine.ServiceTimer.get()), nullptr);
    ASSERT_NE(dynamic_cast<CleanupTimer *>(engine.CleanupTimer.get()), nullptr);
    EXPECT_EQ(engine.ServiceTimer->Period(), 5000);
    EXPECT_EQ(engine.CleanupTimer->Period(), 14400000);
    EXPECT_EQ(engine.ServiceTimer->Mode(), EngineTimer::ModeMultiple);
    EXPECT_TRUE(engine.ServiceTimer->Enabled());
    CoreServices::Instance().ResetToStandIns();
}

TEST_F(EngineCapture, IntervalSettingsOutsideTheRangeArmTheTimerClamped)
{
    CaptureTimers::Register(CoreServices::Instance());
    Engine &engine = EngineTestHelper::Start();
    engine.StartTimers();
    struct Case { qint64 seconds; qint64 period; };
    for (const Case &c : {Case{0, 2000}, Case{-5, 2000}, Case{30, 30000}, Case{10'000'000, 86'400'000}}) {
        engine.SetInterval(c.seconds);
        EXPECT_EQ(engine.ServiceTimer->Period(), c.period) << c.seconds;
    }
    CoreServices::Instance().ResetToStandIns();
}

TEST_F(EngineCapture, ATickIsLoggedCountedAndItsTimeKeptInThePreferences)
{
    Engine &engine = EngineTestHelper::Start();
    const QString folder = engine.DataFolder();
    std::vector<FakeDisplays::Fake> displays{{QRect(0, 0, 32, 24), Filled(32, 24)}};
    bool saverActive = false;
    auto fake = std::make_unique<FakeDisplays>(displays);
    fake->onGrab = [&](int) { clock.AdvanceSeconds(2); };  // a grab that takes its time
    Servicetimer timer(std::make_unique<EngineCaptureHost>(), std::move(fake),
                       std::make_unique<FakeScreenSaver>(saverActive));
    timer.SetPeriod(5000);
    timer.Action();
    // The time is kept just after the tick.
    QCoreApplication::processEvents();

    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Zizazoduvud/2024/3/5/14-3-00_disp-1_pos0x0.jpg")));
    const QStringList log = engine.AppLog();
    EXPECT_TRUE(log.filter(QStringLiteral("] ServiceTimer Action")).size() == 1) << log.join('\n').toStdString();
    EXPECT_EQ(engine.ScreenshotCount.load(), 1);
    EXPECT_EQ(engine.GetLastScreenshotAt(), Date(2024, 3, 5, 14, 3, 29));

    // What the next start reads back.
    EngineTestHelper::Stop();
    Engine &again = EngineTestHelper::Create(folder);
    again.LoadSettings();
    EXPECT_EQ(again.GetLastScreenshotAt(), Date(2024, 3, 5, 14, 3, 29));
}

// Until `done` holds, or a bound that only a fault reaches.
void RunEventsUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(EngineCapture, TicksWhileTheFailedSettingsWriteIsReportedStillCapture)
{
    Engine &engine = EngineTestHelper::Start();
    engine.SetInterval(2);
    const QString day = engine.DataFolder() + QStringLiteral("/Zizazoduvud/2024/3/5");
    // A settings file that cannot be written, as on a full disk.
    ASSERT_TRUE(QFile::remove(engine.PrefsFile));
    ASSERT_TRUE(QDir().mkpath(engine.PrefsFile));
    std::vector<FakeDisplays::Fake> displays{{QRect(0, 0, 32, 24), Filled(32, 24)}};
    bool saverActive = false;
    Servicetimer timer(std::make_unique<EngineCaptureHost>(), std::make_unique<FakeDisplays>(displays),
                       std::make_unique<FakeScreenSaver>(saverActive));
    auto captures = [&] { return QDir(day).entryList(QDir::Files).size(); };
    DialogRecorder recorder;
    // The box waits for the user while the timer goes on firing.
    recorder.WhenAsked([&](const DialogRecord &) {
        clock.AdvanceSeconds(60);
        RunEventsUntil([&] { return captures() >= 2; });
    });
    // Past the time start-up wrote, so the tick writes the settings.
    clock.AdvanceSeconds(70);
    timer.SetMode(EngineTimer::ModeMultiple);
    timer.SetPeriod(2000);
    timer.SetEnabled(true);
    RunEventsUntil([&] { return recorder.Count() >= 1 && captures() >= 2; });
    timer.SetEnabled(false);

    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_TRUE(recorder.Last().message.startsWith(QStringLiteral("Can't create the text file")));
    EXPECT_EQ(captures(), 2) << "no tick captured while the box was up";
}

TEST_F(EngineCapture, CleanupLinesGoToTheEnginesLog)
{
    Engine &engine = EngineTestHelper::Start();
    const QString day = engine.DataFolder() + QStringLiteral("/Zizazoduvud/2023/1/1");
    ASSERT_TRUE(QDir().mkpath(day));
    CleanupTimer timer(std::make_unique<EngineCaptureHost>());
    timer.Action();
    EXPECT_FALSE(QFileInfo::exists(day));
    const QStringList log = engine.AppLog();
    EXPECT_EQ(log.filter(QStringLiteral("] CleanupTimer Action")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("] Cleanup: ** delete folder ") + day).size(), 1);
}

}  // namespace
