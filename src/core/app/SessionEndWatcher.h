#pragma once

#include <QObject>
#include <QString>

class SessionEndSignals;

// Turns every notice that the session or the computer is about to end into
// the application object's SessionEnding, by the notice's name:
//   "PrepareForShutdown"  logind, before a power-off or reboot (the quit
//                         follows with the session's SIGTERM);
//   "SIGTERM", "SIGHUP"   logout or systemd stopping the session: the usual
//                         Close follows at once, exit status 0, nothing asked;
//   "commitDataRequest"   a session manager ends the session: likewise.
// The application makes one; a test may make one on a private system bus.
class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    // Connects to logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set)
    // and takes over SIGTERM and SIGHUP.
    explicit SessionEndWatcher(QObject *parent = nullptr);
    ~SessionEndWatcher() override;

    // False when SIGTERM and SIGHUP could not be taken over.
    bool SignalsInstalled() const;
    // False when logind's announcements cannot be received (no system bus).
    bool LogindConnected() const { return m_logind; }

    // The session manager asked the application to save and end.
    void CommitDataRequested();

private slots:
    void PrepareForShutdown(bool starting);

private:
    void EndSession(const QString &notice, bool quit);

    SessionEndSignals *m_signals = nullptr;
    bool m_logind = false;
    // A power-off was announced and nothing has ended the session yet: a
    // cancellation then lets it go on.
    bool m_shutdownOnlyAnnounced = false;
    bool m_quitting = false;
};
