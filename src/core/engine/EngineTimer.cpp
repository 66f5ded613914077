#include "core/engine/EngineTimer.h"

#include "core/app/UnhandledExceptionRouter.h"

#include <limits>

EngineTimer::EngineTimer(QObject *parent) : QObject(parent)
{
    // The coarse default may fire up to 5% early, which would put two captures
    // into one minute's file name.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &EngineTimer::Tick);
}

EngineTimer::~EngineTimer() = default;

void EngineTimer::SetMode(Modes mode)
{
    m_mode = mode;
    Apply();
}

void EngineTimer::SetPeriod(qint64 milliseconds)
{
    m_period = milliseconds;
    Apply();
}

void EngineTimer::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    Apply();
}

void EngineTimer::Apply()
{
    if (!m_enabled || m_mode == ModeOff) {
        m_timer.stop();
        return;
    }
    // QTimer takes an int; a period beyond that (or below 0) is clamped rather
    // than wrapped into a nonsense interval.
    qint64 period = m_period;
    if (period < 0)
        period = 0;
    if (period > std::numeric_limits<int>::max())
        period = std::numeric_limits<int>::max();
    m_timer.setSingleShot(m_mode == ModeSingle);
    m_timer.start(static_cast<int>(period));
}

void EngineTimer::Tick()
{
    if (m_mode == ModeSingle) {
        // A single-shot timer turns itself off before its action, as the
        // framework's does, so the action may re-arm it.
        m_mode = ModeOff;
        m_timer.stop();
    }
    UnhandledExceptionRouter::Guard([this] { Action(); });
}
