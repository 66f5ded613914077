/*
 * Hands messages from the main thread to one worker thread and posts each outcome back. Send
 * queues a message and starts the thread at the first one; Work takes one message at a time, sends
 * it without holding the lock and posts the result, which emits Sent while the owner still lives.
 * What the threads share sits in Core, whose lock covers queue, busy and stopping, and whose
 * shared ownership lets a posted outcome outlive the sender.
 */
#include "reports/designer/preview/EmailSender.h"

#include "platform/MainThread.h"
#include "platform/UnhandledException.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct EmailSender::Core {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<SMTPSettings, EmailMessage>> queue;
    int busy = 0;
    bool stopping = false;
    SMTPClient client;
    // Read and cleared on the main thread only.
    EmailSender *owner = nullptr;
};

EmailSender::EmailSender(QObject *parent)
    : QObject(parent)
    , m_core(std::make_shared<Core>())
{
    m_core->owner = this;
}

EmailSender::~EmailSender()
{
    {
        std::lock_guard guard(m_core->lock);
        m_core->owner = nullptr;
        // Set before the cancel and the wake-up, so the worker, whether sending or waiting, next
        // sees stopping and takes no further message; only then can the join return.
        m_core->stopping = true;
        m_core->queue.clear();
    }
    m_core->client.Cancel();
    m_core->changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void EmailSender::Send(const SMTPSettings &settings, const EmailMessage &message)
{
    {
        std::lock_guard guard(m_core->lock);
        m_core->queue.emplace_back(settings, message);
    }
    m_core->changed.notify_all();
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Work(); });
}

void EmailSender::Cancel()
{
    std::lock_guard guard(m_core->lock);
    m_core->queue.clear();
    // Under the lock: the worker clears the flag under it as it takes the
    // next message, so a cancel is never lost between two messages.
    if (m_core->busy > 0)
        m_core->client.Cancel();
}

int EmailSender::Pending() const
{
    std::lock_guard guard(m_core->lock);
    return int(m_core->queue.size()) + m_core->busy;
}

void EmailSender::Work()
{
    const std::shared_ptr<Core> core = m_core;
    for (;;) {
        std::pair<SMTPSettings, EmailMessage> next;
        {
            std::unique_lock guard(core->lock);
            core->changed.wait(guard, [&] { return core->stopping || !core->queue.empty(); });
            if (core->stopping)
                return;
            next = std::move(core->queue.front());
            core->queue.pop_front();
            ++core->busy;
            core->client.ResetCancel();
        }
        SMTPClient::Result result;
        UnhandledException::Guard([&] { result = core->client.Send(next.first, next.second); });
        // The password leaves memory with the request.
        next.first.Password.fill(QChar(0));
        // busy falls here, not when sending ends, so Pending counts a message until just before
        // its outcome is signalled. The captured core stays valid when the sender is gone; owner
        // is null by then.
        MainThread::Post([core, result] {
            {
                std::lock_guard guard(core->lock);
                --core->busy;
            }
            if (core->owner)
                emit core->owner->Sent(result);
        });
    }
}
