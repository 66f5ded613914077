#pragma once

#include "core/services/BundleManagerService.h"
#include "core/services/WindowAccessors.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class AnalyticsService;
class UpdaterService;
class BugReporterService;
class Engine;
class EngineTimer;
class WorkspaceObserverService;

// The registry through which start-up reaches the parts of the system that core
// does not build. Every entry starts as the smallest stand-in that lets start-up
// run (StandIns.h); src/app/main.cpp replaces each with the real implementation,
// one line per service, before the application opens.
struct CoreServices {
    // Made by the engine's constructor, which hands itself over (App().Engine is
    // not set yet at that moment); its thread is started at once.
    std::function<std::shared_ptr<AnalyticsService>(Engine &engine)> MakeAnalytics;
    // The capture timer; start-up sets mode multiple, period 5000 ms, enabled.
    std::function<std::unique_ptr<EngineTimer>()> MakeServiceTimer;
    // The retention timer; start-up sets mode multiple, period 14,400,000 ms, enabled.
    std::function<std::unique_ptr<EngineTimer>()> MakeCleanupTimer;
    // The bundle registry, given the executable file, the data folder and the
    // bundles the publish destinations were made with; it loads the bundles
    // while it is made.
    std::function<std::unique_ptr<BundleManagerService>(
        const QString &executableFile, const QString &dataFolder, const QList<KnownBundle> &known)>
        MakeBundleManager;
    std::shared_ptr<UpdaterService> Updater;
    // Every exception that nothing caught reaches it through the application
    // object, which holds the platform's unhandled-exception handler; register
    // the bug reporter here rather than replacing that handler.
    std::shared_ptr<BugReporterService> BugReporter;
    // Told of every notice that the session or the computer is about to end.
    std::shared_ptr<WorkspaceObserverService> WorkspaceObserver;
    WindowAccessors Windows;

    // The one registry of the process, filled with stand-ins on first use.
    static CoreServices &Instance();
    // Puts every entry back to its stand-in (tests).
    void ResetToStandIns();
};
