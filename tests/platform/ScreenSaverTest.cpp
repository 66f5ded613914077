#include "platform/ScreenSaver.h"

#include "platform/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// The screen saver's side of the bus: answers GetActive with a fixed value,
// or holds the answer back until released.
class FakeSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool active = false;
    QSemaphore *hold = nullptr;
public Q_SLOTS:
    Q_SCRIPTABLE bool GetActive()
    {
        if (hold)
            hold->acquire();
        return active;
    }
};

class FakeGnomeSaver : public FakeSaver {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")
};

// Runs the fake service on a thread of its own, as a separate process would.
class Service {
public:
    Service(const QString &address, const QString &name, const QString &path, bool gnome, bool active,
            QSemaphore *hold = nullptr)
        : m_path(path)
    {
        m_thread.start();
        m_saver.reset(gnome ? new FakeGnomeSaver : new FakeSaver);
        m_saver->active = active;
        m_saver->hold = hold;
        m_saver->moveToThread(&m_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-saver"));
        m_ok = bus.isConnected() && bus.registerService(name)
               && bus.registerObject(path, m_saver.get(), QDBusConnection::ExportScriptableSlots);
    }
    ~Service()
    {
        // Taken off the bus before it goes: the connection is closed later on
        // Qt's D-Bus thread, which goes over every object still registered
        // on it or whose end it still watches, and that may be while the
        // fake is deleted here.
        QDBusConnection(QStringLiteral("fake-saver")).unregisterObject(m_path);
        QObject::disconnect(m_saver.get(), &QObject::destroyed, nullptr, nullptr);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-saver"));
        // Deleted on its own thread, where the bus's calls reached it, as
        // that thread ends: a thread found already ended by wait() is not
        // seen by the race checker to have ended before.
        m_saver.release()->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    bool Ok() const { return m_ok; }

private:
    QString m_path;
    QThread m_thread;
    std::unique_ptr<FakeSaver> m_saver;
    bool m_ok = false;
};

struct SaverCase {
    const char *service;
    const char *path;
    bool gnome;
    bool active;
    bool expected;
};

void PrintTo(const SaverCase &c, std::ostream *out)
{
    *out << c.service << c.path << (c.active ? "_active" : "_idle");
}

class ScreenSaverOverDBus : public ::testing::TestWithParam<SaverCase> {};

TEST_P(ScreenSaverOverDBus, ReadsTheAnswerOfWhicheverServiceRuns)
{
    const SaverCase &c = GetParam();
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    Service service(bus.Address(), QLatin1String(c.service), QLatin1String(c.path), c.gnome, c.active);
    ASSERT_TRUE(service.Ok());
    ScreenSaver saver(bus.Address(), 2000);
    EXPECT_EQ(saver.IsActive(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Services, ScreenSaverOverDBus,
    ::testing::Values(SaverCase{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", false, true, true},
                      SaverCase{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", false, false, false},
                      SaverCase{"org.freedesktop.ScreenSaver", "/ScreenSaver", false, true, true},
                      SaverCase{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", true, true, true},
                      SaverCase{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", true, false, false},
                      // Right name, wrong place: nobody answers the question.
                      SaverCase{"org.freedesktop.ScreenSaver", "/elsewhere", false, true, false}));

TEST(ScreenSaver, NobodyOnTheBusMeansNotActive)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    ScreenSaver saver(bus.Address(), 2000);
    EXPECT_FALSE(saver.IsActive());
}

TEST(ScreenSaver, NoSessionBusMeansNotActive)
{
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    ScreenSaver fromSession;
    EXPECT_FALSE(fromSession.IsActive());
    ScreenSaver deadBus(QStringLiteral("unix:path=/nonexistent-runtime/bus"));
    EXPECT_FALSE(deadBus.IsActive());
}

TEST(ScreenSaver, AServiceThatHangsIsGivenUpOnAfterTheTimeOut)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    QSemaphore hold;
    Service service(bus.Address(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"), false, true, &hold);
    ASSERT_TRUE(service.Ok());
    ScreenSaver saver(bus.Address(), 250);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(saver.IsActive());
    // Far below D-Bus's own 25 s default; generous so a loaded machine passes.
    EXPECT_LT(elapsed.elapsed(), 5000);
    hold.release(10);
}

// The service announces a change as a real screen saver does.
void SendActiveChanged(const QString &path, const QString &interface, bool active)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActiveChanged"));
    signal << active;
    QDBusConnection(QStringLiteral("fake-saver")).send(signal);
}

// Serves the event loop until the saver reads `wanted`; the bound only stops
// a broken build from hanging.
bool ComesToRead(ScreenSaver &saver, bool wanted)
{
    const QDeadlineTimer bound(20000);
    while (saver.IsActive() != wanted) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(ScreenSaver, AsksOnceThenFollowsTheChangeSignals)
{
    struct Case {
        const char *service, *path, *interface;
        bool gnome;
    };
    for (const Case &c : {Case{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", false},
                          Case{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true}}) {
        SCOPED_TRACE(c.service);
        PrivateBus bus;
        ASSERT_FALSE(bus.Address().isEmpty());
        Service service(bus.Address(), QLatin1String(c.service), QLatin1String(c.path), c.gnome, false);
        ASSERT_TRUE(service.Ok());
        ScreenSaver saver(bus.Address(), 2000);
        EXPECT_FALSE(saver.IsActive());
        EXPECT_FALSE(saver.IsActive());
        EXPECT_EQ(saver.QuestionsAsked(), 1);
        SendActiveChanged(QLatin1String(c.path), QLatin1String(c.interface), true);
        EXPECT_TRUE(ComesToRead(saver, true));
        SendActiveChanged(QLatin1String(c.path), QLatin1String(c.interface), false);
        EXPECT_TRUE(ComesToRead(saver, false));
        EXPECT_EQ(saver.QuestionsAsked(), 1);
    }
}

TEST(ScreenSaver, AScreenSaverThatStartsLaterIsAskedAgain)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    ScreenSaver saver(bus.Address(), 2000);
    EXPECT_FALSE(saver.IsActive());
    EXPECT_FALSE(saver.IsActive());
    EXPECT_EQ(saver.QuestionsAsked(), 1);
    Service service(bus.Address(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"), false, true);
    ASSERT_TRUE(service.Ok());
    EXPECT_TRUE(ComesToRead(saver, true));
    EXPECT_EQ(saver.QuestionsAsked(), 2);
}

TEST(ScreenSaver, AQuestionThatTimedOutIsAskedAgainNextTime)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    QSemaphore hold;
    Service service(bus.Address(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"), false, true, &hold);
    ASSERT_TRUE(service.Ok());
    ScreenSaver saver(bus.Address(), 100);
    EXPECT_FALSE(saver.IsActive());
    EXPECT_FALSE(saver.IsActive());
    EXPECT_EQ(saver.QuestionsAsked(), 2);
    hold.release(10);
}

// Each one listens for the services' signals on a connection of its own;
// its end closes that connection, which Qt finishes later on its D-Bus
// thread. Made and ended over and over, one of those
// closings meets a screen saver object that is being destroyed (the race
// checker reports it whenever it is still on the connection's signal list).
TEST(ScreenSaver, EndingOneLeavesNothingOfItOnTheBus)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    Service service(bus.Address(), QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("/org/freedesktop/ScreenSaver"), false, true);
    ASSERT_TRUE(service.Ok());
    for (int i = 0; i < 100; ++i) {
        ScreenSaver saver(bus.Address(), 2000);
        EXPECT_TRUE(saver.IsActive());
    }
}

}  // namespace

#include "ScreenSaverTest.moc"
