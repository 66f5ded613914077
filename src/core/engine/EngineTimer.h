#pragma once

#include <QObject>
#include <QTimer>

// A timer in the framework's terms: a mode (off, single, multiple), a period in
// milliseconds, an enabled flag and an Action that runs on the main thread. The
// capture and cleanup timers derive from it. An exception that leaves Action goes
// to the application's unhandled-exception path, never into Qt's event loop.
// Tests call Action() directly instead of waiting for the period.
class EngineTimer : public QObject {
    Q_OBJECT
public:
    enum Modes { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

    explicit EngineTimer(QObject *parent = nullptr);
    ~EngineTimer() override;

    Modes Mode() const { return m_mode; }
    void SetMode(Modes mode);
    qint64 Period() const { return m_period; }
    // Virtual so a timer can keep the period within the range its work allows,
    // whoever sets it.
    virtual void SetPeriod(qint64 milliseconds);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // The work of one tick.
    virtual void Action() = 0;

private:
    void Tick();
    void Apply();

    QTimer m_timer;
    Modes m_mode = ModeOff;
    qint64 m_period = 1000;
    bool m_enabled = false;
};
