#pragma once

#include <QString>

// Whether the session's screen saver is running, asked over D-Bus of the
// freedesktop and GNOME screen-saver services. The question runs on the main
// thread once per capture, so it has a short time-out; no session bus or no
// answer reads as "not active".
//
// Tests derive from it to fix the answer, or point it at a private bus.
class ScreenSaver {
public:
    // busAddress: the session bus when empty; timeoutMs: the whole budget of
    // one question, over every service asked.
    explicit ScreenSaver(const QString &busAddress = QString(), int timeoutMs = 300);
    virtual ~ScreenSaver();
    ScreenSaver(const ScreenSaver &) = delete;
    ScreenSaver &operator=(const ScreenSaver &) = delete;

    virtual bool IsActive();

private:
    QString BusAddress() const;

    QString m_busAddress;
    int m_timeoutMs;
    QString m_connectionName;
};
