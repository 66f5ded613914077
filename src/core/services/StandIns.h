#pragma once

#include "core/services/AnalyticsService.h"
#include "core/services/BugReporterService.h"
#include "core/services/BundleManagerService.h"
#include "core/engine/EngineTimer.h"
#include "core/services/UpdaterService.h"
#include "core/services/WorkspaceObserverService.h"

#include <QMutex>
#include <QStringList>

// The smallest stand-ins that let start-up and the status menu run while the
// real services are not linked in. None of them is the service: each does only
// what the engine needs of it to go on. src/app/main.cpp replaces them.

// Keeps the hits it is given in memory and posts nothing.
class AnalyticsStandIn : public AnalyticsService {
public:
    void AddEvent(const QString &action, const QString &category, const QString &value,
                  const QString &label) override;
    void AddPageView(const QString &page) override;
    void AddTiming(const QString &category, const QString &variable, qint64 seconds,
                   const QString &label) override;
    void Run() override {}
    void Quit() override;
    bool Wait(int) override { return true; }

    // "event action category value label" / "pageview page", in queue order.
    QStringList Hits() const;
    bool QuitCalled() const;

private:
    mutable QMutex m_lock;
    QStringList m_hits;
    bool m_quit = false;
};

// No observer is linked in: a notice is not logged (the application object
// still marks the session as ending).
class WorkspaceObserverStandIn : public WorkspaceObserverService {
public:
    void GotNotification(const QString &) override {}
};

// A timer whose tick does nothing.
class IdleTimerStandIn : public EngineTimer {
    Q_OBJECT
public:
    void Action() override {}
};

// No updater is linked in: the flag is kept in memory; a check the user asks for
// is logged as impossible, as the update module does before it is started.
class UpdaterStandIn : public UpdaterService {
public:
    void SetAutomaticallyCheckForUpdates(bool on) override { m_automatic = on; }
    bool AutomaticallyCheckForUpdates() override { return m_automatic; }
    void Init(const QString &feedAddress, const QString &appName) override;
    void CheckForUpdates() override;

    QString FeedAddress() const { return m_feed; }

private:
    bool m_automatic = true;
    QString m_feed;
};

// No bug reporter is linked in: an uncaught exception is written to the system
// log and the application log, and the application goes on.
class BugReporterStandIn : public BugReporterService {
public:
    void init() override {}
    bool UnhandledException(const RuntimeException &error) override;
    void showBugReport() override;
    void showFeatureRequest() override;
};

// A registry that found no bundles.
class BundleManagerStandIn : public BundleManagerService {
public:
    QString RunHook(const QString &hookName, bool useCache) override;
    std::shared_ptr<tbBundleBase> BundleNamed(const QString &name) override;
    QStringList HooksRun() const { return m_hooks; }

private:
    QStringList m_hooks;
};
