#include "platform/PoolTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>

// The race checker as the suite runs it (its rules and its filter of reports
// lying inside Qt) still sees races of the project's own code, whichever way
// the other thread was started or reached the shared value. Each case races
// on purpose in a child process: one thread writes, then says so through a
// relaxed flag, which orders nothing, and the main thread's access in the
// case's own function comes after it, so the race is there however the
// threads are scheduled.

namespace {

// Each alone in its cache lines.
alignas(64) int g_value = 0;
alignas(64) char g_buffer[256];
alignas(64) char g_source[256];
alignas(64) volatile size_t g_size = sizeof g_buffer;
alignas(64) QString g_text;
alignas(64) std::atomic<bool> g_done{false};

void SayDone()
{
    g_done.store(true, std::memory_order_relaxed);
}

void AwaitDone()
{
    while (!g_done.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

class Writer : public QThread {
protected:
    void run() override
    {
        g_value = 1;
        SayDone();
    }
};

[[gnu::noinline]] void RaceInAThreadOfItsOwn()
{
    Writer writer;
    writer.start();
    AwaitDone();
    g_value = 2;
    writer.wait();
}

[[gnu::noinline]] void RaceInAThreadMadeByCreate()
{
    QThread *thread = QThread::create([] {
        g_value = 1;
        SayDone();
    });
    thread->start();
    AwaitDone();
    g_value = 2;
    thread->wait();
    delete thread;
}

[[gnu::noinline]] void RaceInACallOnce()
{
    static std::once_flag once;
    std::thread other([] {
        std::call_once(once, [] { g_value = 1; });
        SayDone();
    });
    AwaitDone();
    g_value = 2;
    other.join();
}

[[gnu::noinline]] void RaceInAMemoryCopy()
{
    std::thread other([] {
        std::memcpy(g_buffer, g_source, g_size);
        SayDone();
    });
    AwaitDone();
    std::memcpy(g_buffer, g_source, g_size);
    other.join();
}

[[gnu::noinline]] void RaceInAPoolTask()
{
    PoolTask::Start([] {
        g_value = 1;
        SayDone();
    });
    AwaitDone();
    g_value = 2;
}

[[gnu::noinline]] void RaceInAQueuedCall()
{
    QThread thread;
    QObject receiver;
    receiver.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &receiver,
        [] {
            g_value = 1;
            SayDone();
        },
        Qt::QueuedConnection);
    AwaitDone();
    g_value = 2;
    thread.quit();
    thread.wait();
}

// Qt's own code grows the string on the other thread: only its copying and
// allocating are seen there, against the project's read here.
[[gnu::noinline]] void RaceInAStringGrownByQt()
{
    g_text = QString(100, QLatin1Char('a'));
    std::thread other([] {
        g_text.append(QString(4000, QLatin1Char('b')));
        SayDone();
    });
    AwaitDone();
    const QChar read = g_text.constData()[50];
    EXPECT_EQ(read, QLatin1Char('a'));
    other.join();
}

struct RaceCase {
    const char *name;
    void (*run)();
};

void PrintTo(const RaceCase &c, std::ostream *out)
{
    *out << c.name;
}

class RaceCheckerTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(RaceCheckerTest, ARaceOfTheProjectIsReported)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the ThreadSanitizer build checks races";
#else
    const RaceCase &c = GetParam();
    if (qEnvironmentVariable("TB_RACE_CASE") == QLatin1String(c.name)) {
        // A few rounds: the checker was seen to miss one such race now and
        // then; one report is enough.
        for (int round = 0; round < 3; ++round) {
            g_done.store(false, std::memory_order_relaxed);
            c.run();
        }
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TB_RACE_CASE"), QLatin1String(c.name));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromUtf8(
                     ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                     + QLatin1Char('.')
                     + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QString report = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String(c.name))) << report.toStdString();
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, RaceCheckerTest,
                         ::testing::Values(RaceCase{"RaceInAThreadOfItsOwn", RaceInAThreadOfItsOwn},
                                           RaceCase{"RaceInAThreadMadeByCreate", RaceInAThreadMadeByCreate},
                                           RaceCase{"RaceInACallOnce", RaceInACallOnce},
                                           RaceCase{"RaceInAMemoryCopy", RaceInAMemoryCopy},
                                           RaceCase{"RaceInAPoolTask", RaceInAPoolTask},
                                           RaceCase{"RaceInAQueuedCall", RaceInAQueuedCall},
                                           RaceCase{"RaceInAStringGrownByQt", RaceInAStringGrownByQt}),
                         [](const ::testing::TestParamInfo<RaceCase> &info) { return std::string(info.param.name); });

}  // namespace
