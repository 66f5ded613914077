/*
 * Sends a notice to one of three outlets, tried in this order: the installed handler, a queued
 * message box, a log line.
 */
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"

#include "platform/MainThread.h"
#include "platform/SystemLog.h"
#include "reports/model/modGlobals.h"

#include <QCoreApplication>
#include <QTimer>
#include <mutex>

namespace DID_UdadezodEro {

namespace {
std::mutex handlerMutex;
ReportDataNotifier::Handler &handlerSlot()
{
    static ReportDataNotifier::Handler handler;
    return handler;
}
}  // namespace

void ReportDataNotifier::SetHandler(Handler handler)
{
    std::lock_guard lock(handlerMutex);
    handlerSlot() = std::move(handler);
}

void ReportDataNotifier::Notify(const QString &message, const QString &explanation, const QString &logLine)
{
    // The handler is copied under the lock and called after its release, so it may itself call
    // SetHandler or Notify without deadlocking on the mutex.
    Handler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = handlerSlot();
    }
    if (handler) {
        handler(message, explanation, logLine);
        return;
    }
    if (QCoreApplication::instance() && MainThread::IsMainThread()) {
        // The texts are captured by value because the caller's references may be gone when the
        // event loop runs this.
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [message, explanation] { modGlobals::MessageBox(message, explanation); });
        return;
    }
    SystemLog::Write(logLine);
}

}  // namespace DID_UdadezodEro
