#pragma once

#include <QObject>
#include <QString>

class QDBusServiceWatcher;

// Whether the session's screen saver is running, asked over D-Bus of the
// freedesktop and GNOME screen-saver services. The question runs on the main
// thread, so it has a short time-out; no session bus or no answer reads as
// "not active".
//
// The answer is asked for once and then kept up to date from the services'
// ActiveChanged signals: a question at every capture cost more than the rest
// of the capture's bookkeeping. A screen-saver service that starts, ends or
// changes hands sends the next call back to the bus; so does an answer that
// never came (a hanging service).
//
// Tests derive from it to fix the answer, or point it at a private bus.
class ScreenSaver : public QObject {
    Q_OBJECT
public:
    // busAddress: the session bus when empty; timeoutMs: the whole budget of
    // one question, over every service asked.
    explicit ScreenSaver(const QString &busAddress = QString(), int timeoutMs = 300);
    ~ScreenSaver() override;
    ScreenSaver(const ScreenSaver &) = delete;
    ScreenSaver &operator=(const ScreenSaver &) = delete;

    virtual bool IsActive();

    // How many times the bus was asked (the rest came from the signals).
    int QuestionsAsked() const { return m_questions; }

private Q_SLOTS:
    void ActiveChanged(bool active);

private:
    QString BusAddress() const;
    bool Ask(bool *answered);
    void Forget();
    void StopListening();

    QString m_busAddress;
    int m_timeoutMs;
    QString m_connectionName;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_listening = false;
    bool m_known = false;
    bool m_active = false;
    int m_questions = 0;
};
