/*
 * Logs each desktop notice and, for the four names that EndsSession knows, then sets the engine's
 * SystemShuttingDown flag.
 */
#include "services/WorkspaceNotifications.h"

#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/RuntimeException.h"

void WorkspaceNotifications::GotNotification(const QString &name)
{
    // Throws instead of ignoring the notice: without an engine there is neither a log nor a flag
    // to set.
    Engine *engine = App().Engine.get();
    if (!engine)
        throw NilObjectException(QStringLiteral("WorkspaceNotifications.GotNotification: no engine"));
    engine->Log(QStringLiteral("APP"), QStringLiteral("WorkspaceNotification: ") + name, false);
    // Only after the line is written: a failed log line leaves the flag alone.
    if (EndsSession(name))
        engine->SystemShuttingDown = true;
}

bool WorkspaceNotifications::EndsSession(const QString &name)
{
    static const QString notices[] = { QStringLiteral("PrepareForShutdown"), QStringLiteral("SIGTERM"),
        QStringLiteral("SIGHUP"), QStringLiteral("commitDataRequest") };
    // Whole names are compared, so a longer name that merely contains one does not count.
    for (const QString &notice : notices) {
        if (name.compare(notice, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
