#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> g_quitting{false};
// Waiting workers sleep on this pair; quitting wakes them all.
std::mutex g_mutex;
std::condition_variable g_changed;

enum class Status { Pending, Running, Done, Abandoned };

struct Request {
    std::function<void()> work;
    Status status = Status::Pending;
    std::exception_ptr error;
};

void watchQuit(QCoreApplication *app)
{
    static std::once_flag once;
    std::call_once(once, [app] {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { MainThread::SetQuitting(true); },
                         Qt::DirectConnection);
    });
}

}  // namespace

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

bool MainThread::Run(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    watchQuit(app);
    if (g_quitting)
        return false;

    auto request = std::make_shared<Request>();
    request->work = work;
    QMetaObject::invokeMethod(
        app,
        [request] {
            {
                std::lock_guard lock(g_mutex);
                if (request->status == Status::Abandoned)
                    return;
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
        },
        Qt::QueuedConnection);

    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [&] {
        return request->status == Status::Done || (request->status == Status::Pending && g_quitting);
    });
    if (request->status != Status::Done) {
        request->status = Status::Abandoned;
        return false;
    }
    lock.unlock();
    if (request->error)
        std::rethrow_exception(request->error);
    return true;
}
