/*
 * Raises real signals in the test process and checks that they arrive as notices from the event
 * loop, in order and without loss. The handlers belong to the process, so one object at a time
 * owns them, and its destructor restores the dispositions it found.
 */
#include "platform/SessionEndSignals.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SessionEndSignals, EachSignalBecomesItsNoticeInTheEventLoop)
{
    SessionEndSignals notices;
    ASSERT_TRUE(notices.Installed());
    QStringList received;
    QObject::connect(
        &notices, &SessionEndSignals::Received, [&](const QString &notice) { received.append(notice); });
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    // Nothing happens inside the handler: the notice waits for the event loop.
    EXPECT_TRUE(received.isEmpty());
    ::raise(SIGTERM);
    // raise() returns only after the handler has run, so the two SIGTERMs can't merge into one
    // pending signal, and three notices are due.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, (QStringList { "SIGHUP", "SIGTERM", "SIGTERM" }));
}

TEST(SessionEndSignals, OneOwnerAtATimeAndThePreviousDispositionComesBack)
{
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTERM, SIG_DFL);
    {
        SessionEndSignals first;
        SessionEndSignals second;
        EXPECT_TRUE(first.Installed());
        EXPECT_FALSE(second.Installed());
        struct sigaction current { };
        ::sigaction(SIGTERM, nullptr, &current);
        EXPECT_NE(current.sa_handler, SIG_DFL);
    }
    struct sigaction term { };
    struct sigaction hup { };
    ::sigaction(SIGTERM, nullptr, &term);
    ::sigaction(SIGHUP, nullptr, &hup);
    EXPECT_EQ(term.sa_handler, SIG_DFL);
    // The two signals start out differently, so a restore that simply set both to the default
    // would fail here.
    EXPECT_EQ(hup.sa_handler, SIG_IGN);

    // Free again for the next owner.
    SessionEndSignals again;
    EXPECT_TRUE(again.Installed());
}

TEST(SessionEndSignals, NoticeNames)
{
    EXPECT_EQ(SessionEndSignals::NoticeName(SIGTERM), QStringLiteral("SIGTERM"));
    EXPECT_EQ(SessionEndSignals::NoticeName(SIGHUP), QStringLiteral("SIGHUP"));
    // A signal without a notice gives an empty string.
    EXPECT_EQ(SessionEndSignals::NoticeName(SIGINT), QString());
    EXPECT_EQ(SessionEndSignals::NoticeName(0), QString());
}

} // namespace
