#include "platform/SingleInstance.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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
        // The data folder it made is the user's alone.
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                       | QFileDevice::ReadOther | QFileDevice::ExeOther),
                  QFileDevice::Permissions());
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

// What may happen to the data folder's own lock file while a copy runs, or
// before it starts: the holder is still found by a later start, and still
// listens for it.
TEST(SingleInstanceTest, TheHolderIsFoundWhateverBecameOfTheLockFileInTheFolder)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> beforeTheHolder;
        std::function<void(const QString &folder)> underTheHolder;
    };
    const auto nothing = [](const QString &) {};
    const std::vector<Case> cases = {
        // The next start would make a new lock file that nobody holds.
        { "data folder removed while the holder runs", nothing,
            [](const QString &folder) { ASSERT_TRUE(QDir(folder).removeRecursively()); } },
        // As on a file system that takes no locks: the folder's lock is
        // never taken by anyone.
        { "lock file that cannot be opened",
            [](const QString &folder) {
                ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + SingleInstance::LockFileName()));
            },
            nothing },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestEnvironment::NewFolder() + QStringLiteral("/data/tbDuzuzaririr");
        c.beforeTheHolder(folder);
        SingleInstance holder(folder);
        ASSERT_EQ(holder.Acquire(), Outcome::Acquired);
        int requests = 0;
        ASSERT_TRUE(holder.Listen([&] { ++requests; }));
        c.underTheHolder(folder);

        SingleInstance later(folder);
        EXPECT_EQ(later.Acquire(), Outcome::HeldElsewhere);
        EXPECT_TRUE(later.AskHolderToComeForward());
        EXPECT_TRUE(ProcessEventsUntil([&] { return requests == 1; }));
    }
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

namespace {

TEST(SingleInstanceTest, ALaterStartHandsItsFilesOverWithTheirWholePaths)
{
    const QString folder = TestEnvironment::NewFolder();
    SingleInstance holder(folder);
    ASSERT_EQ(holder.Acquire(), Outcome::Acquired);
    QList<QStringList> handed;
    int comeForward = 0;
    ASSERT_TRUE(holder.Listen([&] { ++comeForward; }, [&](const QStringList &paths) { handed << paths; }));
    // The socket carries the desktop file id.
    EXPECT_TRUE(QFileInfo(holder.ServerPath()).fileName().startsWith(QStringLiteral("org.example.tarrowby.Zizazoduvud-")))
        << holder.ServerPath().toStdString();

    SingleInstance later(folder);
    ASSERT_EQ(later.Acquire(), Outcome::HeldElsewhere);
    const QString odd = QStringLiteral("/tmp/a b\nc %1 \u00e9\u6f22.zadaru_report");
    const QString relative = QStringLiteral("sub/Relative.zadaru_report");
    EXPECT_TRUE(later.HandOverFiles({QStringLiteral("/reports/Hours.zadaru_report"), odd, relative}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return handed.size() == 1; }));
    EXPECT_EQ(handed.first(), (QStringList{QStringLiteral("/reports/Hours.zadaru_report"), odd,
                                           QDir::current().absoluteFilePath(relative)}));
    EXPECT_EQ(comeForward, 0);

    // A long list goes over whole, up to the bound.
    QStringList many;
    for (int i = 0; i < SingleInstance::kMaxHandedOverFiles + 10; ++i)
        many << QStringLiteral("/reports/%1/").arg(i) + QString(200, QLatin1Char('x'));
    EXPECT_TRUE(later.HandOverFiles(many));
    ASSERT_TRUE(ProcessEventsUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(handed.last(), many.mid(0, SingleInstance::kMaxHandedOverFiles));
}

TEST(SingleInstanceTest, WhatIsNoRequestOfOursOpensNothing)
{
    const QString folder = TestEnvironment::NewFolder();
    SingleInstance holder(folder);
    ASSERT_EQ(holder.Acquire(), Outcome::Acquired);
    QList<QStringList> handed;
    int comeForward = 0;
    ASSERT_TRUE(holder.Listen([&] { ++comeForward; }, [&](const QStringList &paths) { handed << paths; }));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a relative path", "open " + QByteArray("x.zadaru_report").toBase64() + "\nopened\n"},
        {"not Base64", "open %%%\nopened\n"},
        {"a NUL in the path", "open " + QByteArray("/a\0b", 4).toBase64() + "\nopened\n"},
        {"no end of the list", "open " + QByteArray("/a.zadaru_report").toBase64() + "\n"},
        {"an endless line", QByteArray(20000, 'o')},
    };
    for (const auto &c : cases) {
        QLocalSocket socket;
        socket.connectToServer(holder.ServerPath());
        ASSERT_TRUE(socket.waitForConnected(2000)) << c.name;
        socket.write(c.bytes);
        ASSERT_TRUE(socket.waitForBytesWritten(2000)) << c.name;
        socket.disconnectFromServer();
        // Then a request that counts, on a fresh connection: once it arrives,
        // the case before it has been read.
        SingleInstance later(folder);
        ASSERT_TRUE(later.AskHolderToComeForward()) << c.name;
        const int before = comeForward;
        ASSERT_TRUE(ProcessEventsUntil([&] { return comeForward == before + 1; })) << c.name;
        EXPECT_TRUE(handed.isEmpty()) << c.name;
    }
}

}  // namespace
