#pragma once

#include <QString>
#include <memory>

class Dictionary;

// The part of a loaded bundle that the engine touches: its settings, bound to
// one publish destination at a time.
class tbBundleBase {
public:
    virtual ~tbBundleBase() = default;
    virtual QString Name() const = 0;
    // The settings a binding fills. A bundle whose bound settings a running
    // thread may read gives a new dictionary here and takes the filled one
    // back through BindSettings (so nothing in use is changed in place); one
    // that hands out its shared dictionary needs nothing more.
    virtual std::shared_ptr<Dictionary> Settings() const = 0;
    virtual void BindSettings(const std::shared_ptr<Dictionary> &) {}
};

// What start-up and the publish binding need of the bundle registry.
class BundleManagerService {
public:
    virtual ~BundleManagerService() = default;

    // Run the hook on every bundle that defines it, in load order; the last result.
    virtual QString RunHook(const QString &hookName, bool useCache) = 0;
    // The first loaded bundle whose name equals the argument ignoring case, or null.
    virtual std::shared_ptr<tbBundleBase> BundleNamed(const QString &name) = 0;
    // At quit: cancels every run still under way, waits for them (the events
    // served) up to the bound, and logs the runs it cut off. True when none
    // is left running.
    virtual bool StopRuns(int milliseconds)
    {
        (void)milliseconds;
        return true;
    }
};
