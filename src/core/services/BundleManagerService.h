#pragma once

#include <QList>
#include <QString>
#include <QStringList>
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
    // The manifest's "uuid", trimmed; empty when it has none. Two bundles
    // of one name are the same bundle only when it matches.
    virtual QString BundleUUID() const { return QString(); }
};

// A bundle a publish destination was made with: the name it goes by and the
// uuid of its manifest. Of two bundles that claim one name, the registry
// keeps the one a destination knows.
struct KnownBundle {
    QString Name;
    QString UUID;
};

// Whether two manifests' uuids name the same bundle: both given, equal
// ignoring case and surrounding blanks.
inline bool SameBundleUUID(const QString &a, const QString &b)
{
    const QString left = a.trimmed();
    return !left.isEmpty() && left.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// What start-up and the publish binding need of the bundle registry.
class BundleManagerService {
public:
    virtual ~BundleManagerService() = default;

    // Run the hook on every bundle that defines it, in load order; the last result.
    virtual QString RunHook(const QString &hookName, bool useCache) = 0;
    // The same, without the cache, but returning at once: each bundle's run
    // goes on a thread of its own, one bundle after the other in load order,
    // started from the caller's event loop. A registry without threads runs
    // the hook where it stands.
    virtual void RunHookInBackground(const QString &hookName) { RunHook(hookName, false); }
    // Cancels the background run under way, waits for it to end and starts
    // no further one.
    virtual void CancelBackgroundHooks() {}
    // The first loaded bundle whose name equals the argument ignoring case, or null.
    virtual std::shared_ptr<tbBundleBase> BundleNamed(const QString &name) = 0;
    // One text per bundle folder whose manifest could not be loaded: the
    // folder and why, as the start-up log gave them.
    virtual QStringList UnloadedBundles() const { return {}; }
    // At quit: cancels every run still under way, waits for them (the events
    // served) up to the bound, and logs the runs it cut off. True when none
    // is left running.
    virtual bool StopRuns(int milliseconds)
    {
        (void)milliseconds;
        return true;
    }
};
