// The application's entry point: the Qt application, the registry of the services
// that core reaches through interfaces, then the application object's Open.
#include "browser/tbBrowser.h"
#include "browser/tbEntryBrowser.h"
#include "bundles/tbBundleManager.h"
#include "capture/CaptureTimers.h"
#include "capture/EngineCaptureHost.h"
#include "core/CoreServices.h"
#include "core/tbApplication.h"
#include "core/UnhandledExceptionRouter.h"
#include "core/Engine.h"
#include "core/tbDuzuzaririr.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "services/LogToAnalytics.h"
#include "services/UpdaterEngine.h"
#include "services/WorkspaceNotifications.h"

// ---- Services: one line each replaces core's stand-in with the real one ----
// (each real implementation's header is included here, next to its line)
static void RegisterServices(CoreServices &services)
{
    services.MakeAnalytics = [](Engine &engine) { return LogToAnalytics::ForEngine(engine); };  // analytics sender
    services.WorkspaceObserver = std::make_shared<WorkspaceNotifications>();  // session-end notices
    CaptureTimers::Register(services);  // capture timer and cleanup timer
    services.MakeBundleManager = [](const QString &exe, const QString &data) {
        return std::make_unique<tbBundleManager>(exe, data); };  // bundle registry
    services.Updater = std::make_shared<UpdaterEngine>();  // built-in update check
    // Bug reporter:       services.BugReporter = std::make_shared<BugReporter>();
    (void)services;
}

// ---- Windows: one line each gives the status menu the real window ----
static void RegisterWindows(WindowAccessors &windows)
{
    windows.ShowBrowser = [] { tbBrowser::Instance().Show(); };
    windows.BrowserAppearanceChanged = [] { tbBrowser::Instance().AppearanceChanged(); };
    // After a capture an open browser takes in what is new, and after a
    // cleanup it drops the days that are gone.
    EngineCaptureHost::SetBrowserRefresh([] {
        if (tbBrowser *browser = tbBrowser::Existing())
            browser->TakeNewCaptures();
    });
    windows.ShowEntryBrowser = [] { tbEntryBrowser::Instance().Show(); };
    // Preferences:        windows.ShowPreferences = [] { tbPreferences::Instance().Show(); };
    //                     windows.PreferencesAppearanceChanged = [] { tbPreferences::Instance().AppearanceChanged(); };
    // Reports:            windows.NewReportsWindow = [] { (new tbReports())->Show(); };
    (void)windows;
}

int main(int argc, char **argv)
{
    tbApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tbDuzuzaririr"));

    // One process per data folder: a second start hands over to the first before
    // it opens the time database or arms a timer.
    SingleInstance instance(Engine::DefaultDataFolder());
    switch (instance.Acquire()) {
    case SingleInstance::Outcome::HeldElsewhere:
        SystemLog::Write(QStringLiteral("Already running"));
        if (!instance.AskHolderToComeForward())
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
            }); }))
            SystemLog::Write(QStringLiteral("Could not listen on ") + instance.ServerPath());
        break;
    }

    CoreServices &services = CoreServices::Instance();
    RegisterServices(services);
    RegisterWindows(services.Windows);

    // An exception that ends start-up goes to the bug reporter; the application
    // keeps running with what had been set up before it.
    UnhandledExceptionRouter::Guard([] { App().Open(); });
    return application.exec();
}
