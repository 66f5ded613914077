#include "platform/HTTPRequestWorker.h"

#include "platform/CrashHandler.h"
#include "platform/MainThread.h"

HTTPRequestWorker::HTTPRequestWorker(QObject *parent) : QObject(parent) {}

HTTPRequestWorker::~HTTPRequestWorker()
{
    *m_alive = false;
    m_client.Cancel();
    Join();
    // Deliveries still queued for this object are dropped with it.
}

bool HTTPRequestWorker::StartGet(const QString &url, int timeoutSeconds)
{
    return Start(url, false, timeoutSeconds);
}

bool HTTPRequestWorker::StartPost(const QString &url, int timeoutSeconds)
{
    return Start(url, true, timeoutSeconds);
}

bool HTTPRequestWorker::Start(const QString &url, bool post, int timeoutSeconds)
{
    if (m_running)
        return false;
    Join();  // a thread that has delivered its end may still be returning
    m_running = true;
    m_client.ResetCancel();
    m_received = 0;
    m_expected = 0;
    m_progressPosted = false;
    m_lastPosted = -1;
    m_client.SetProgressHandler([this](qint64 received, qint64 expected) { OnProgress(received, expected); });
    m_thread = std::thread([this, url, post, timeoutSeconds] {
        const CrashHandler::ThreadStack crashStack;
        if (post)
            m_client.Post(url, timeoutSeconds);
        else
            m_client.Get(url, timeoutSeconds);
        if (m_afterTransfer)
            m_afterTransfer(m_client);
        Deliver(&HTTPRequestWorker::DeliverFinished);
    });
    return true;
}

void HTTPRequestWorker::OnProgress(qint64 received, qint64 expected)
{
    // libcurl reports many times a second, mostly with unchanged counts; only
    // a change is passed on, and never more than one delivery waits at once.
    if (received == m_lastPosted && expected == m_expected.load())
        return;
    m_received = received;
    m_expected = expected;
    if (m_progressPosted.exchange(true))
        return;
    m_lastPosted = received;
    Deliver(&HTTPRequestWorker::DeliverProgress);
}

void HTTPRequestWorker::Deliver(void (HTTPRequestWorker::*step)())
{
    // Posted to the main thread rather than invoked on this object, so the
    // queued call is freed there and never on the transfer's thread; a
    // delivery that arrives after this object went finds it gone.
    MainThread::Post([this, alive = m_alive, step] {
        if (*alive)
            (this->*step)();
    });
}

void HTTPRequestWorker::DeliverProgress()
{
    m_progressPosted = false;
    emit Progress(m_received.load(), m_expected.load());
}

void HTTPRequestWorker::DeliverFinished()
{
    Join();
    m_running = false;
    emit Finished();
}

void HTTPRequestWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
