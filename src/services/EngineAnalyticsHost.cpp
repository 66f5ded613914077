/*
 * Passes the sender's questions and log lines straight to the engine, which must therefore still
 * exist at each call; log lines go out with "APP" as their first argument.
 */
#include "services/EngineAnalyticsHost.h"

#include "core/engine/Engine.h"

bool EngineAnalyticsHost::SettingsLoaded()
{
    return m_engine.SettingsLoaded.load();
}

bool EngineAnalyticsHost::GetAppAnalyticsEnabled()
{
    return m_engine.GetAppAnalyticsEnabled();
}

bool EngineAnalyticsHost::SystemOffline()
{
    return m_engine.SystemOffline.load();
}

void EngineAnalyticsHost::Log(const QString &message)
{
    m_engine.Log(QStringLiteral("APP"), message, false);
}

QString EngineAnalyticsHost::getMyAppName()
{
    return m_engine.getMyAppName();
}
