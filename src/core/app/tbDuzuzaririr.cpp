#include "core/app/tbDuzuzaririr.h"

#include "core/data/HeldEditsJournal.h"
#include "core/engine/Engine.h"
#include "core/helpers/modVisualBasic.h"
#include "core/services/AnalyticsService.h"
#include "core/services/BugReporterService.h"
#include "core/services/BundleManagerService.h"
#include "core/services/CoreServices.h"
#include "core/services/WindowCloseQuestion.h"
#include "core/services/WorkspaceObserverService.h"
#include "core/windows/CoreDialogs.h"
#include "core/windows/tbStatusWindow.h"
#include "platform/EscapedException.h"
#include "platform/MainThread.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "platform/SystemLog.h"
#include "platform/UnhandledException.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <utility>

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
    return true;
}

void tbDuzuzaririr::Close()
{
    modVisualBasic::SetTempPic(QImage());
    if (!Engine)
        return;
    // The windows close as their close boxes close them, so a field being
    // edited is stored. One by one: the status window without a tray refuses
    // to close, which would stop closeAllWindows there.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !qobject_cast<tbStatusWindow *>(window))
            window->close();
    }
    // The time of the last capture may still wait for the file.
    Engine->SavePendingSettings();
    if (Engine->GA)
        Engine->GA->Quit();
    // No worker's request to the main thread starts from here on (a dialog,
    // a shown log line): the runs below are waited for with the event loop
    // served, and what they would ask for must not come up at quit.
    MainThread::SetQuitting(true);
    // Publishes and job lists still under way are cancelled and waited for,
    // and the ones cut off are logged. Bounded waits: a thread still running
    // at the bound is left to end with the process, never destroyed while it
    // runs.
    if (Engine->BundleManager)
        Engine->BundleManager->StopRuns(3000);
    Engine->WaitForThreads(2000);
}

void tbDuzuzaririr::Open()
{
    Engine = std::make_unique<::Engine>();
    Engine->Init();
}

bool tbDuzuzaririr::UnhandledException(const RuntimeException &error)
{
    if (auto reporter = CoreServices::Instance().BugReporter)
        return reporter->UnhandledException(error);
    SystemLog::Write(error.ClassName() + QStringLiteral(": ") + error.Message());
    return true;
}

bool tbDuzuzaririr::Quit(int exitCode)
{
    const auto sessionEnding = [this] { return Engine && Engine->SystemShuttingDown.load(); };
    if (m_quitting) {
        // The session ends while this quit's question is up: the question
        // goes, and the quit under way takes the end of the session as its
        // answer.
        if (sessionEnding())
            EndModalLoops();
        return false;
    }
    m_quitting = true;
    const ScopeGuard done([this] { m_quitting = false; });
    if (CancelClose() && !sessionEnding())
        return false;
    EndModalLoops();
    if (!CloseWindows()) {
        if (Engine)
            Engine->Log(QStringLiteral("APP"), QStringLiteral("A window kept the application from quitting"), false);
        return false;
    }
    Close();
    m_quitCode = exitCode;
    QCoreApplication::exit(exitCode);
    return true;
}

void tbDuzuzaririr::EndModalLoops()
{
    // A menu's own loop first: it would keep a dialog's from returning.
    for (int i = 0; i < 16; ++i) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible()
            && (dialog->isModal() || dialog->windowModality() != Qt::NonModal
                || dialog->testAttribute(Qt::WA_ShowModal)))
            dialog->reject();
    }
}

bool tbDuzuzaririr::CloseWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !qobject_cast<tbStatusWindow *>(window))
            windows.append(window);
    }
    // Every window that may refuse answers before any window closes.
    QList<QPointer<QWidget>> agreed;
    for (const QPointer<QWidget> &window : windows) {
        auto *question = dynamic_cast<WindowCloseQuestion *>(window.data());
        if (!question)
            continue;
        if (question->QuitCancelClose()) {
            for (const QPointer<QWidget> &other : agreed) {
                if (auto *promised = dynamic_cast<WindowCloseQuestion *>(other.data()))
                    promised->QuitCancelled();
            }
            return false;
        }
        agreed.append(window);
    }
    // The windows close as their close boxes close them, so a field being
    // edited is stored; but none is deleted yet (ReleaseClosedWindows).
    for (const QPointer<QWidget> &window : windows) {
        if (!window || !window->isVisible())
            continue;
        const bool deleteOnClose = window->testAttribute(Qt::WA_DeleteOnClose);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (window->close()) {
            if (deleteOnClose)
                m_closedAtQuit.append(window);
        } else if (window) {
            window->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        }
    }
    return true;
}

void tbDuzuzaririr::ReleaseClosedWindows()
{
    const QList<QPointer<QWidget>> closed = std::exchange(m_closedAtQuit, {});
    for (const QPointer<QWidget> &window : closed)
        delete window.data();
}

void tbDuzuzaririr::KeepTypedAtAnExit()
{
    static bool registered = false;
    if (!std::exchange(registered, true))
        std::atexit(&tbDuzuzaririr::KeepTypedNow);
}

void tbDuzuzaririr::KeepTypedNow()
{
    tbDuzuzaririr &app = App();
    if (app.m_loopEnded || !app.Engine || !app.Engine->HeldEdits)
        return;
    // No window is touched: the display they were on is gone.
    if (app.Engine->TimeDB)
        app.Engine->TimeDB->SetBusyTimeout(kSessionEndLockWaitMs);
    app.Engine->Log(QStringLiteral("APP"),
        QStringLiteral("The program is ending without its windows closing: what was typed into them is kept"),
        false);
    app.Engine->HeldEdits->KeepTyped(*app.Engine);
}

void tbDuzuzaririr::SessionGoesOn()
{
    if (!Engine || !Engine->SystemShuttingDown.load())
        return;
    Engine->Log(QStringLiteral("APP"), QStringLiteral("WorkspaceNotification: shutdown cancelled"), false);
    Engine->SystemShuttingDown = false;
    if (Engine->TimeDB)
        Engine->TimeDB->SetBusyTimeout(Engine->LockWaitMilliseconds());
}

void tbDuzuzaririr::SessionEnding(const QString &notice)
{
    if (!Engine)
        return;
    if (auto observer = CoreServices::Instance().WorkspaceObserver)
        observer->GotNotification(notice);
    Engine->SystemShuttingDown = true;
    // What is still to be written gets its last tries at the quit; a file
    // another program holds must not hold up the end of the session with
    // the long wait of every one of them.
    if (Engine->TimeDB)
        Engine->TimeDB->SetBusyTimeout(kSessionEndLockWaitMs);
}
