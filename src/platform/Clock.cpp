/*
 * Gives the process one replaceable source of time. Instance() reads an atomic pointer and falls
 * back to a function-local system clock when it is null, so the time can be asked for before
 * anything was installed. Now() and Ticks() are derived from the two virtual readings, so an
 * installed substitute changes them as well.
 */
#include "platform/Clock.h"

#include <atomic>
#include <time.h>

namespace {

class SystemClock : public Clock {
public:
    QDateTime NowDateTime() const override { return QDateTime::currentDateTime(); }
    qint64 Microseconds() const override
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
};

SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

std::atomic<Clock *> g_instance{nullptr};

}  // namespace

Clock::~Clock() = default;

Date Clock::Now() const
{
    return Date::FromQDateTime(NowDateTime());
}

qint64 Clock::Ticks() const
{
    // Multiplies before dividing, so parts of a second survive: 50000 microseconds give 3 ticks,
    // where dividing first would give 0.
    return Microseconds() * 60 / 1000000;
}

Clock &Clock::Instance()
{
    Clock *c = g_instance.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void Clock::SetInstance(Clock *clock)
{
    g_instance.store(clock, std::memory_order_release);
}

Clock &Clock::System()
{
    return systemClock();
}

FakeClock::FakeClock(const QDateTime &start)
    : m_wallMs(start.isValid() ? start.toMSecsSinceEpoch()
                               : QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::LocalTime).toMSecsSinceEpoch()),
      m_monotonicUs(0)
{
}

FakeClock::~FakeClock()
{
    Clock *self = this;
    // Clears the pointer only if it still names this clock; a clock installed later stays in
    // force.
    g_instance.compare_exchange_strong(self, nullptr);
}

QDateTime FakeClock::NowDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(m_wallMs.loadAcquire(), Qt::LocalTime);
}

qint64 FakeClock::Microseconds() const
{
    return m_monotonicUs.loadAcquire();
}

void FakeClock::Install()
{
    SetInstance(this);
}

void FakeClock::SetNow(const QDateTime &now)
{
    m_wallMs.storeRelease(now.toMSecsSinceEpoch());
}

void FakeClock::SetNow(const Date &now)
{
    SetNow(now.ToQDateTime());
}

void FakeClock::AdvanceMilliseconds(qint64 ms)
{
    m_wallMs.fetchAndAddOrdered(ms);
    m_monotonicUs.fetchAndAddOrdered(ms * 1000);
}
