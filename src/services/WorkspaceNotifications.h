#pragma once

#include "core/services/WorkspaceObserverService.h"

#include <QString>

// The observer of the desktop's notices that the session or the computer is
// about to end. Each notice writes "WorkspaceNotification: " + its name to the
// application log; a notice that the session ends marks the engine as shutting
// down, so the quit that follows asks nothing.
class WorkspaceNotifications : public WorkspaceObserverService {
public:
    void GotNotification(const QString &name) override;

    // Whether the named notice means the session or the computer is ending:
    // "PrepareForShutdown" (power-off and reboot), "SIGTERM" and "SIGHUP"
    // (logout, systemd), "commitDataRequest" (a session manager); letter case
    // does not matter.
    static bool EndsSession(const QString &name);
};
