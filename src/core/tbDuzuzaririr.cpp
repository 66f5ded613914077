/*
 * Holds the application's single Engine and carries the process from Open to Quit. Quit asks
 * CancelClose first, and only when that returns false does it run Close and end the event loop.
 * SessionEnding sets the engine's SystemShuttingDown flag, which CancelClose reads to skip the
 * question. Errors caught by the platform are wrapped and passed to UnhandledException.
 */
#include "core/tbDuzuzaririr.h"

#include "core/AnalyticsService.h"
#include "core/BugReporterService.h"
#include "core/CoreDialogs.h"
#include "core/CoreServices.h"
#include "core/Engine.h"
#include "core/WorkspaceObserverService.h"
#include "core/modVisualBasic.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "platform/UnhandledException.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace {

// An exception as the platform's unhandled-exception path describes it, with the
// class name the bug reporter shows.
class EscapedException : public RuntimeException {
public:
    // Copies the message, number and class name out of the error, because ClassName must report
    // the original class and not this wrapper.
    EscapedException(const UnhandledError &error)
        : RuntimeException(error.message, error.errorNumber), m_className(error.className)
    {
    }
    QString ClassName() const override { return m_className; }

private:
    QString m_className;
};

}  // namespace

tbDuzuzaririr::tbDuzuzaririr()
{
    // Whatever escapes a slot, a timer's action or a thread reaches the
    // application's UnhandledException, on whichever thread it was raised.
    ::UnhandledException::SetHandler([](const UnhandledError &error) {
        App().UnhandledException(EscapedException(error));
    });
}

tbDuzuzaririr::~tbDuzuzaririr() = default;

tbDuzuzaririr &App()
{
    // Never deleted, so a thread that outlives Close can still call App() while the process ends.
    static tbDuzuzaririr *app = new tbDuzuzaririr();  // lives until the process ends
    return *app;
}

void tbDuzuzaririr::Activate()
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

void tbDuzuzaririr::AppearanceChanged()
{
    if (!Engine)
        return;
    Engine->CreateStatusItem();
    WindowAccessors &windows = CoreServices::Instance().Windows;
    // Both tests are needed: the window must be open and its callback must be set.
    if (Engine->WindowIsOpen(QStringLiteral("tbBrowser")) && windows.BrowserAppearanceChanged)
        windows.BrowserAppearanceChanged();
    if (Engine->WindowIsOpen(QStringLiteral("tbPreferences")) && windows.PreferencesAppearanceChanged)
        windows.PreferencesAppearanceChanged();
}

bool tbDuzuzaririr::CancelClose()
{
    if (!Engine)
        return false;
    if (Engine->SystemShuttingDown.load())
        return false;
    Engine->MakeForeground(true, QStringLiteral("QuitConfirm"));
    CoreDialogs::QuitAnswer answer = CoreDialogs::QuitAnswer::None;
    // The foreground request is undone on the throwing path too, under the same key, so the two
    // calls stay paired.
    try {
        answer = CoreDialogs::AskQuit();
    } catch (...) {
        Engine->MakeForeground(false, QStringLiteral("QuitConfirm"));
        throw;
    }
    Engine->MakeForeground(false, QStringLiteral("QuitConfirm"));
    switch (answer) {
    case CoreDialogs::QuitAnswer::DontQuit:
        Engine->Log(QStringLiteral("APP"), QStringLiteral("User didn't quit"), false);
        return true;
    case CoreDialogs::QuitAnswer::Quit:
        Engine->Log(QStringLiteral("APP"), QStringLiteral("User confirmed quit"), false);
        return false;
    case CoreDialogs::QuitAnswer::Cancel:
        Engine->Log(QStringLiteral("APP"), QStringLiteral("User canceled quit"), false);
        return true;
    case CoreDialogs::QuitAnswer::None:
        break;
    }
    // The box was closed without an answer, which counts as a refusal: the application keeps
    // running.
    return true;
}

void tbDuzuzaririr::Close()
{
    // Done before the engine test, so the picture is dropped even when Open never ran.
    modVisualBasic::SetTempPic(QImage());
    if (!Engine)
        return;
    if (Engine->GA)
        Engine->GA->Quit();
    // A bounded wait: a thread still running at the bound is left to end with
    // the process, never destroyed while it runs.
    Engine->WaitForThreads(2000);
}

void tbDuzuzaririr::Open()
{
    // Assigned before Init, so code that Init runs can already reach App().Engine.
    Engine = std::make_unique<::Engine>();
    Engine->Init();
}

bool tbDuzuzaririr::UnhandledException(const RuntimeException &error)
{
    // Without a reporter the error goes to the system log and still counts as handled.
    if (auto reporter = CoreServices::Instance().BugReporter)
        return reporter->UnhandledException(error);
    SystemLog::Write(error.ClassName() + QStringLiteral(": ") + error.Message());
    return true;
}

bool tbDuzuzaririr::Quit(int exitCode)
{
    if (CancelClose())
        return false;
    // Close runs while the event loop is still alive; exit only asks the loop to return.
    Close();
    QCoreApplication::exit(exitCode);
    return true;
}

void tbDuzuzaririr::SessionEnding(const QString &notice)
{
    if (!Engine)
        return;
    if (auto observer = CoreServices::Instance().WorkspaceObserver)
        observer->GotNotification(notice);
    Engine->SystemShuttingDown = true;
}
