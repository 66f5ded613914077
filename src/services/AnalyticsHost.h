#pragma once

#include <QString>

// What the analytics sender needs of the running system. The engine's
// constructor makes the sender before App().Engine is set, so the sender is
// handed this view of the engine instead of looking it up; tests hand it a
// recording one.
//
// Called from the sender's thread and from the threads that queue hits; the
// sender calls none of it once it has been told to quit.
class AnalyticsHost {
public:
    virtual ~AnalyticsHost() = default;

    // True once the user's settings have been read: before that the
    // analytics setting holds its initial "on", not the user's choice.
    virtual bool SettingsLoaded() = 0;
    virtual bool GetAppAnalyticsEnabled() = 0;
    // While true nothing is posted.
    virtual bool SystemOffline() = 0;
    // One line on the application log (stream "APP", not shown).
    virtual void Log(const QString &message) = 0;
    virtual QString getMyAppName() = 0;
};
