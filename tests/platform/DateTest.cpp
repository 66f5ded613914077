/*
 * Pins down Date as a calendar reading in whole seconds, and Clock as the replaceable source of
 * the current one. The rollover and SQL checks start from text or numbers and compare through
 * SQLDateTime, so a mistake in that text form also shows up as a rollover failure. The QDateTime
 * conversions count on the process running in the Europe/Berlin time zone. The clock test puts a
 * fake in place for one block only, because Date::Now and Clock::Instance answer from whichever
 * clock is installed.
 */
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

namespace {

// Chooses the setter in SettersRollOver. A failure prints it as a number counted from 0, so "part
// 2=32" means SetDay(32).
enum class Part { Year, Month, Day, Hour, Minute, Second };

// One call of one setter. `expected` is the full date and time, so a setter that disturbs an
// unrelated field fails as well.
struct RollCase {
    const char *start;
    Part part;
    int value;
    const char *expected;
};

TEST(DateTest, SettersRollOver)
{
    // Values out of range carry into the larger fields and are neither refused nor clamped. Day 0
    // is the last day of the month before, day -1 the one before that. Month 25 of 2026 is two
    // years past month 1, so January 2028. A day the new month lacks runs on: 31 January set to
    // month 2 is three days past 28 February, hence 3 March.
    const RollCase cases[] = {
        {"2026-01-15 10:00:00", Part::Day, 32, "2026-02-01 10:00:00"},
        {"2026-12-15 10:00:00", Part::Day, 32, "2027-01-01 10:00:00"},
        {"2026-03-15 10:00:00", Part::Day, 0, "2026-02-28 10:00:00"},
        {"2024-03-15 10:00:00", Part::Day, 0, "2024-02-29 10:00:00"},
        {"2026-03-15 10:00:00", Part::Day, -1, "2026-02-27 10:00:00"},
        {"2026-05-15 10:00:00", Part::Month, 13, "2027-01-15 10:00:00"},
        {"2026-05-15 10:00:00", Part::Month, 0, "2025-12-15 10:00:00"},
        {"2026-05-15 10:00:00", Part::Month, -11, "2025-01-15 10:00:00"},
        {"2026-05-15 10:00:00", Part::Month, 25, "2028-01-15 10:00:00"},
        {"2026-01-31 10:00:00", Part::Month, 2, "2026-03-03 10:00:00"},
        {"2024-02-29 10:00:00", Part::Year, 2025, "2025-03-01 10:00:00"},
        {"2026-01-01 10:00:00", Part::Hour, 24, "2026-01-02 00:00:00"},
        {"2026-01-01 10:00:00", Part::Hour, -1, "2025-12-31 23:00:00"},
        {"2026-01-01 10:00:00", Part::Minute, 90, "2026-01-01 11:30:00"},
        {"2026-12-31 23:59:00", Part::Second, 60, "2027-01-01 00:00:00"},
        {"2026-01-01 00:00:00", Part::Second, -1, "2025-12-31 23:59:59"},
    };
    for (const RollCase &c : cases) {
        // `start` has to be a text FromSQLText accepts, as the optional is read here without a
        // check.
        Date d = *Date::FromSQLText(QString::fromLatin1(c.start));
        switch (c.part) {
        case Part::Year: d.SetYear(c.value); break;
        case Part::Month: d.SetMonth(c.value); break;
        case Part::Day: d.SetDay(c.value); break;
        case Part::Hour: d.SetHour(c.value); break;
        case Part::Minute: d.SetMinute(c.value); break;
        case Part::Second: d.SetSecond(c.value); break;
        }
        EXPECT_EQ(d.SQLDateTime(), QString::fromLatin1(c.expected)) << c.start << " part " << int(c.part) << "=" << c.value;
    }
}

TEST(DateTest, SQLTextsReadAndWrite)
{
    // Month, day and hour may have one digit, the separator may be a space or a T, and spaces
    // around the text are ignored. Missing seconds, or a missing time, count as zero.
    const std::pair<const char *, const char *> good[] = {
        {"2026-03-04", "2026-03-04 00:00:00"},
        {"2026-03-04 05:06:07", "2026-03-04 05:06:07"},
        {"2026-3-4 5:06:07", "2026-03-04 05:06:07"},
        {"2026-03-04T23:59", "2026-03-04 23:59:00"},
        {"  2024-02-29 00:00:00 ", "2024-02-29 00:00:00"},
        {"0999-01-01", "0999-01-01 00:00:00"},
        {"2026-12-31T23:59:59", "2026-12-31 23:59:59"},
        {"2024-02-29 12:00", "2024-02-29 12:00:00"},
        {"2026-1-05 09:00:00", "2026-01-05 09:00:00"},
        {"2026-01-05 9:00:00", "2026-01-05 09:00:00"},
    };
    for (const auto &[text, expected] : good) {
        const std::optional<Date> d = Date::FromSQLText(QString::fromLatin1(text));
        ASSERT_TRUE(d.has_value()) << text;
        EXPECT_EQ(d->SQLDateTime(), QString::fromLatin1(expected));
    }
    // Reading does not roll over as the setters do: hour 24, second 60 and 29 February 2026 are
    // refused. Minutes and seconds need both digits, unlike the hour.
    for (const char *bad : {"", "2026-13-01", "2026-02-29", "2026-01-32", "2026-01-01 24:00:00", "2026/01/01",
                            "2026-01-01 10:60", "20260101", "2026-01-01x", "2026-00-10", "2026-04-31 00:00:00",
                            "2026-01-01 23:59:60", "2026-01-01 1a:00:00", "2026-01-01_10:00:00", "2026-01-0a",
                            "2026-01-01 10:00:0 "})
        EXPECT_FALSE(Date::FromSQLText(QString::fromLatin1(bad)).has_value()) << bad;

    Date d(2026, 7, 8, 9, 10, 11);
    EXPECT_EQ(d.SQLDate(), QStringLiteral("2026-07-08"));
    EXPECT_TRUE(d.SetSQLDate(QStringLiteral("2025-01-02")));
    // Setting only the date keeps the time of day.
    EXPECT_EQ(d.SQLDateTime(), QStringLiteral("2025-01-02 09:10:11"));
    EXPECT_FALSE(d.SetSQLDateTime(QStringLiteral("garbage")));
    // A text that cannot be read leaves the date as it was, not half changed.
    EXPECT_EQ(d.SQLDateTime(), QStringLiteral("2025-01-02 09:10:11"));
    EXPECT_TRUE(d.SetSQLDateTime(QStringLiteral("2025-01-03 04:05:06")));
    EXPECT_EQ(d, Date(2025, 1, 3, 4, 5, 6));
}

TEST(DateTest, WeekdayYearDayAndTexts)
{
    // 1900 is divisible by 100 but not by 400, so it is no leap year and 1 March is day 31 + 28 +
    // 1 = 60. 2024 is one and ends on day 366.
    const std::tuple<int, int, int, int, int> cases[] = {
        // y, m, d, day of week (1 = Sunday), day of year
        {2026, 12, 16, 4, 350}, {2026, 12, 13, 1, 347}, {2026, 12, 19, 7, 353},
        {1904, 1, 1, 6, 1},     {2024, 12, 31, 3, 366}, {1900, 3, 1, 5, 60},
    };
    for (const auto &[y, m, d, dow, doy] : cases) {
        const Date date(y, m, d);
        EXPECT_EQ(date.DayOfWeek(), dow) << y << "-" << m << "-" << d;
        EXPECT_EQ(date.DayOfYear(), doy) << y << "-" << m << "-" << d;
    }
    const Date d(2026, 12, 16, 9, 5, 7);
    EXPECT_EQ(d.ShortDate(), QStringLiteral("2026-12-16"));
    EXPECT_EQ(d.LongDate(), QStringLiteral("Wednesday, 16 December 2026"));
    EXPECT_EQ(d.ShortTime(), QStringLiteral("09:05"));
    EXPECT_EQ(d.LongTime(), QStringLiteral("09:05:07"));
}

TEST(DateTest, TotalSecondsIsAWallClockCountFrom1904)
{
    EXPECT_EQ(Date(1904, 1, 1).TotalSeconds(), 0);
    // One day, one minute and one second: 86400 + 60 + 1.
    EXPECT_EQ(Date(1904, 1, 2, 0, 1, 1).TotalSeconds(), 86461);
    // The daylight-saving change in the test zone (Europe/Berlin, 29 March 2026)
    // does not bend the count: every day is 86,400 seconds, so minutes are stable.
    EXPECT_EQ(Date(2026, 3, 30).TotalSeconds() - Date(2026, 3, 29).TotalSeconds(), 86400);
    Date d;
    // A fraction is dropped, not rounded up to the next second.
    d.SetTotalSeconds(Date(2026, 5, 6, 7, 8, 9).TotalSeconds() + 0.75);
    EXPECT_EQ(d, Date(2026, 5, 6, 7, 8, 9));
    // Below zero the fraction goes down, not towards zero: -0.5 becomes second -1, the last one of
    // 1903. Cutting it off would give midnight of 1 January 1904.
    d.SetTotalSeconds(-0.5);
    EXPECT_EQ(d.SQLDateTime(), QStringLiteral("1903-12-31 23:59:59"));
    EXPECT_THROW(d.SetTotalSeconds(std::nan("")), OutOfBoundsException);
    EXPECT_THROW(d.SetTotalSeconds(1e300), OutOfBoundsException);
    EXPECT_LT(Date(2026, 1, 1), Date(2026, 1, 1, 0, 0, 1));
}

TEST(DateTest, QDateTimeRoundTripInLocalTime)
{
    const Date d(2026, 7, 1, 12, 30, 0);
    const QDateTime q = d.ToQDateTime();
    EXPECT_EQ(q.toUTC().time(), QTime(10, 30));  // Berlin summer time, UTC+2
    EXPECT_EQ(Date::FromQDateTime(q), d);
    // A QDateTime in another time zone is converted to local time first: 12:00 UTC in January is
    // 13:00 in Berlin, at UTC+1.
    EXPECT_EQ(Date::FromQDateTime(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)), Date(2026, 1, 1, 13, 0, 0));
}

TEST(DateTest, CopiesAreIndependent)
{
    Date a(2026, 1, 1);
    Date b = a;
    b.SetDay(2);
    EXPECT_EQ(a.Day(), 1);
    EXPECT_EQ(b.Day(), 2);
}

TEST(ClockTest, FakeClockDrivesNowAndTicks)
{
    {
        FakeClock clock(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::LocalTime));
        clock.Install();
        EXPECT_EQ(Date::Now(), Date(2026, 2, 3, 4, 5, 6));
        const qint64 ticks = Clock::Instance().Ticks();
        const qint64 us = Clock::Instance().Microseconds();
        clock.AdvanceMilliseconds(1500);
        // Ticks run at 60 a second, so 1.5 seconds are 90 of them.
        EXPECT_EQ(Clock::Instance().Ticks() - ticks, 90);
        EXPECT_EQ(Clock::Instance().Microseconds() - us, 1500000);
        // The clock stands at 04:05:07.5 now, and the Date leaves out the half second.
        EXPECT_EQ(Clock::Instance().Now(), Date(2026, 2, 3, 4, 5, 7));
        clock.SetNow(Date(2030, 1, 1));
        EXPECT_EQ(Clock::Instance().NowDateTime().date(), QDate(2030, 1, 1));
    }
    // The fake uninstalled itself: the system clock is back and moves forward.
    const qint64 a = Clock::Instance().Microseconds();
    EXPECT_GE(Clock::Instance().Microseconds(), a);
    EXPECT_GT(Date::Now().Year(), 2020);
}

}  // namespace
