#pragma once

#include <QApplication>

// The process's Qt application: nothing that an event handler throws escapes into
// Qt's event loop; it reaches the application object's UnhandledException. It
// also turns the session manager's end-of-session request and the palette change
// into the application object's events.
class tbApplication : public QApplication {
    Q_OBJECT
public:
    tbApplication(int &argc, char **argv);
    ~tbApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool event(QEvent *event) override;

private slots:
    void PrepareForShutdown(bool starting);

private:
    bool m_dark = false;
};
