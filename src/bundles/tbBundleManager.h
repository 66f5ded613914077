#pragma once

#include "bundles/tbBundle.h"
#include "core/BundleManagerService.h"

#include <QString>

#include <memory>
#include <vector>

// The one registry of bundles: finds the bundle folders in their three
// places, loads each "info.plist", keeps the loaded bundles in load order
// (a later bundle of the same name replaces an earlier one) and runs a hook
// over every bundle that defines it.
//
// The places, later ones winning: <prefix>/share/tbDuzuzaririr/Bundles
// (the executable being <prefix>/bin/...), SharedSupport/Bundles beside the
// executable, and <data folder>/Bundles.
class tbBundleManager : public BundleManagerService {
public:
    tbBundleManager(const QString &appFile, const QString &dataFolder);

    std::shared_ptr<tbBundleBase> BundleNamed(const QString &name) override;
    QString RunHook(const QString &hook, bool useCache) override;
    bool StopRuns(int milliseconds) override;

    tbBundleRef Bundle(const QString &name) const;
    std::vector<tbBundleRef> BundlesForHook(const QString &hook) const;
    void LoadBundles(const QString &folder);

    // A path as a shell would take it: blanks and other special characters
    // escaped by a backslash.
    static QString ShellPath(const QString &path);

    std::vector<tbBundleRef> Bundles;
};
