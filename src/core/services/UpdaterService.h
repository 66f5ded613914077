#pragma once

#include <QString>

// What start-up and the status menu need of the update module.
class UpdaterService {
public:
    virtual ~UpdaterService() = default;

    virtual void SetAutomaticallyCheckForUpdates(bool on) = 0;
    virtual bool AutomaticallyCheckForUpdates() = 0;
    // Store the feed address and the application name and start the updater.
    virtual void Init(const QString &feedAddress, const QString &appName) = 0;
    // The update check the user asked for.
    virtual void CheckForUpdates() = 0;
};
