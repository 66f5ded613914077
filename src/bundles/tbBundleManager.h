#pragma once

#include "bundles/tbBundle.h"
#include "bundles/tbBundleThread.h"
#include "core/services/BundleManagerService.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The one registry of bundles: finds the bundle folders in their three
// places, loads each "info.plist", keeps the loaded bundles in load order
// (a later copy of a bundle replaces an earlier one of the same "uuid"; a
// different bundle claiming a loaded one's name is refused) and runs a hook
// over every bundle that defines it.
//
// The places, later ones winning: <prefix>/share/tbDuzuzaririr/Bundles
// (the executable being <prefix>/bin/...), SharedSupport/Bundles beside the
// executable, and <data folder>/Bundles.
class tbBundleManager : public BundleManagerService {
public:
    // known: the bundles publish destinations were made with; such a bundle
    // keeps its name against a different one whose folder sorts first.
    tbBundleManager(const QString &appFile, const QString &dataFolder, const QList<KnownBundle> &known = {});
    // Cancels and waits for a background run still under way.
    ~tbBundleManager() override;
    tbBundleManager(const tbBundleManager &) = delete;
    tbBundleManager &operator=(const tbBundleManager &) = delete;

    std::shared_ptr<tbBundleBase> BundleNamed(const QString &name) override;
    QStringList UnloadedBundles() const override { return Unloaded; }
    QString RunHook(const QString &hook, bool useCache) override;
    // Each run's result is handed to the next bundle, as RunHook does; a
    // failing bundle is logged and the next one still runs.
    void RunHookInBackground(const QString &hook) override;
    void CancelBackgroundHooks() override;
    bool BackgroundHooksRunning() const { return m_backgroundThread != nullptr; }
    bool StopRuns(int milliseconds) override;

    tbBundleRef Bundle(const QString &name) const;
    std::vector<tbBundleRef> BundlesForHook(const QString &hook) const;
    void LoadBundles(const QString &folder);

    // A path as a shell would take it: blanks and other special characters
    // escaped by a backslash.
    static QString ShellPath(const QString &path);

    std::vector<tbBundleRef> Bundles;
    // One text per bundle folder whose manifest could not be loaded: its
    // path and the reason. A destination of that bundle says so.
    QStringList Unloaded;
    // One text per bundle refused because it claimed a loaded bundle's name
    // without being that bundle; the user is told of them once.
    QStringList Refused;

private:
    void StartNextBackgroundHook();
    bool IsKnown(const tbBundle &bundle) const;

    QList<KnownBundle> m_known;
    // Lives on the creating thread: the background runs report there.
    std::unique_ptr<QObject> m_context;
    QString m_backgroundHook;
    std::vector<tbBundleRef> m_background;
    size_t m_backgroundNext = 0;
    QString m_backgroundResult;
    bool m_backgroundCancelled = false;
    std::unique_ptr<tbBundleThread> m_backgroundThread;
};
