/*
 * Keeps a moment as one signed count of wall-clock seconds and works the calendar out of it on
 * demand. parts() splits the count into fields and setParts() joins fields into a count, so a
 * single-field setter reads the parts, swaps one and writes them all back. SQL text passes through
 * FromSQLText, which checks ranges first because setParts would roll bad values over instead of
 * refusing them. The calendar helpers count days from 1970; kEpochDays shifts them to 1904.
 */
#include "platform/Date.h"

#include "platform/Clock.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Days from 1970-01-01 of a proleptic Gregorian date (any month value is
// brought into 1..12 by the caller).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Years are counted from March, which puts 29 February last, so January and February belong to
    // the year before: 1904-01-01 is worked out with y = 1903.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // 153 / 5 spreads the 31- and 30-day months from March on: January is month 10 there, and (153
    // * 10 + 2) / 5 = 306 days after 1 March.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1904-01-01 this gives 4 * 146097 + 110973 - 719468 = -24107.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same March-based years; both must change together.
void civilFromDays(qint64 z, qint64 &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last day of an era, 146096, gives 145999
    // / 365 = 399; undivided by this correction it would give year 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// Rounds down where C++ division rounds toward zero. Second -1 must fall on day -1 (23:59:59 on
// 1903-12-31), not on day 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

const qint64 kEpochDays = daysFromCivil(1904, 1, 1);

QString pad(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// Needs m in 1..12, as it indexes the table; FromSQLText tests the month first and relies on ||
// stopping there. 1900 has 28 days in February, 2000 has 29.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

}  // namespace

Date::Date(int year, int month, int day, int hour, int minute, int second)
{
    setParts(year, month, day, hour, minute, second);
}

Date Date::Now()
{
    return Clock::Instance().Now();
}

Date Date::FromTotalSeconds(double seconds)
{
    Date d;
    d.SetTotalSeconds(seconds);
    return d;
}

Date Date::FromQDateTime(const QDateTime &dateTime)
{
    // Milliseconds are dropped below, since a Date holds whole seconds.
    const QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return Date(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

namespace {

// Two or four ASCII digits at `at`; -1 when any is not one.
int digitsAt(const QString &text, qsizetype at, int count)
{
    // The caller makes sure that at + count lies within the text; here that follows from the
    // length test in FromSQLText.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

}  // namespace

std::optional<Date> Date::FromSQLText(const QString &text)
{
    // The form the database writes ("2026-01-05" or "2026-01-05 09:00:00",
    // minutes alone allowed) read without the expression: report runs read
    // it for every row.
    const qsizetype n = text.size();
    if ((n == 10 || n == 16 || n == 19) && text[4] == u'-' && text[7] == u'-' &&
        (n == 10 || ((text[10] == u' ' || text[10] == u'T') && text[13] == u':' && (n == 16 || text[16] == u':')))) {
        const int y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        const int h = n > 10 ? digitsAt(text, 11, 2) : 0;
        const int mi = n > 10 ? digitsAt(text, 14, 2) : 0;
        const int s = n > 16 ? digitsAt(text, 17, 2) : 0;
        // A non-digit falls through to the expression below, while digits that name no real date
        // are refused at once.
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && s >= 0) {
            // Without this test the constructor would roll 2026-02-30 over to 2 March. Digits
            // cannot give a negative value, so the time needs upper limits only.
            if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
                return std::nullopt;
            return Date(y, mo, d, h, mi, s);
        }
    }
    // Takes what the fixed positions above cannot, such as "2026-1-5" or surrounding spaces.
    // Static, so it is built once.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int y = m.captured(1).toInt();
    const int mo = m.captured(2).toInt();
    const int d = m.captured(3).toInt();
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return Date(y, mo, d, h, mi, s);
}

QDateTime Date::ToQDateTime() const
{
    const Parts p = parts();
    return QDateTime(QDate(int(p.year), p.month, p.day), QTime(p.hour, p.minute, p.second), Qt::LocalTime);
}

Date::Parts Date::parts() const
{
    // Floor division keeps secs within 0..86399 even before 1904, so the time fields never come
    // out negative.
    const qint64 days = floorDiv(m_seconds, kSecondsPerDay);
    const qint64 secs = m_seconds - days * kSecondsPerDay;
    Parts p;
    civilFromDays(days + kEpochDays, p.year, p.month, p.day);
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    return p;
}

void Date::setParts(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second)
{
    // Month first, so that month 13 or 0 carries into the year; the day, hour,
    // minute and second then carry through plain arithmetic on the count.
    const qint64 m0 = month - 1;
    // Month 13 gives m0 = 12, so one year is added and m is 1; month 0 gives m0 = -1, so one year
    // is taken off and m is 12.
    const qint64 y = year + floorDiv(m0, 12);
    const qint64 m = m0 - floorDiv(m0, 12) * 12 + 1;
    // Counting on from the first of the month lets any day carry: 31 January 2026 set to month 2
    // becomes 1 February plus 30 days, 3 March. The order of single setters therefore matters, and
    // Set avoids it.
    const qint64 days = daysFromCivil(y, m, 1) - kEpochDays + (day - 1);
    m_seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

int Date::Year() const { return int(parts().year); }
int Date::Month() const { return parts().month; }
int Date::Day() const { return parts().day; }
int Date::Hour() const { return parts().hour; }
int Date::Minute() const { return parts().minute; }
int Date::Second() const { return parts().second; }

int Date::DayOfWeek() const
{
    // 1904-01-01 was a Friday (6).
    const qint64 days = floorDiv(m_seconds, kSecondsPerDay);
    // The remainder is negative for early dates, so 7 is added and the remainder taken again: day
    // -6 gives -1, then 6, then 7 for Saturday.
    return int(((days + 5) % 7 + 7) % 7) + 1;
}

int Date::DayOfYear() const
{
    const Parts p = parts();
    return int(daysFromCivil(p.year, p.month, p.day) - daysFromCivil(p.year, 1, 1)) + 1;
}

void Date::SetYear(int year)
{
    const Parts p = parts();
    setParts(year, p.month, p.day, p.hour, p.minute, p.second);
}

void Date::SetMonth(int month)
{
    const Parts p = parts();
    setParts(p.year, month, p.day, p.hour, p.minute, p.second);
}

void Date::SetDay(int day)
{
    const Parts p = parts();
    setParts(p.year, p.month, day, p.hour, p.minute, p.second);
}

void Date::SetHour(int hour)
{
    const Parts p = parts();
    setParts(p.year, p.month, p.day, hour, p.minute, p.second);
}

void Date::SetMinute(int minute)
{
    const Parts p = parts();
    setParts(p.year, p.month, p.day, p.hour, minute, p.second);
}

void Date::SetSecond(int second)
{
    const Parts p = parts();
    setParts(p.year, p.month, p.day, p.hour, p.minute, second);
}

void Date::Set(int year, int month, int day, int hour, int minute, int second)
{
    setParts(year, month, day, hour, minute, second);
}

void Date::SetTotalSeconds(double seconds)
{
    // About 30 million years either way: far beyond any real date, and small
    // enough that the calendar arithmetic never overflows.
    constexpr double kLimit = 1e15;
    // Written as a negated range test because NaN fails every comparison and so is refused too.
    if (!(seconds >= -kLimit && seconds <= kLimit))
        throw OutOfBoundsException(QStringLiteral("A date's seconds are out of range"));
    // Floor, not truncation: -0.5 becomes -1, the earlier second.
    m_seconds = CheckedToInt64(std::floor(seconds));
}

QString Date::SQLDate() const
{
    const Parts p = parts();
    return pad(p.year, 4) + QLatin1Char('-') + pad(p.month, 2) + QLatin1Char('-') + pad(p.day, 2);
}

QString Date::SQLDateTime() const
{
    return SQLDate() + QLatin1Char(' ') + LongTime();
}

bool Date::SetSQLDate(const QString &text)
{
    const std::optional<Date> d = FromSQLText(text);
    if (!d)
        return false;
    // The time of day comes from this Date, even when the text carries one of its own.
    const Parts p = parts();
    const Parts n = d->parts();
    setParts(n.year, n.month, n.day, p.hour, p.minute, p.second);
    return true;
}

bool Date::SetSQLDateTime(const QString &text)
{
    const std::optional<Date> d = FromSQLText(text);
    if (!d)
        return false;
    *this = *d;
    return true;
}

QString Date::ShortDate() const
{
    return SQLDate();
}

QString Date::LongDate() const
{
    static const char *const dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    static const char *const monthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                             "August", "September", "October", "November", "December"};
    const Parts p = parts();
    return QStringLiteral("%1, %2 %3 %4")
        .arg(QLatin1String(dayNames[DayOfWeek() - 1]))
        .arg(p.day)
        .arg(QLatin1String(monthNames[p.month - 1]))
        .arg(p.year);
}

QString Date::ShortTime() const
{
    const Parts p = parts();
    return pad(p.hour, 2) + QLatin1Char(':') + pad(p.minute, 2);
}

QString Date::LongTime() const
{
    const Parts p = parts();
    return ShortTime() + QLatin1Char(':') + pad(p.second, 2);
}
