#pragma once

#include "services/AnalyticsHost.h"

class Engine;

// The sender's view of the engine that made it. The engine outlives the
// sender's use of it: it tells the sender to quit before it goes.
class EngineAnalyticsHost : public AnalyticsHost {
public:
    explicit EngineAnalyticsHost(Engine &engine)
        : m_engine(engine)
    {
    }

    bool SettingsLoaded() override;
    bool GetAppAnalyticsEnabled() override;
    bool SystemOffline() override;
    void Log(const QString &message) override;
    QString getMyAppName() override;

private:
    Engine &m_engine;
};
