#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

// A local date and time (wall clock, whole seconds).
//
// It is a value type: copying a Date copies the moment. The framework's Date
// was a shared object; code that relied on two holders seeing each other's
// changes passes a Date& (or keeps one owner) instead, and code that made a
// copy "by hand" simply assigns.
//
// TotalSeconds counts wall-clock seconds since 1904-01-01 00:00:00 in the same
// calendar, with every day 86,400 seconds long (no time zone and no daylight
// saving shift applied), so TotalSeconds / 60 is a stable minute count and
// dates compare and subtract as their local wall-clock readings do.
//
// The setters roll over: day 32 of January is 1 February, month 13 is January
// of the next year, and zero or negative values roll back (day 0 is the last
// day of the month before).
//
// A default-constructed Date stands on 1904-01-01 00:00:00 (TotalSeconds 0);
// Date::Now() asks the application clock for the current moment.
class Date {
public:
    Date() = default;
    Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    static Date Now();
    static Date FromTotalSeconds(double seconds);
    // The local wall-clock reading of a QDateTime (converted to local time first).
    static Date FromQDateTime(const QDateTime &dateTime);
    // Reads "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (also with a "T" between
    // date and time, and "HH:MM" without seconds). Month 1-12, day within the
    // month, hour 0-23, minute and second 0-59; anything else gives nullopt.
    static std::optional<Date> FromSQLText(const QString &text);

    QDateTime ToQDateTime() const;

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // 1 = Sunday ... 7 = Saturday.
    int DayOfWeek() const;
    // 1 = 1 January.
    int DayOfYear() const;

    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);
    // Sets every part at once, with the same rollover as the single setters.
    void Set(int year, int month, int day, int hour, int minute, int second);

    double TotalSeconds() const { return double(m_seconds); }
    qint64 TotalSecondsInteger() const { return m_seconds; }
    // Fractions of a second are dropped (toward the earlier second). NaN or a
    // value outside the integer range throws OutOfBoundsException.
    void SetTotalSeconds(double seconds);

    QString SQLDate() const;      // "YYYY-MM-DD"
    QString SQLDateTime() const;  // "YYYY-MM-DD HH:MM:SS"
    // Setting from text keeps the time of day for SQLDate and replaces all for
    // SQLDateTime; false (and nothing changed) when the text is not a date.
    bool SetSQLDate(const QString &text);
    bool SetSQLDateTime(const QString &text);

    // Locale-free default texts: "2026-12-16", "Wednesday, 16 December 2026",
    // "09:05", "09:05:07".
    QString ShortDate() const;
    QString LongDate() const;
    QString ShortTime() const;
    QString LongTime() const;

    bool operator==(const Date &other) const = default;
    auto operator<=>(const Date &other) const = default;

private:
    struct Parts {
        qint64 year;
        int month, day, hour, minute, second;
    };
    Parts parts() const;
    void setParts(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second);

    qint64 m_seconds = 0;
};
