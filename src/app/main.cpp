// The application's entry point: the Qt application, the registry of the services
// that core reaches through interfaces, then the application object's Open.
#include "browser/screenshots/tbBrowser.h"
#include "browser/entries/tbEntryBrowser.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "capture/CaptureTimers.h"
#include "capture/EngineCaptureHost.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/app/tbApplication.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/CommandLineFiles.h"
#include "platform/DesktopIdentity.h"
#include "platform/FreedMemory.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "reports/designer/reportswindow/ProjectFileTypes.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/model/PreferencesModule.h"
#include "services/BugReporter.h"
#include "services/LogToAnalytics.h"
#include "services/UpdaterEngine.h"
#include "services/WorkspaceNotifications.h"
#include "settings/tbPreferences.h"

#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// ---- Services: one line each replaces core's stand-in with the real one ----
// (each real implementation's header is included here, next to its line)
static void RegisterServices(CoreServices &services)
{
    services.MakeAnalytics = [](Engine &engine) { return LogToAnalytics::ForEngine(engine); };  // analytics sender
    services.WorkspaceObserver = std::make_shared<WorkspaceNotifications>();  // session-end notices
    CaptureTimers::Register(services);  // capture timer and cleanup timer
    services.MakeBundleManager = [](const QString &exe, const QString &data, const QList<KnownBundle> &known) {
        return std::make_unique<tbBundleManager>(exe, data, known); };  // bundle registry
    services.Updater = std::make_shared<UpdaterEngine>();  // built-in update check
    services.BugReporter = std::make_shared<BugReporter>();  // bug reporter and crash handlers
    (void)services;
}

// ---- Windows: one line each gives the status menu the real window ----
static void RegisterWindows(WindowAccessors &windows)
{
    windows.ShowBrowser = [] { tbBrowser::ShowWindow(); };
    windows.BrowserAppearanceChanged = [] { tbBrowser::Instance().AppearanceChanged(); };
    // After a capture an open browser takes in what is new, and after a
    // cleanup it drops the days that are gone.
    EngineCaptureHost::SetBrowserRefresh([] {
        if (tbBrowser *browser = tbBrowser::Existing())
            browser->TakeNewCaptures();
    });
    EngineCaptureHost::SetBrowserNewCaptures([](const QString &dayFolder, const QStringList &fileNames) {
        if (tbBrowser *browser = tbBrowser::Existing())
            browser->TakeNewCaptures(dayFolder, fileNames);
    });
    windows.ShowEntryBrowser = [] { tbEntryBrowser::Instance().Show(); };
    windows.ShowPreferences = [](int tab) { tbPreferences::Instance().ShowTab(tab); };
    windows.PreferencesAppearanceChanged = [] {
        if (tbPreferences *window = tbPreferences::Existing())
            window->AppearanceChanged();
    };
    // Every use of the status menu's Reports command opens one more window.
    windows.NewReportsWindow = [] { (new tbReports())->ShowInFront(); };
}

// Report files from the command line or from a later start, each in a
// Reports window of its own.
static void OpenReportFiles(const QStringList &paths)
{
    UnhandledExceptionRouter::Guard([&paths] {
        if (App().Engine) {
            for (const QString &path : paths)
                App().Engine->Log(QStringLiteral("APP"), QStringLiteral("Opening report file ") + path, false);
        }
        tbReports::OpenFiles(paths);
    });
}

int main(int argc, char **argv)
{
    // Before anything is allocated: pictures the windows decode must not
    // leave the heap holding pages after they have gone.
    FreedMemory::KeepLargeBlocksOutOfTheHeap();
    FreedMemory::OneHeapForAllThreads();
    tbApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tbDuzuzaririr"));
    // Windows name the installed menu entry as theirs.
    QGuiApplication::setDesktopFileName(DesktopIdentity::FileId());
    // Every window carries the installed icon: task bars and window switchers
    // that read it from the window, not from the menu entry, showed a blank
    // for all but the status window.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(DesktopIdentity::FileId()));
    const QStringList files = CommandLineFiles::From(QCoreApplication::arguments());
    // Read once, before any window asks for a text: menus compare texts back.
    Localization::LoadFolder(Engine::DefaultDataFolder() + QStringLiteral("/Translations"));

    // One process per data folder: a second start hands over to the first before
    // it opens the time database or arms a timer.
    SingleInstance instance(Engine::DefaultDataFolder());
    switch (instance.Acquire()) {
    case SingleInstance::Outcome::HeldElsewhere:
        SystemLog::Write(QStringLiteral("Already running"));
        if (!(files.isEmpty() ? instance.AskHolderToComeForward() : instance.HandOverFiles(files)))
            SystemLog::Write(QStringLiteral("The running copy did not answer"));
        return 0;
    case SingleInstance::Outcome::Unavailable:
        SystemLog::Write(QStringLiteral("Could not lock ") + instance.LockFilePath()
                         + QStringLiteral(": a second start would not be detected"));
        break;
    case SingleInstance::Outcome::Acquired:
        if (!instance.Listen([] { UnhandledExceptionRouter::Guard([] {
                if (App().Engine)
                    App().Engine->ShowStatus();
            }); },
            // Opened once the socket's handler has returned: a report may ask
            // the user something.
            [](const QStringList &paths) { QTimer::singleShot(0, [paths] { OpenReportFiles(paths); }); }))
            SystemLog::Write(QStringLiteral("Could not listen on ") + instance.ServerPath());
        break;
    }

    // The report file types exist before any window opens a dialog.
    ProjectFileTypes::Register();

    CoreServices &services = CoreServices::Instance();
    RegisterServices(services);
    RegisterWindows(services.Windows);

    // An exception that ends start-up goes to the bug reporter; the application
    // keeps running with what had been set up before it.
    UnhandledExceptionRouter::Guard([] { App().Open(); });
    tbDuzuzaririr::KeepTypedAtAnExit();
    // The report designer keeps its files in the folder named after the
    // program inside the application-data folder, which is the data folder.
    if (App().Engine)
        PreferencesModule::SetApplicationDataFolder(QFileInfo(App().Engine->DataFolder()).absolutePath());
    // A crash file left by an earlier run is offered once start-up is done,
    // so the tray and the capture never wait for the report window.
    QTimer::singleShot(0, [] { UnhandledExceptionRouter::Guard([] { BugReporter::CheckForCrashes(); }); });
    if (!files.isEmpty())
        QTimer::singleShot(0, [files] { OpenReportFiles(files); });
    // A session that ended during start-up (its box up at a login, then the
    // logout) has had its quit already: no loop is entered to wait for another.
    const std::optional<int> quitAlready = App().QuitBeforeTheLoop();
    App().EventLoopEntered();
    const int rc = quitAlready ? *quitAlready : application.exec();
    App().EventLoopEnded();
    // Whatever ended the loop and whatever the windows answered, no report
    // run goes on into the exit handlers, which free what it reads: every
    // worker is stopped and joined, and only then are the windows the quit
    // closed deleted (now that no dialog's loop runs under them).
    MainThread::SetQuitting(true);
    const bool reportsEnded = QMR_Thread::StopAll(QDeadlineTimer(3000));
    if (!reportsEnded)
        SystemLog::Write(QStringLiteral("Quit: a report run was still under way and ends with the application."));
    else
        App().ReleaseClosedWindows();
    // A bundle or report run that outlived the quit's bounded wait must not
    // meet the exit handlers (the TLS library's clean-up among them): the
    // process ends here, its log already written.
    if (!reportsEnded || tbBundleThread::AnyRunning()) {
        std::fflush(nullptr);
        std::quick_exit(rc);
    }
    return rc;
}
