#include "platform/SingleInstance.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Outcome = SingleInstance::Outcome;

// Runs the event loop until the condition holds (bounded).
template <typename Condition>
bool ProcessEventsUntil(Condition condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Another process that holds the lock file, as a running copy would.
class LockHolderProcess {
public:
    explicit LockHolderProcess(const QString &lockFile)
    {
        // flock(1) takes the same advisory lock and prints once it holds it; it
        // runs the command in its own process, so a kill ends the holder.
        m_process.start(QStringLiteral("flock"),
                        {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), lockFile, QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo locked; exec sleep 600")});
        m_started = m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000)
                    && m_process.readAll().startsWith("locked");
    }
    ~LockHolderProcess() { Kill(); }
    bool Started() const { return m_started; }
    // As a crash would end it: no chance to clean up.
    void Kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    bool m_started = false;
};

TEST(SingleInstanceTest, TheFirstHoldsTheFolderAndASecondIsToldItIsHeld)
{
    const QString folder = TestEnvironment::NewFolder() + QStringLiteral("/data/tbDuzuzaririr");
    {
        SingleInstance first(folder);
        EXPECT_EQ(first.Acquire(), Outcome::Acquired);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/tbDuzuzaririr.lock")));
        // Asking again keeps what is held.
        EXPECT_EQ(first.Acquire(), Outcome::Acquired);

        SingleInstance second(folder);
        EXPECT_EQ(second.Acquire(), Outcome::HeldElsewhere);
        // Another spelling of the same folder is the same folder.
        SingleInstance third(folder + QStringLiteral("/../tbDuzuzaririr/"));
        EXPECT_EQ(third.Acquire(), Outcome::HeldElsewhere);
        // Another folder is free.
        SingleInstance other(folder + QStringLiteral("-other"));
        EXPECT_EQ(other.Acquire(), Outcome::Acquired);
    }
    // Once the holder is gone the next start takes the folder.
    SingleInstance next(folder);
    EXPECT_EQ(next.Acquire(), Outcome::Acquired);
}

TEST(SingleInstanceTest, ALockLeftByAProcessThatDiedNeverBlocksAStart)
{
    const QString folder = TestEnvironment::NewFolder();
    SingleInstance probe(folder);
    LockHolderProcess holder(probe.LockFilePath());
    ASSERT_TRUE(holder.Started());
    // While the other process lives, its lock counts.
    EXPECT_EQ(probe.Acquire(), Outcome::HeldElsewhere);

    holder.Kill();
    // The lock file is still there, but nobody holds it any more.
    ASSERT_TRUE(QFileInfo::exists(probe.LockFilePath()));
    SingleInstance after(folder);
    EXPECT_EQ(after.Acquire(), Outcome::Acquired);
}

TEST(SingleInstanceTest, ALaterStartAsksTheHolderToComeForward)
{
    const QString folder = TestEnvironment::NewFolder();
    SingleInstance holder(folder);
    ASSERT_EQ(holder.Acquire(), Outcome::Acquired);
    // A socket file left by a crashed holder is in the way of nothing.
    QFile stale(holder.ServerPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    int requests = 0;
    ASSERT_TRUE(holder.Listen([&] { ++requests; }));

    SingleInstance later(folder);
    ASSERT_EQ(later.Acquire(), Outcome::HeldElsewhere);
    EXPECT_TRUE(later.AskHolderToComeForward());
    EXPECT_TRUE(ProcessEventsUntil([&] { return requests == 1; }));
    EXPECT_TRUE(later.AskHolderToComeForward());
    EXPECT_TRUE(ProcessEventsUntil([&] { return requests == 2; }));
}

TEST(SingleInstanceTest, NobodyToAskAndNoFolderAreReportedAsSuch)
{
    const QString folder = TestEnvironment::NewFolder();
    SingleInstance nobodyListening(folder);
    EXPECT_FALSE(nobodyListening.AskHolderToComeForward(500));
    // Without the lock there is nothing to listen for.
    EXPECT_FALSE(nobodyListening.Listen([] {}));

    // A file where the folder should be: no lock can be taken, and nothing says
    // another copy runs.
    QFile blocker(folder + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance blocked(folder + QStringLiteral("/file/data"));
    EXPECT_EQ(blocked.Acquire(), Outcome::Unavailable);
}

}  // namespace
