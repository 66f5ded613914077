#include "core/services/CoreServices.h"

#include "core/engine/Engine.h"
#include "core/services/StandIns.h"
#include "core/app/tbDuzuzaririr.h"

namespace {
void WindowStandIn(const QString &window)
{
    // The engine is looked up when the window is asked for, not when the entry is set; without one
    // the message is dropped.
    if (Engine *engine = App().Engine.get())
        engine->Log(QStringLiteral("APP"), window + QStringLiteral(" is not available in this build"), false);
}
}  // namespace

CoreServices &CoreServices::Instance()
{
    // The language runs this initialiser once, even when several threads arrive together, and the
    // object is never deleted, so code running during exit can still use it.
    static CoreServices *services = [] {
        auto *created = new CoreServices();  // lives until the process ends
        created->ResetToStandIns();
        return created;
    }();
    return *services;
}

void CoreServices::ResetToStandIns()
{
    MakeAnalytics = [](Engine &) { return std::make_shared<AnalyticsStandIn>(); };
    MakeServiceTimer = [] { return std::make_unique<IdleTimerStandIn>(); };
    MakeCleanupTimer = [] { return std::make_unique<IdleTimerStandIn>(); };
    MakeBundleManager = [](const QString &, const QString &, const QList<KnownBundle> &) { return std::make_unique<BundleManagerStandIn>(); };
    Updater = std::make_shared<UpdaterStandIn>();
    BugReporter = std::make_shared<BugReporterStandIn>();
    WorkspaceObserver = std::make_shared<WorkspaceObserverStandIn>();
    Windows.ShowBrowser = [] { WindowStandIn(QStringLiteral("The screenshot browser")); };
    Windows.ShowEntryBrowser = [] { WindowStandIn(QStringLiteral("The entry browser")); };
    Windows.NewReportsWindow = [] { WindowStandIn(QStringLiteral("The Reports window")); };
    Windows.ShowPreferences = [](int) { WindowStandIn(QStringLiteral("The Preferences window")); };
    Windows.BrowserAppearanceChanged = [] {};
    Windows.PreferencesAppearanceChanged = [] {};
}
