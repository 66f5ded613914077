#pragma once

#include <QApplication>

class SessionEndWatcher;

// The process's Qt application: nothing that an event handler throws escapes into
// Qt's event loop; it reaches the application object's UnhandledException. It
// also turns the end of the session (session manager, logind, SIGTERM, SIGHUP)
// and the palette change into the application object's events.
class tbApplication : public QApplication {
    Q_OBJECT
public:
    tbApplication(int &argc, char **argv);
    ~tbApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool event(QEvent *event) override;

private:
    bool m_dark = false;
    SessionEndWatcher *m_sessionEnd = nullptr;
};
