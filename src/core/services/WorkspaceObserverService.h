#pragma once

#include <QString>

// What the application object needs of the observer of the desktop's
// notices (the session or the computer is about to end). The observer lives
// with the services; it is registered in CoreServices.
class WorkspaceObserverService {
public:
    virtual ~WorkspaceObserverService() = default;

    // One notice, by its name ("PrepareForShutdown", "SIGTERM", "SIGHUP",
    // "commitDataRequest"); called on the main thread.
    virtual void GotNotification(const QString &name) = 0;
};
