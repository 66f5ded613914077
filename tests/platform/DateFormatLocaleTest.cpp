#include "platform/DateFormatLocale.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QChar kNarrowNoBreakSpace(0x202F);

struct StyleCase {
    const char *locale;
    DateFormatLocale::Style date;
    DateFormatLocale::Style time;
    QString expected;
};

}  // namespace

// 2026-12-16 is a Wednesday; 21:05:07 is in the evening, so a 12-hour locale
// shows PM (ICU 72 puts a narrow no-break space before it).
TEST(DateFormatLocaleTest, StylesOfTwoLocales)
{
    const Date moment(2026, 12, 16, 21, 5, 7);
    const QString pm = QString(kNarrowNoBreakSpace) + QStringLiteral("PM");
    using S = DateFormatLocale;
    const StyleCase cases[] = {
        {"en_US", S::kShort, S::kNone, QStringLiteral("12/16/26")},
        {"en_US", S::kMedium, S::kNone, QStringLiteral("Dec 16, 2026")},
        {"en_US", S::kLong, S::kNone, QStringLiteral("December 16, 2026")},
        {"en_US", S::kFull, S::kNone, QStringLiteral("Wednesday, December 16, 2026")},
        {"en_US", S::kNone, S::kShort, QStringLiteral("9:05") + pm},
        {"en_US", S::kNone, S::kMedium, QStringLiteral("9:05:07") + pm},
        {"en_US", S::kShort, S::kShort, QStringLiteral("12/16/26, 9:05") + pm},
        {"de_DE", S::kShort, S::kNone, QStringLiteral("16.12.26")},
        {"de_DE", S::kMedium, S::kNone, QStringLiteral("16.12.2026")},
        {"de_DE", S::kLong, S::kNone, QStringLiteral("16. Dezember 2026")},
        {"de_DE", S::kFull, S::kNone, QStringLiteral("Mittwoch, 16. Dezember 2026")},
        {"de_DE", S::kNone, S::kShort, QStringLiteral("21:05")},
        {"de_DE", S::kNone, S::kMedium, QStringLiteral("21:05:07")},
        {"de_DE", S::kShort, S::kShort, QStringLiteral("16.12.26, 21:05")},
        {"de_DE.UTF-8", S::kShort, S::kNone, QStringLiteral("16.12.26")},
        {"en_US", S::kNone, S::kNone, QString()},
    };
    for (const StyleCase &c : cases) {
        DateFormatLocale format{QString::fromLatin1(c.locale)};
        EXPECT_EQ(format.Format(moment, c.date, c.time), c.expected)
            << c.locale << " " << int(c.date) << "/" << int(c.time);
    }
}

// The Date is a wall-clock reading: it is shown as it stands whatever the
// process's time zone, also inside a daylight-saving gap of that zone.
TEST(DateFormatLocaleTest, WallClockReadingIsShownUnshifted)
{
    const QByteArray oldTz = qgetenv("TZ");
    ScopeGuard restore([&] {
        qputenv("TZ", oldTz);
        ::tzset();
    });
    qputenv("TZ", "America/New_York");
    ::tzset();
    DateFormatLocale format{QStringLiteral("de_DE")};
    EXPECT_EQ(format.Format(Date(2026, 3, 8, 2, 30, 0), DateFormatLocale::kMedium, DateFormatLocale::kMedium),
              QStringLiteral("08.03.2026, 02:30:00"));
    EXPECT_EQ(format.Format(Date(1904, 1, 1, 0, 0, 0), DateFormatLocale::kMedium, DateFormatLocale::kNone),
              QStringLiteral("01.01.1904"));
}

TEST(DateFormatLocaleTest, CurrentLocaleComesFromTheSeamThenTheEnvironment)
{
    ScopeGuard reset([] { DateFormatLocale::SetCurrentLocale(QString()); });
    const Date moment(2026, 12, 16, 21, 5, 7);
    // The test process runs under LC_ALL=C.UTF-8: the POSIX locale.
    EXPECT_EQ(DateFormatLocale::CurrentLocale(), qEnvironmentVariable("LC_ALL"));
    DateFormatLocale::SetCurrentLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(DateFormatLocale().Format(moment, DateFormatLocale::kShort, DateFormatLocale::kNone),
              QStringLiteral("16.12.26"));
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EXPECT_EQ(DateFormatLocale().Format(moment, DateFormatLocale::kShort, DateFormatLocale::kNone),
              QStringLiteral("12/16/26"));
    EXPECT_EQ(DateFormatLocale::CurrentSeparators().decimal, QStringLiteral("."));
    DateFormatLocale::SetCurrentLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(DateFormatLocale::CurrentSeparators().decimal, QStringLiteral(","));
}

TEST(DateFormatLocaleTest, StyleNames)
{
    EXPECT_EQ(DateFormatLocale::StyleByName(QStringLiteral("full")), DateFormatLocale::kFull);
    EXPECT_EQ(DateFormatLocale::StyleByName(QStringLiteral("Long")), DateFormatLocale::kLong);
    EXPECT_EQ(DateFormatLocale::StyleByName(QStringLiteral("MEDIUM")), DateFormatLocale::kMedium);
    EXPECT_EQ(DateFormatLocale::StyleByName(QStringLiteral("Short")), DateFormatLocale::kShort);
    EXPECT_EQ(DateFormatLocale::StyleByName(QStringLiteral("None")), DateFormatLocale::kNone);
    EXPECT_FALSE(DateFormatLocale::StyleByName(QStringLiteral("Tiny")).has_value());
}

// Number patterns keep their own "." and "," and print the locale's.
TEST(DateFormatLocaleTest, NumberPatternsTakeTheLocaleSeparators)
{
    const struct {
        const char *locale;
        double value;
        const char *pattern;
        QString expected;
    } cases[] = {
        {"en_US", 1234567.891, "#,##0.00", QStringLiteral("1,234,567.89")},
        {"de_DE", 1234567.891, "#,##0.00", QStringLiteral("1.234.567,89")},
        {"de_DE", -0.5, "##.0", QStringLiteral("-,5")},
        {"de_DE", 12, "0.00 (approx.)", QStringLiteral("12,00 (approx.)")},
        {"fr_FR", 1234.5, "#,##0.0", QStringLiteral("1") + QChar(0x202F) + QStringLiteral("234,5")},
    };
    for (const auto &c : cases) {
        const NumberSeparators separators = DateFormatLocale(QString::fromLatin1(c.locale)).Separators();
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern), separators), c.expected) << c.locale << " " << c.pattern;
    }
    // The form without separators is unchanged.
    EXPECT_EQ(Format(1234567.891, QStringLiteral("#,##0.00")), QStringLiteral("1,234,567.89"));
}

namespace {

struct Moment {
    int year, month, day, hour, minute, second;
};

// What ICU shows for a moment in a few styles, written out here by hand so
// that no kept text can stand in for its own expectation.
QString expectedText(const char *locale, DateFormatLocale::Style date, DateFormatLocale::Style time, const Moment &m)
{
    using S = DateFormatLocale;
    const QString hms = QString::asprintf("%02d:%02d:%02d", m.hour, m.minute, m.second);
    const QString ymd = QString::asprintf("%02d.%02d.%d", m.day, m.month, m.year);
    if (qstrcmp(locale, "de_DE") == 0) {
        if (date == S::kMedium && time == S::kNone)
            return ymd;
        if (date == S::kShort && time == S::kNone)
            return QString::asprintf("%02d.%02d.%02d", m.day, m.month, m.year % 100);
        if (date == S::kNone && time == S::kMedium)
            return hms;
        if (date == S::kMedium && time == S::kMedium)
            return ymd + QStringLiteral(", ") + hms;
    } else if (qstrcmp(locale, "en_US") == 0 && date == S::kShort && time == S::kNone) {
        return QString::asprintf("%d/%d/%02d", m.month, m.day, m.year % 100);
    }
    ADD_FAILURE() << "no expectation for " << locale;
    return QString();
}

}  // namespace

// Each text comes from its own locale, styles and reading, however many
// formatters asked for its neighbours before: the same moment in two locales
// and four styles in turns, moments a second, a minute and a day apart, and
// either side of midnight on both sides of both epochs (1904 and 1970); every
// moment asked twice, the second time of kept texts.
TEST(DateFormatLocaleTest, KeptTextsAreTheirOwnLocalesStylesAndReadings)
{
    using S = DateFormatLocale;
    const Moment moments[] = {
        {2026, 12, 16, 21, 5, 7},  {2026, 12, 16, 21, 5, 8},  {2026, 12, 16, 21, 6, 8},  {2026, 12, 17, 21, 6, 8},
        {2026, 12, 16, 23, 59, 59}, {2026, 12, 17, 0, 0, 0},  {1904, 1, 1, 0, 0, 0},     {1903, 12, 31, 23, 59, 59},
        {1903, 12, 31, 0, 0, 0},    {1903, 12, 30, 23, 59, 59}, {1970, 1, 1, 0, 0, 0},   {1969, 12, 31, 23, 59, 59},
        {1900, 3, 1, 12, 0, 0},     {2099, 2, 28, 23, 59, 59},
    };
    const struct {
        const char *locale;
        S::Style date, time;
    } styles[] = {
        {"de_DE", S::kMedium, S::kNone}, {"en_US", S::kShort, S::kNone}, {"de_DE", S::kShort, S::kNone},
        {"de_DE", S::kNone, S::kMedium}, {"de_DE", S::kMedium, S::kMedium},
    };
    // One formatter per case, and another set made afresh for the second
    // round, as each report run makes its own.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<DateFormatLocale>> formats;
        for (const auto &style : styles)
            formats.push_back(std::make_unique<DateFormatLocale>(QString::fromLatin1(style.locale)));
        for (const Moment &m : moments) {
            const Date date(m.year, m.month, m.day, m.hour, m.minute, m.second);
            for (size_t i = 0; i < std::size(styles); ++i)
                EXPECT_EQ(formats[i]->Format(date, styles[i].date, styles[i].time),
                          expectedText(styles[i].locale, styles[i].date, styles[i].time, m))
                    << "round " << round << ", " << styles[i].locale << " " << int(styles[i].date) << "/"
                    << int(styles[i].time) << ", " << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":"
                    << m.minute << ":" << m.second;
        }
    }
}

// The process keeps no more texts than its bound, and a text forgotten with
// the rest is made again right.
TEST(DateFormatLocaleTest, KeptTextsStayWithinTheirBound)
{
    DateFormatLocale format{QStringLiteral("de_DE")};
    const int count = int(DateFormatLocale::kKeptTextsBound) * 2 + 7;
    qsizetype most = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            const Moment m{2026, 3, 1 + i / 86400, i / 3600 % 24, i / 60 % 60, i % 60};
            const Date date(m.year, m.month, m.day, m.hour, m.minute, m.second);
            ASSERT_EQ(format.Format(date, DateFormatLocale::kNone, DateFormatLocale::kMedium),
                      expectedText("de_DE", DateFormatLocale::kNone, DateFormatLocale::kMedium, m))
                << "pass " << pass << ", second " << i;
            most = std::max(most, DateFormatLocale::KeptTexts());
        }
    }
    EXPECT_LE(most, DateFormatLocale::kKeptTextsBound);
    EXPECT_GT(most, DateFormatLocale::kKeptTextsBound / 2);
}

// Report runs format on worker threads while the window formats too: threads
// of two locales asking for the same moments at once each get their own
// locale's texts.
TEST(DateFormatLocaleTest, ThreadsShareTheKeptTextsSafely)
{
    std::atomic<int> wrong{0};
    auto work = [&](const char *locale, DateFormatLocale::Style date) {
        DateFormatLocale format{QString::fromLatin1(locale)};
        for (int i = 0; i < 3000; ++i) {
            const Moment m{2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60};
            const Date when(m.year, m.month, m.day, m.hour, m.minute, m.second);
            if (format.Format(when, date, DateFormatLocale::kNone) != expectedText(locale, date, DateFormatLocale::kNone, m))
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(work, "de_DE", DateFormatLocale::kMedium);
    threads.emplace_back(work, "en_US", DateFormatLocale::kShort);
    threads.emplace_back(work, "de_DE", DateFormatLocale::kShort);
    threads.emplace_back(work, "en_US", DateFormatLocale::kShort);
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
