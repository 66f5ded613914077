#include "capture/EngineCaptureHost.h"

#include "core/services/AnalyticsService.h"
#include "core/engine/Engine.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/windows/tbLog.h"
#include "platform/Date.h"
#include "platform/RuntimeException.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

std::function<void()> &BrowserRefresh()
{
    static std::function<void()> refresh;
    return refresh;
}

EngineCaptureHost::NewCapturesHandler &BrowserNewCaptures()
{
    static EngineCaptureHost::NewCapturesHandler handler;
    return handler;
}

}  // namespace

EngineCaptureHost::EngineCaptureHost() = default;

EngineCaptureHost::~EngineCaptureHost()
{
    // A widget must not outlive the application object, nor be deleted after it.
    if (m_alert && QCoreApplication::instance())
        delete m_alert.data();
}

void EngineCaptureHost::SetBrowserRefresh(std::function<void()> refresh)
{
    BrowserRefresh() = std::move(refresh);
}

void EngineCaptureHost::SetBrowserNewCaptures(NewCapturesHandler handler)
{
    BrowserNewCaptures() = std::move(handler);
}

::Engine &EngineCaptureHost::Engine()
{
    if (!App().Engine)
        throw NilObjectException(QStringLiteral("The engine does not exist"));
    return *App().Engine;
}

void EngineCaptureHost::Log(const QString &message)
{
    Engine().Log(QStringLiteral("APP"), message, false);
}

qint64 EngineCaptureHost::GetInterval()
{
    return Engine().GetInterval();
}

qint64 EngineCaptureHost::GetQuality()
{
    return Engine().GetQuality();
}

qint64 EngineCaptureHost::GetCleanupDays()
{
    return Engine().GetCleanupDays();
}

Date EngineCaptureHost::GetLastScreenshotAt()
{
    return Engine().GetLastScreenshotAt();
}

void EngineCaptureHost::SetLastScreenshotAt(const Date &time)
{
    // The time can go to the settings file, and a write the disk refuses
    // waits on a message box until the user closes it. Inside the tick that
    // box would hold back every capture after it, since a timer does not
    // fire again while its own tick runs: the time is kept once the tick
    // is over.
    if (!QCoreApplication::instance()) {
        Engine().SetLastScreenshotAt(time);
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [time] {
        UnhandledExceptionRouter::Guard([&] {
            if (App().Engine)
                App().Engine->SetLastScreenshotAt(time);
        });
    });
}

qint64 EngineCaptureHost::ScreenshotCount()
{
    return Engine().ScreenshotCount.load();
}

void EngineCaptureHost::SetScreenshotCount(qint64 count)
{
    Engine().ScreenshotCount.store(count);
}

QString EngineCaptureHost::DataFolder()
{
    return Engine().DataFolder();
}

void EngineCaptureHost::AddEvent(const QString &action, const QString &category, const QString &value,
                                 const QString &label)
{
    if (!Engine().GA)
        throw NilObjectException(QStringLiteral("The analytics sender does not exist"));
    Engine().GA->AddEvent(action, category, value, label);
}

bool EngineCaptureHost::WindowIsOpen(const QString &name)
{
    return Engine().WindowIsOpen(name);
}

void EngineCaptureHost::RefreshBrowserDateLists()
{
    if (BrowserRefresh())
        BrowserRefresh()();
}

void EngineCaptureHost::ShowNewCaptures(const QString &dayFolder, const QStringList &fileNames)
{
    if (BrowserNewCaptures())
        BrowserNewCaptures()(dayFolder, fileNames);
    else
        RefreshBrowserDateLists();
}

void EngineCaptureHost::ShowLogAndAlert(const QString &text)
{
    tbLog::Instance().ShowAndScrollToBottom();
    // Not modal: a modal box would run a nested event loop in which the next
    // capture tick fires while this one is still unwinding.
    if (m_alert) {
        m_alert->setText(text);
    } else {
        m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("tbDuzuzaririr"), text, QMessageBox::Ok);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->setModal(false);
    }
    m_alert->show();
    m_alert->raise();
}

void EngineCaptureHost::UnhandledException(std::exception_ptr error)
{
    UnhandledExceptionRouter::Guard([&] { std::rethrow_exception(error); });
}
