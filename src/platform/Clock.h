#pragma once

#include "platform/Date.h"

#include <QDateTime>
#include <QAtomicInteger>
#include <QtGlobal>

// The one place every timer decision and date computation asks for the time.
// The system clock is installed by default; tests install a FakeClock so that
// nothing waits for real time to pass.
class Clock {
public:
    virtual ~Clock();

    // The current local date and time.
    virtual QDateTime NowDateTime() const = 0;
    // A monotonic count of microseconds from an arbitrary start; it never goes
    // back when the wall clock is set.
    virtual qint64 Microseconds() const = 0;

    Date Now() const;
    // The framework's tick count: 60 per second, monotonic.
    qint64 Ticks() const;

    // The clock in force (the system clock unless a test installed another).
    static Clock &Instance();
    // Installs `clock` (not owned; it must outlive its installation), or the
    // system clock again when given nullptr.
    static void SetInstance(Clock *clock);
    static Clock &System();
};

// A clock whose time moves only when told. It uninstalls itself when it is
// destroyed while installed.
class FakeClock : public Clock {
public:
    // Starts at the given local moment (default 2026-01-05 09:00:00 local) with
    // the monotonic count at zero.
    explicit FakeClock(const QDateTime &start = QDateTime());
    ~FakeClock() override;

    QDateTime NowDateTime() const override;
    qint64 Microseconds() const override;

    // Makes this the clock in force.
    void Install();

    void SetNow(const QDateTime &now);
    void SetNow(const Date &now);
    // Moves the wall clock and the monotonic count forward together.
    void AdvanceMilliseconds(qint64 ms);
    void AdvanceSeconds(qint64 seconds) { AdvanceMilliseconds(seconds * 1000); }

private:
    QAtomicInteger<qint64> m_wallMs;
    QAtomicInteger<qint64> m_monotonicUs;
};
