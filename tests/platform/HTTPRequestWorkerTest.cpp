/*
 * Runs HTTPRequestWorker against a local HTTPClientTestServer and checks which thread runs what
 * and when the end is reported. The fixture counts Finished signals and notes the thread they
 * arrive on. A test sets a route, starts a request, then calls WaitForFinished, which turns the
 * event loop so that queued signals can be delivered. Results are read from the worker's client
 * only after that. A second request in one test needs m_finished set back to 0 first, or the wait
 * returns at once.
 */
#include "platform/HTTPRequestWorker.h"
#include "platform/HTTPClientTestServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

class HTTPRequestWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start()) << m_server.Error().toStdString();
        m_worker.Client().SetCAFile(m_server.CAFile());
        // Connected without a context object, the lambda runs on whichever thread emits Finished,
        // so m_finishedOnMain records the emitting thread itself.
        QObject::connect(&m_worker, &HTTPRequestWorker::Finished, [this] {
            ++m_finished;
            m_finishedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }

    // Runs the event loop until the worker reports its end (a bound keeps a
    // broken worker from hanging the suite; nothing here waits on time).
    bool WaitForFinished()
    {
        // An end already counted will not be signalled again, so entering the loop here would sit
        // until the 60 second bound.
        if (m_finished > 0)
            return true;
        QEventLoop loop;
        // SetUp connected its counter earlier, and slots run in connection order, so m_finished is
        // already raised when the loop quits. The connection goes away with the local loop.
        QObject::connect(&m_worker, &HTTPRequestWorker::Finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return m_finished > 0;
    }

    QString URL(const char *path) const { return m_server.BaseURL() + QString::fromUtf8(path); }

    HTTPClientTestServer m_server;
    // Declared after m_server and so destroyed before it: a request still running ends while the
    // server exists.
    HTTPRequestWorker m_worker;
    int m_finished = 0;
    bool m_finishedOnMain = false;
};

TEST_F(HTTPRequestWorkerTest, RunsTheRequestAwayAndEndsOnTheOwningThread)
{
    m_server.Route(QStringLiteral("/feed"), 200, QStringLiteral("<rss/>"));
    Qt::HANDLE workerThread = nullptr;
    // This hook runs on the request's thread and writes a local of the test, which is why
    // workerThread is read only after WaitForFinished.
    m_worker.SetAfterTransfer([&](HTTPClient &client) {
        workerThread = QThread::currentThreadId();
        EXPECT_EQ(client.Status(), 200);  // the result is there before Finished
    });
    ASSERT_TRUE(m_worker.StartGet(URL("/feed"), 10));
    EXPECT_TRUE(m_worker.Running());
    EXPECT_FALSE(m_worker.StartGet(URL("/feed"), 10));  // one at a time
    // No event has been processed since StartGet, so the count must be 0 even if the transfer is
    // already over.
    EXPECT_EQ(m_finished, 0);  // never delivered inside Start
    ASSERT_TRUE(WaitForFinished());
    EXPECT_EQ(m_finished, 1);
    EXPECT_TRUE(m_finishedOnMain);
    EXPECT_FALSE(m_worker.Running());
    EXPECT_NE(workerThread, nullptr);
    EXPECT_NE(workerThread, QThread::currentThreadId());
    EXPECT_EQ(m_worker.Client().Status(), 200);
    EXPECT_EQ(m_worker.Client().Body(), QByteArray("<rss/>"));
    EXPECT_EQ(m_server.Requests().size(), 1);

    // The worker can be used again, for a POST as well.
    m_server.Route(QStringLiteral("/report"), 201, QStringLiteral("filed"));
    // The old hook expects status 200 and would fail on the 201 that comes next.
    m_worker.SetAfterTransfer({});
    m_worker.Client().SetRequestContent("a=1", QStringLiteral("application/x-www-form-urlencoded"));
    ASSERT_TRUE(m_worker.StartPost(URL("/report"), 10));
    // Resetting after StartPost loses nothing, because Finished needs the event loop, which has
    // not run since.
    m_finished = 0;
    ASSERT_TRUE(WaitForFinished());
    EXPECT_EQ(m_worker.Client().Status(), 201);
    EXPECT_EQ(m_server.Requests().last().value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(m_server.Requests().last().value(QStringLiteral("body")).toString(), QStringLiteral("a=1"));
}

TEST_F(HTTPRequestWorkerTest, ProgressArrivesOnTheOwningThreadInOrderBeforeTheEnd)
{
    // 2,097,152 characters of one byte each, so the text length is also the body size in bytes.
    const int size = 2 * 1024 * 1024;
    m_server.Route(QStringLiteral("/installer"), 200, QString(size, QLatin1Char('z')));
    QList<qint64> received;
    qint64 expected = -1;
    bool allOnMain = true;
    bool afterEnd = false;
    QObject::connect(&m_worker, &HTTPRequestWorker::Progress, [&](qint64 now, qint64 total) {
        allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        // The fixture's counter tells whether the end came first: a Progress seen with m_finished
        // at 1 is late.
        afterEnd = afterEnd || m_finished > 0;
        received.append(now);
        expected = total;
    });
    ASSERT_TRUE(m_worker.StartGet(URL("/installer"), 30));
    ASSERT_TRUE(WaitForFinished());
    // Gives a Progress still queued behind Finished the chance to arrive and set afterEnd.
    QCoreApplication::processEvents();
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(allOnMain);
    EXPECT_FALSE(afterEnd);
    // Equal neighbours pass too; the count must just not fall.
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_LE(received.last(), size);
    EXPECT_EQ(expected, size);
    EXPECT_EQ(m_worker.Client().Body().size(), size);
}

TEST_F(HTTPRequestWorkerTest, CancelEndsAHangingRequestWithResult42)
{
    m_server.Route(QStringLiteral("/hang"), 200, QString(), {}, true);
    ASSERT_TRUE(m_worker.StartGet(URL("/hang"), 120));
    // The main thread is busy in the event loop, so the cancel comes from a second thread, and not
    // before WaitForHang has returned.
    std::thread canceller([this] {
        m_server.WaitForHang();
        m_worker.Cancel();
    });
    const bool finished = WaitForFinished();
    // Joined before the assertion, since ASSERT_TRUE returns on failure and destroying a joinable
    // std::thread ends the program.
    canceller.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_worker.Client().ErrorCode(), 42);
    EXPECT_TRUE(m_worker.Client().WasCancelled());

    // A cancel belongs to the request it stopped: the next one runs.
    m_server.Route(QStringLiteral("/ok"), 200, QStringLiteral("x"));
    ASSERT_TRUE(m_worker.StartGet(URL("/ok"), 10));
    m_finished = 0;
    ASSERT_TRUE(WaitForFinished());
    EXPECT_EQ(m_worker.Client().ErrorCode(), 0);
    EXPECT_EQ(m_worker.Client().Body(), QByteArray("x"));
}

TEST_F(HTTPRequestWorkerTest, DestroyingTheWorkerStopsItsRequestAndDeliversNothing)
{
    m_server.Route(QStringLiteral("/hang"), 200, QString(), {}, true);
    int delivered = 0;
    auto worker = std::make_unique<HTTPRequestWorker>();
    worker->Client().SetCAFile(m_server.CAFile());
    QObject::connect(worker.get(), &HTTPRequestWorker::Finished, [&] { ++delivered; });
    bool afterRan = false;
    // Turns true only if the hook ran and the client already counted as cancelled, so one flag
    // proves both.
    worker->SetAfterTransfer([&](HTTPClient &client) { afterRan = client.WasCancelled(); });
    ASSERT_TRUE(worker->StartGet(URL("/hang"), 120));
    m_server.WaitForHang();
    worker.reset();  // cancels and waits for the thread
    EXPECT_TRUE(afterRan);
    // Anything the destroyed worker had left in the queue would be delivered by these two calls
    // and counted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
