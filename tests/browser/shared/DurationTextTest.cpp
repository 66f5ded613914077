/*
 * Feeds typed texts to DurationText::Read and compares both the hours and the reason for refusing.
 * One table is run under two locales, so a row may not depend on which of them is in use. Two
 * smaller tests cover a locale with a decimal mark of its own and the way back from hours to text.
 * The tests share no state and can run in any order.
 */
#include "browser/shared/DurationText.h"

#include <gtest/gtest.h>

namespace {

using Why = DurationText::Refusal;

// Everything either duration field may be given, read in an English and a
// German locale (where "," is the decimal mark).
TEST(DurationTextTest, OneReadingForEveryDurationField)
{
    // A row has either hours and Why::None or nullopt and a reason. Three or four bare digits
    // split before the last two: "130" is 1:30, while "190" would be 1:90 and is refused. One or
    // two digits are whole hours, so "25" is too long. A minus sign outranks length, as the row
    // with the long negative number shows.
    const struct {
        const char *text;
        std::optional<double> hours;
        Why why;
    } cases[] = {
        // blank: worked out later
        {"", 0.0, Why::None},
        {"   ", 0.0, Why::None},
        {":", 0.0, Why::None},
        // hours and minutes, as the screenshot browser shows them
        {"1:30", 1.5, Why::None},
        {" 01:30 ", 1.5, Why::None},
        {"0:05", 0.0833, Why::None},
        {"1:5", 0.0833 + 1, Why::None},
        {"12:", 12.0, Why::None},
        {"0130", 1.5, Why::None},
        {"130", 1.5, Why::None},
        {"2400", 24.0, Why::None},
        {"24:00", 24.0, Why::None},
        // whole and decimal hours, as the entry browser shows them
        {"2", 2.0, Why::None},
        {"1.5", 1.5, Why::None},
        {"1,5", 1.5, Why::None},
        {".5", 0.5, Why::None},
        {"1.", 1.0, Why::None},
        {"0.33333", 0.3333, Why::None},
        {"0.1667", 0.1667, Why::None},
        {"24", 24.0, Why::None},
        // with units
        {"90m", 1.5, Why::None},
        {"90 min", 1.5, Why::None},
        {"45m", 0.75, Why::None},
        {"1h30", 1.5, Why::None},
        {"1h 30m", 1.5, Why::None},
        {"1H30M", 1.5, Why::None},
        {"2h", 2.0, Why::None},
        {"1.5h", 1.5, Why::None},
        {"1,5 h", 1.5, Why::None},
        // negative
        {"-2", std::nullopt, Why::Negative},
        {"-0.25", std::nullopt, Why::Negative},
        {"-1:30", std::nullopt, Why::Negative},
        {"-", std::nullopt, Why::NotADuration},
        // beyond a day's entry
        {"25", std::nullopt, Why::TooLong},
        {"24.01", std::nullopt, Why::TooLong},
        {"24:01", std::nullopt, Why::TooLong},
        {"1500m", std::nullopt, Why::TooLong},
        {"99999999999999999999", std::nullopt, Why::TooLong},
        {"12345", std::nullopt, Why::TooLong},
        {"-99999999999999999999", std::nullopt, Why::Negative},
        // not a duration: never read as its leading number
        {"abc", std::nullopt, Why::NotADuration},
        {"1:75", std::nullopt, Why::NotADuration},
        {"190", std::nullopt, Why::NotADuration},
        {"1h75", std::nullopt, Why::NotADuration},
        {"1:30:00", std::nullopt, Why::NotADuration},
        {":30", std::nullopt, Why::NotADuration},
        {"1.5.2", std::nullopt, Why::NotADuration},
        {"1,5,2", std::nullopt, Why::NotADuration},
        {"1e1", std::nullopt, Why::NotADuration},
        {"&hFF", std::nullopt, Why::NotADuration},
        {"h", std::nullopt, Why::NotADuration},
        {"m", std::nullopt, Why::NotADuration},
        {".", std::nullopt, Why::NotADuration},
        {"1 30", std::nullopt, Why::NotADuration},
        {"nan", std::nullopt, Why::NotADuration},
        {"inf", std::nullopt, Why::NotADuration},
    };
    // Both marks must read in both locales: "1.5" and "1,5" give 1.5 hours in English and in
    // German alike.
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string("\"") + c.text + "\" in " + locale.name().toStdString());
            const DurationText::Reading reading = DurationText::Read(QString::fromLatin1(c.text), locale);
            // An ASSERT, because the hours are dereferenced below; a mismatch ends the whole test,
            // not just this row.
            ASSERT_EQ(reading.Hours.has_value(), c.hours.has_value());
            if (c.hours) {
                // The expected value goes through Currency as well, so the table can hold four
                // decimals: "0:05" is 5 / 60 = 0.08333..., written as 0.0833.
                EXPECT_DOUBLE_EQ(*reading.Hours, DurationText::Currency(*c.hours));
            }
            EXPECT_EQ(reading.Why, c.why);
            // A message is empty exactly when the text was accepted, so each reason used in the
            // table needs a text of its own.
            EXPECT_EQ(DurationText::RefusalMessage(reading.Why).isEmpty(), c.why == Why::None);
        }
    }
}

TEST(DurationTextTest, ALocaleOwnDecimalMarkReads)
{
    // Arabic writes "٫" between the whole and the fraction.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // The mark is asked of Qt, since its locale data decides which one Arabic gets. With "." or
    // "," the test would only repeat rows of the table, so it is skipped.
    const QString mark = arabic.decimalPoint();
    if (mark == QStringLiteral(".") || mark == QStringLiteral(","))
        GTEST_SKIP() << "this Qt gives Arabic a Latin decimal mark";
    EXPECT_EQ(DurationText::Parse(QStringLiteral("1") + mark + QStringLiteral("5"), arabic), 1.5);
    EXPECT_TRUE(DurationText::TypingPattern(arabic).contains(mark));
}

TEST(DurationTextTest, HoursShowAsHoursAndMinutesWithoutCutting)
{
    // Minutes are rounded, not cut: 0.0833 * 60 = 4.998 shows as 00:05. Zero and negative hours
    // show as nothing, and hours past 24 do not wrap.
    const struct {
        double hours;
        const char *text;
    } cases[] = {
        {0, ""}, {-2, ""}, {1.5, "01:30"}, {0.0833, "00:05"}, {24, "24:00"}, {99.99, "99:59"}, {130, "130:00"},
        {0.3333, "00:20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DurationText::FromHours(c.hours).toStdString(), c.text) << c.hours;
}

}  // namespace
