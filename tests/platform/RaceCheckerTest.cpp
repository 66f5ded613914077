#include "platform/PoolTask.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>
#include <vector>

// The race checker as the suite runs it (its rules and its filter of reports
// lying inside Qt) still sees races of the project's own code, whichever way
// the other thread was started or reached the shared value. Each case races
// on purpose in a child process: one thread writes, then says so through a
// relaxed flag (or hands the block over through a relaxed pointer), which
// orders nothing, and the other thread's access comes after it, so the race
// is there however the threads are scheduled.

namespace {

// Each alone in its cache lines.
alignas(64) int g_value = 0;
alignas(64) char g_buffer[256];
alignas(64) char g_source[256];
alignas(64) volatile size_t g_size = sizeof g_buffer;
alignas(64) QString g_text;
alignas(64) std::atomic<bool> g_done{false};
alignas(64) std::atomic<QImage *> g_picture{nullptr};
alignas(64) std::atomic<bool> g_go{false};
alignas(QImage) unsigned char g_pictureStorage[sizeof(QImage)];

void SayDone()
{
    g_done.store(true, std::memory_order_relaxed);
}

void AwaitDone()
{
    while (!g_done.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// More distinct accesses than the checker keeps of a thread's history (about
// four million at the runner's history_size=7), so what the thread did before
// comes out without its stack, as in a test that goes on through whole
// pictures after handing work to another thread.
[[gnu::noinline]] void OutliveTheHistory()
{
    std::vector<quint64> cells(1 << 20);
    std::mutex lock;
    for (int pass = 0; pass < 12; ++pass) {
        for (quint64 &cell : cells)
            cell = quint64(pass);
        // A new epoch of the thread: the same cells are recorded again.
        lock.lock();
        lock.unlock();
    }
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

// The project's object, made here as the child of one the other thread
// deletes: Qt's destructor frees it there, long after its making went out of
// the checker's history. The freeing is Qt's code and the earlier access has
// no stack, but the block is the project's.
[[gnu::noinline]] void RaceOnAnObjectWhoseMakingIsForgotten()
{
    auto *parent = new QObject;
    std::thread other([parent] {
        while (!g_go.load(std::memory_order_relaxed))
            std::this_thread::yield();
        delete parent;
        SayDone();
    });
    new QObject(parent);
    OutliveTheHistory();
    g_go.store(true, std::memory_order_relaxed);
    AwaitDone();
    other.join();
    g_go.store(false, std::memory_order_relaxed);
}

// Pixels Qt allocated, written here, freed by Qt's code on the other thread.
[[gnu::noinline]] void RaceOnPixelsQtMadeAndFreesElsewhere()
{
    std::thread other([] {
        QImage *picture = nullptr;
        while (!(picture = g_picture.load(std::memory_order_relaxed)))
            std::this_thread::yield();
        std::destroy_at(picture);
        SayDone();
    });
    QImage *picture = new (g_pictureStorage) QImage(64, 64, QImage::Format_RGB32);
    // The checker records a write made in the same stretch as the making (no
    // lock taken or let go of between them) as the making itself, which is
    // Qt's; anything ordering in between sets the project's write apart.
    std::mutex lock;
    lock.lock();
    lock.unlock();
    *reinterpret_cast<quint64 *>(picture->bits()) = 0;
    g_picture.store(picture, std::memory_order_relaxed);
    AwaitDone();
    other.join();
    g_picture.store(nullptr, std::memory_order_relaxed);
}

#if defined(__SANITIZE_THREAD__)
// The standard error of this test run again in a child process with
// TB_RACE_CASE set to name.
QString ChildReport(const char *name)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TB_RACE_CASE"), QLatin1String(name));
    child.setProcessEnvironment(environment);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.')
                 + QString::fromUtf8(test->name())});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    return QString::fromLocal8Bit(child.readAllStandardError());
}
#endif

struct RaceCase {
    const char *name;
    void (*run)();
    // The earlier access is out of the checker's history.
    bool stackLost = false;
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
    const QString output = ChildReport(c.name);
    // One report that names the case (and is the one without the stack).
    bool found = false;
    for (const QString &report : output.split(QStringLiteral("WARNING: ThreadSanitizer: "))) {
        if (report.startsWith(QStringLiteral("data race")) && report.contains(QLatin1String(c.name))
            && (!c.stackLost || report.contains(QStringLiteral("[failed to restore the stack]"))))
            found = true;
    }
    EXPECT_TRUE(found) << output.toStdString();
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, RaceCheckerTest,
                         ::testing::Values(RaceCase{"RaceInAThreadOfItsOwn", RaceInAThreadOfItsOwn},
                                           RaceCase{"RaceInAThreadMadeByCreate", RaceInAThreadMadeByCreate},
                                           RaceCase{"RaceInACallOnce", RaceInACallOnce},
                                           RaceCase{"RaceInAMemoryCopy", RaceInAMemoryCopy},
                                           RaceCase{"RaceInAPoolTask", RaceInAPoolTask},
                                           RaceCase{"RaceInAQueuedCall", RaceInAQueuedCall},
                                           RaceCase{"RaceInAStringGrownByQt", RaceInAStringGrownByQt},
                                           RaceCase{"RaceOnAnObjectWhoseMakingIsForgotten",
                                                    RaceOnAnObjectWhoseMakingIsForgotten, true},
                                           RaceCase{"RaceOnPixelsQtMadeAndFreesElsewhere",
                                                    RaceOnPixelsQtMadeAndFreesElsewhere}),
                         [](const ::testing::TestParamInfo<RaceCase> &info) { return std::string(info.param.name); });

// Qt's pool hands a queued task from the thread that made it to its own
// thread under its own lock, which the checker cannot see, and frees it there
// once it ran; by then the making is out of the thread's history. That is Qt's
// hand-over, not a race of the project: nothing is reported.
TEST(RaceChecker, QtsPoolHandingOverATaskMadeLongBeforeIsNotReported)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the ThreadSanitizer build checks races";
#else
    if (qEnvironmentVariable("TB_RACE_CASE") == QLatin1String("PoolHandOver")) {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        // The first task holds the pool's only thread, made here, until the
        // second one, made next, is queued and out of this thread's history:
        // the thread takes it off the queue itself, so nothing of this
        // thread's is ordered before its freeing.
        pool.start([] {
            while (!g_go.load(std::memory_order_relaxed))
                std::this_thread::yield();
        });
        pool.start([] {});
        OutliveTheHistory();
        g_go.store(true, std::memory_order_relaxed);
        pool.waitForDone();
        return;
    }
    const QString output = ChildReport("PoolHandOver");
    EXPECT_FALSE(output.contains(QStringLiteral("WARNING: ThreadSanitizer"))) << output.toStdString();
#endif
}

}  // namespace
