#include "platform/DateFormatLocale.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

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
