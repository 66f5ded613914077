#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// The signal half of the session-end notice: SIGTERM (logout, systemd
// stopping the session) and SIGHUP (the controlling session went away) are
// turned into Received("SIGTERM") / Received("SIGHUP") on the thread that made
// this object, in its event loop, so the application can close the way it
// always does instead of being cut off.
//
// The handler does the only thing that is safe there: it writes the signal's
// number as one byte into a socket pair, whose other end a QSocketNotifier
// watches. One object per process; while it lives it owns both signals, and
// the previous dispositions come back when it is destroyed.
class SessionEndSignals : public QObject {
    Q_OBJECT
public:
    explicit SessionEndSignals(QObject *parent = nullptr);
    ~SessionEndSignals() override;

    // False when the socket pair or the handlers could not be set up (or
    // another object already owns the signals); the signals then keep their
    // previous disposition.
    bool Installed() const { return m_installed; }

    // The notice's name for a signal number ("SIGTERM", "SIGHUP"), empty for
    // any other.
    static QString NoticeName(int signalNumber);

signals:
    void Received(const QString &notice);

private:
    void ReadPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
