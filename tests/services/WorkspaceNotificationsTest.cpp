#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"

#include "core/services/CoreServices.h"
#include "core/app/SessionEndWatcher.h"
#include "core/services/StandIns.h"
#include "platform/PrivateBus.h"
#include "platform/RuntimeException.h"
#include "services/WorkspaceNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs the event loop until the application quits, as main does, and gives
// its exit code; a timer only bounds the test should the quit never come.
int RunUntilQuit()
{
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    bound.start(20000);
    return QCoreApplication::exec();
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreServices::Instance().ResetToStandIns();
        CoreServices::Instance().WorkspaceObserver = std::make_shared<WorkspaceNotifications>();
    }
    void TearDown() override
    {
        EngineTestHelper::Stop();
        CoreServices::Instance().ResetToStandIns();
    }

    CoreDialogAnswers dialogs;
};

TEST_F(WorkspaceTest, EveryNoticeIsLoggedAndTheSessionEndingOnesMarkTheEngine)
{
    struct Case {
        const char *name;
        bool ends;
    };
    const Case cases[] = { { "PrepareForShutdown", true }, { "SIGTERM", true }, { "SIGHUP", true },
        { "commitDataRequest", true }, { "preparefORshutdown", true }, { "ScreenLocked", false },
        { "", false } };
    WorkspaceNotifications observer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &engine = EngineTestHelper::Create();
        observer.GotNotification(QString::fromUtf8(c.name));
        EXPECT_EQ(EngineTestHelper::Messages(engine),
            QStringList { QStringLiteral("WorkspaceNotification: ") + QString::fromUtf8(c.name) });
        EXPECT_EQ(engine.SystemShuttingDown.load(), c.ends);
    }

    // Twice: two lines, and the flag stays set.
    Engine &engine = EngineTestHelper::Create();
    observer.GotNotification(QStringLiteral("PrepareForShutdown"));
    observer.GotNotification(QStringLiteral("ScreenLocked"));
    observer.GotNotification(QStringLiteral("PrepareForShutdown"));
    EXPECT_EQ(EngineTestHelper::Messages(engine)
                  .filter(QStringLiteral("WorkspaceNotification: PrepareForShutdown"))
                  .size(),
        2);
    EXPECT_TRUE(engine.SystemShuttingDown.load());

    // Without an engine the notice goes to the unhandled-exception path.
    EngineTestHelper::Stop();
    EXPECT_THROW(observer.GotNotification(QStringLiteral("SIGTERM")), NilObjectException);
}

TEST_F(WorkspaceTest, LogindsPrepareForShutdownMeansTheQuitIsNotConfirmed)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    // Before anything in this process has used the system bus.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().toUtf8().constData(), 1);

    // logind's side: the name, and the signal it sends before a power-off.
    QDBusConnection login1 = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("fake-login1"));
    ASSERT_TRUE(login1.isConnected());
    ASSERT_TRUE(login1.registerService(QStringLiteral("org.freedesktop.login1")));
    auto announce = [&](bool starting) {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"));
        message << starting;
        return login1.send(message);
    };

    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    {
        SessionEndWatcher watcher;
        ASSERT_TRUE(watcher.LogindConnected());
        // A shutdown that is called off first, then one that goes ahead.
        ASSERT_TRUE(announce(false));
        ASSERT_TRUE(announce(true));
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return engine.SystemShuttingDown.load(); }));
        EXPECT_EQ(EngineTestHelper::Messages(engine).filter(QStringLiteral("WorkspaceNotification:")),
            QStringList { QStringLiteral("WorkspaceNotification: PrepareForShutdown") });
        // Not a quit by itself: the session's SIGTERM follows.
        EXPECT_FALSE(std::dynamic_pointer_cast<AnalyticsStandIn>(engine.GA)->QuitCalled());

        // The quit that follows asks nothing.
        EXPECT_FALSE(App().CancelClose());
        EXPECT_TRUE(dialogs.Records().isEmpty());

        // The power-off is called off after all: the session goes on, and
        // what a quit asks is asked again.
        ASSERT_TRUE(announce(false));
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !engine.SystemShuttingDown.load(); }));
        EXPECT_EQ(EngineTestHelper::Messages(engine).filter(QStringLiteral("shutdown cancelled")).size(), 1);
        App().CancelClose();
        EXPECT_EQ(dialogs.Records().size(), 1);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
}

TEST_F(WorkspaceTest, SigtermAndSighupCloseTheApplicationWithStatusZeroAndAskNothing)
{
    for (const int signalNumber : { SIGTERM, SIGHUP }) {
        const QString name = signalNumber == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGHUP");
        SCOPED_TRACE(name.toStdString());
        Engine &engine = EngineTestHelper::Start();
        engine.InitForeground();
        auto sender = std::dynamic_pointer_cast<AnalyticsStandIn>(engine.GA);
        SessionEndWatcher watcher;
        ASSERT_TRUE(watcher.SignalsInstalled());

        // The signal arrives while the event loop runs, as at a logout.
        QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
        EXPECT_EQ(RunUntilQuit(), 0);

        EXPECT_TRUE(engine.SystemShuttingDown.load());
        EXPECT_TRUE(sender->QuitCalled());
        EXPECT_EQ(EngineTestHelper::Messages(engine).filter(QStringLiteral("WorkspaceNotification:")),
            QStringList { QStringLiteral("WorkspaceNotification: ") + name });
        EXPECT_TRUE(EngineTestHelper::Messages(engine).filter(QStringLiteral("quit")).isEmpty());
        EXPECT_TRUE(dialogs.Records().isEmpty());
    }
}

TEST_F(WorkspaceTest, ASessionManagersRequestClosesTheApplicationToo)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    SessionEndWatcher watcher;
    QTimer::singleShot(0, &watcher, [&watcher] { watcher.CommitDataRequested(); });
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_EQ(EngineTestHelper::Messages(engine).filter(QStringLiteral("WorkspaceNotification:")),
        QStringList { QStringLiteral("WorkspaceNotification: commitDataRequest") });
    EXPECT_TRUE(dialogs.Records().isEmpty());
}

} // namespace
