#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace {

// Qt hands a posted event over under its own lock, which ThreadSanitizer
// cannot see (Qt is not built with it): the hand-over is announced to it.
void announcePosted(void *event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#else
    (void)event;
#endif
}

void announceReceived(void *event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#else
    (void)event;
#endif
}

class WorkEvent : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(Kind()), m_work(std::move(work)) {}
    static QEvent::Type Kind()
    {
        static const QEvent::Type kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }
    void Run() { m_work(); }

private:
    std::function<void()> m_work;
};

// Lives on the main thread (a child of the application object) and runs the
// posted work there; Qt deletes each event on that thread after delivery.
class WorkReceiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent *event) override
    {
        // The hand-over is taken before the event is read at all: its type
        // was written on the posting thread.
        announceReceived(event);
        if (event->type() != WorkEvent::Kind())
            return QObject::event(event);
        static_cast<WorkEvent *>(event)->Run();
        return true;
    }
};

std::atomic<WorkReceiver *> g_receiver{nullptr};

std::atomic<bool> g_quitting{false};
// Waiting workers sleep on this pair; quitting wakes them all.
std::mutex g_mutex;
std::condition_variable g_changed;
// The cancel flag of the run the current thread works for (CancelScope).
thread_local const std::atomic<bool> *t_cancel = nullptr;

enum class Status { Pending, Running, Done, Abandoned };

struct Request {
    std::function<void()> work;
    Status status = Status::Pending;
    std::exception_ptr error;
    // Read only while the requester waits (status Pending or Running).
    const std::atomic<bool> *cancel = nullptr;
};

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load();
}

// Connected on the main thread when the application object is made, so a
// worker's first request after the quit is refused rather than left waiting
// for a loop that has ended.
void watchQuit()
{
    QCoreApplication *app = QCoreApplication::instance();
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { MainThread::SetQuitting(true); },
                     Qt::DirectConnection);
    auto *receiver = new WorkReceiver(app);
    g_receiver.store(receiver);
    QObject::connect(receiver, &QObject::destroyed, [receiver] {
        WorkReceiver *expected = receiver;
        g_receiver.compare_exchange_strong(expected, nullptr);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchQuit)

bool MainThread::IsMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainThread::SetQuitting(bool quitting)
{
    {
        std::lock_guard lock(g_mutex);
        g_quitting = quitting;
    }
    g_changed.notify_all();
}

bool MainThread::Quitting()
{
    return g_quitting.load();
}

MainThread::CancelScope::CancelScope(const std::atomic<bool> *cancel) : m_previous(t_cancel)
{
    t_cancel = cancel;
}

MainThread::CancelScope::~CancelScope()
{
    t_cancel = m_previous;
}

bool MainThread::Post(std::function<void()> work)
{
    WorkReceiver *receiver = g_receiver.load();
    if (!receiver || !QCoreApplication::instance())
        return false;
    auto *event = new WorkEvent(std::move(work));
    announcePosted(event);
    QCoreApplication::postEvent(receiver, event);
    return true;
}

void MainThread::WakeWaiting()
{
    {
        std::lock_guard lock(g_mutex);
    }
    g_changed.notify_all();
}

bool MainThread::Run(const std::function<void()> &work, const std::atomic<bool> *cancel)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    if (!cancel)
        cancel = t_cancel;
    if (g_quitting || cancelled(cancel))
        return false;

    auto request = std::make_shared<Request>();
    {
        // Filled under the lock the main thread takes before it reads it.
        std::lock_guard lock(g_mutex);
        request->work = work;
        request->cancel = cancel;
    }
    const bool posted = Post(
        [request] {
            {
                std::lock_guard lock(g_mutex);
                if (request->status == Status::Abandoned)
                    return;
                // The requester still waits, so its flag is alive. A main
                // thread that cancelled the run (or began to quit) and now
                // serves events while it waits for the worker must not start
                // what the worker no longer wants.
                if (g_quitting || cancelled(request->cancel)) {
                    request->status = Status::Abandoned;
                    g_changed.notify_all();
                    return;
                }
                request->status = Status::Running;
            }
            try {
                request->work();
            } catch (...) {
                request->error = std::current_exception();
            }
            {
                std::lock_guard lock(g_mutex);
                request->status = Status::Done;
            }
            g_changed.notify_all();
        });
    if (!posted)
        return false;

    std::unique_lock lock(g_mutex);
    for (;;) {
        if (request->status == Status::Done || request->status == Status::Abandoned)
            break;
        if (request->status == Status::Pending && (g_quitting || cancelled(cancel))) {
            request->status = Status::Abandoned;
            break;
        }
        // A cancel flag is set without telling us; look again now and then.
        g_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (request->status != Status::Done)
        return false;
    // Taken out under the lock: the exception is then released on this
    // thread, where it is caught and read, not by whichever thread drops the
    // request last (its count lives in the C++ runtime, out of the
    // sanitizer's sight).
    const std::exception_ptr error = std::exchange(request->error, nullptr);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
    return true;
}
