#pragma once

#include "platform/HTTPClient.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Runs one HTTPClient request at a time on a thread of its own, so the
// event loop keeps running while it waits on the network, and reports its
// progress and its end on the main thread, where the object must live:
// whatever a caller does with the result, modal boxes included, never runs
// inside a transfer.
//
// Configure Client() before a Start and read it after Finished; in between
// the client belongs to the worker thread. Destroying the object cancels a
// request under way and waits for its thread (libcurl notices the cancel
// within about a second); Finished is not emitted then.
class HTTPRequestWorker : public QObject {
    Q_OBJECT

public:
    // Runs on the worker thread once the transfer has ended, before Finished
    // is signalled: heavy work on the result (a digest of a large body)
    // stays off the main thread too.
    using AfterTransfer = std::function<void(HTTPClient &client)>;

    explicit HTTPRequestWorker(QObject *parent = nullptr);
    ~HTTPRequestWorker() override;
    HTTPRequestWorker(const HTTPRequestWorker &) = delete;
    HTTPRequestWorker &operator=(const HTTPRequestWorker &) = delete;

    HTTPClient &Client() { return m_client; }
    const HTTPClient &Client() const { return m_client; }

    void SetAfterTransfer(AfterTransfer work) { m_afterTransfer = std::move(work); }

    // False, starting nothing, while a request is still under way.
    bool StartGet(const QString &url, int timeoutSeconds);
    bool StartPost(const QString &url, int timeoutSeconds);

    // Thread-safe. The request under way ends soon with result 42 and
    // Finished is still emitted once.
    void Cancel() { m_client.Cancel(); }
    // From Start until Finished has been emitted.
    bool Running() const { return m_running; }

signals:
    // Bytes received so far and the number announced (0 while unknown).
    // Coalesced: a burst of progress reaches the owner as one signal with the
    // latest counts.
    void Progress(qint64 received, qint64 expected);
    void Finished();

private:
    bool Start(const QString &url, bool post, int timeoutSeconds);
    void OnProgress(qint64 received, qint64 expected);
    void Deliver(void (HTTPRequestWorker::*step)());
    void DeliverProgress();
    void DeliverFinished();
    void Join();

    HTTPClient m_client;
    AfterTransfer m_afterTransfer;
    // Read and cleared on the owner's thread only; the transfer's thread
    // just hands copies of the pointer on.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::thread m_thread;
    bool m_running = false;
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_expected{0};
    std::atomic<bool> m_progressPosted{false};
    qint64 m_lastPosted = -1;  // worker thread only
};
