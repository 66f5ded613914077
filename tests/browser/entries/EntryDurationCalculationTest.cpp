/*
 * Checks how the length of an entry is worked out: rounding a span of time up to steps, writing
 * hours as field text, finding the last capture of a day and reading a capture's time from its
 * file name. Each test walks a table of cases and hands every row to one static function of the
 * calculation class, with the row's own data in the failure message. The field text is also fed
 * back through the duration parser, so the two must agree. The time zone of the process is the one
 * state shared between tests, and the test that changes it puts it back.
 */
#include "browser/shared/DurationText.h"
#include "browser/entries/EntryDurationCalculation.h"
#include "platform/ScopeGuard.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using Calc = EntryDurationCalculation;

// The span is measured to the second and then raised to the next whole step. From 16:40:00 to
// 17:02:30 is 22.5 minutes, more than one step of 15, so two steps or 0.5 hours are expected.
TEST(EntryDurationCalculationTest, DurationsRoundUpToWholeSteps)
{
    const struct {
        const char *start;
        const char *end;
        // The step in minutes.
        qint64 roundTo;
        // The expected hours, kept to four decimals: 10 minutes is 0.1667, not the full 1/6.
        double hours;
    } cases[] = {
        {"2024-03-05 09:00:00", "2024-03-05 09:15:00", 15, 0.25},
        {"2024-03-05 09:00:00", "2024-03-05 09:15:01", 15, 0.5},
        {"2024-03-05 09:00:00", "2024-03-05 09:20:00", 15, 0.5},
        {"2024-03-05 16:40:00", "2024-03-05 17:02:30", 15, 0.5},
        {"2024-03-05 09:00:00", "2024-03-05 10:01:00", 60, 2},
        // One step exactly is one step, also where the hours do not fit four
        // decimals; one second more is two.
        {"2024-03-05 09:00:00", "2024-03-05 09:10:00", 10, 0.1667},
        {"2024-03-05 09:00:00", "2024-03-05 09:10:01", 10, 0.3333},
        {"2024-03-05 09:00:00", "2024-03-05 11:00:00", 120, 2},
        {"2024-03-05 09:00:00", "2024-03-05 11:00:01", 120, 4},
        {"2024-03-05 09:00:00", "2024-03-05 17:00:01", 480, 16},
        {"2024-03-05 09:00:00", "2024-03-05 09:01:00", 480, 8},
        {"2024-03-05 00:05:00", "2024-03-05 23:55:00", 15, 24},
        // A step of 0 or out of range is 15 minutes.
        {"2024-03-05 09:00:00", "2024-03-05 09:01:00", 0, 0.25},
        {"2024-03-05 09:00:00", "2024-03-05 09:01:00", -5, 0.25},
        {"2024-03-05 09:00:00", "2024-03-05 09:01:00", 1000, 0.25},
        {"2024-03-05 09:00:00", "2024-03-05 09:01:00", 1, 0.0167},
        // Across midnight and a month end, counted on the wall clock.
        {"2024-03-31 23:50:00", "2024-04-01 00:20:00", 30, 0.5},
    };
    for (const auto &c : cases) {
        const auto start = Date::FromSQLText(QString::fromLatin1(c.start));
        const auto end = Date::FromSQLText(QString::fromLatin1(c.end));
        // Both dates must have parsed before they are dereferenced below.
        ASSERT_TRUE(start && end) << c.start;
        EXPECT_DOUBLE_EQ(Calc::Duration(*start, *end, c.roundTo), c.hours)
            << c.start << " to " << c.end << " by " << c.roundTo;
    }
}

// An entry lasts the time that passed, which on the night of a clock change
// is an hour less or more than the wall clock shows.
TEST(EntryDurationCalculationTest, DurationsOverAClockChangeCountTheTimeThatPassed)
{
    const QByteArray oldTz = qgetenv("TZ");
    // Runs on every way out of the test, also when a failed ASSERT returns early, so later tests
    // do not inherit a case's zone. The guard refers to oldTz, which must therefore be declared
    // before it.
    const ScopeGuard restore([&] {
        qputenv("TZ", oldTz);
        ::tzset();
    });
    // Paris skips an hour on 2026-03-29, so midnight to 23:00 counts 22 hours; New York repeats
    // one on 2026-11-01, so 00:30 to 04:30 counts 5.
    const struct {
        const char *zone;
        const char *start;
        const char *end;
        double hours;
    } cases[] = {
        {"Europe/Paris", "2026-03-29 01:30:00", "2026-03-29 03:30:00", 1},
        {"Europe/Paris", "2026-03-29 00:00:00", "2026-03-29 23:00:00", 22},
        {"Europe/Paris", "2026-10-25 01:30:00", "2026-10-25 03:30:00", 3},
        {"Europe/Paris", "2026-03-28 01:30:00", "2026-03-28 03:30:00", 2},
        // A time typed into the hour the clock skips has no moment: its
        // wall clock is counted rather than nothing.
        {"Europe/Paris", "2026-03-29 02:30:00", "2026-03-29 03:30:00", 1},
        {"Europe/Paris", "2026-03-29 01:30:00", "2026-03-29 02:30:00", 1},
        {"America/New_York", "2026-03-08 01:45:00", "2026-03-08 03:15:00", 0.5},
        {"America/New_York", "2026-11-01 00:30:00", "2026-11-01 04:30:00", 5},
        {"UTC", "2026-03-29 01:30:00", "2026-03-29 03:30:00", 2},
    };
    for (const auto &c : cases) {
        // The zone has to be in place before the dates are parsed and measured, and tzset makes
        // the C library take up the changed variable.
        qputenv("TZ", c.zone);
        ::tzset();
        const auto start = Date::FromSQLText(QString::fromLatin1(c.start));
        const auto end = Date::FromSQLText(QString::fromLatin1(c.end));
        ASSERT_TRUE(start && end) << c.start;
        // Every expected value is a whole number of quarter hours, so the 15 minute step adds
        // nothing and a difference comes from the clock change alone.
        EXPECT_DOUBLE_EQ(Calc::Duration(*start, *end, 15), c.hours)
            << c.zone << " " << c.start << " to " << c.end;
    }
}

TEST(EntryDurationCalculationTest, FieldTextAndReadingBack)
{
    // Text has at most four decimals without trailing zeros, and an amount that rounds to zero is
    // blank: 0.00004 gives no text, while 0.00006 gives 0.0001.
    const struct {
        double hours;
        const char *text;
    } shown[] = {
        {0, ""}, {1.5, "1.5"}, {2, "2"}, {0.25, "0.25"}, {0.16666666, "0.1667"}, {-0.25, "-0.25"},
        {1234567.0001, "1234567.0001"}, {0.00004, ""}, {0.00006, "0.0001"}, {-0.00006, "-0.0001"}, {10, "10"},
    };
    for (const auto &c : shown) {
        EXPECT_EQ(Calc::FieldText(c.hours).toStdString(), c.text) << c.hours;
        // What the entry browser shows reads back as the amount it stands for.
        if (c.hours >= 0 && c.hours <= DurationText::kMostHours) {
            // The C locale reads the dot as the decimal separator, whatever the machine's own
            // locale.
            const auto back = DurationText::Parse(QString::fromLatin1(c.text), QLocale::c());
            ASSERT_TRUE(back.has_value()) << c.text;
            // Should Amount give no value, -1 makes the comparison fail, since no text read back
            // here has a minus sign.
            EXPECT_DOUBLE_EQ(*back, Calc::Amount(c.hours).value_or(-1)) << c.text;
        }
    }
}

TEST(EntryDurationCalculationTest, OnlyCaptureFilesEndTheDay)
{
    // The items that must be passed over beside a real capture are dated eleven, later than that
    // capture, so choosing by time alone would fail.
    const Date nine(2024, 3, 5, 9, 0, 0);
    const Date ten(2024, 3, 5, 10, 0, 0);
    const Date eleven(2024, 3, 5, 11, 0, 0);
    const struct {
        const char *what;
        // Each item is a name, a flag that is false for a folder, and a time.
        QList<Calc::DayItem> items;
        std::optional<Date> last;
    } cases[] = {
        {"empty day", {}, std::nullopt},
        {"latest capture wins whatever the order",
         {{"10-0-00_disp-1_pos0x0.jpg", true, ten}, {"9-0-00_disp-1_pos0x0.jpg", true, nine}},
         ten},
        {"a later note is no capture",
         {{"9-0-00_disp-1_pos0x0.jpg", true, nine}, {"notes.txt", true, eleven}},
         nine},
        {"a later folder is no capture",
         {{"9-0-00_disp-2_pos-1920x-40.JPG", true, nine}, {"10-0-00_disp-1_pos0x0.jpg", false, eleven}},
         nine},
        {"a capture still being written is no capture",
         {{"9-0-00_disp-1_pos0x0.jpg", true, nine}, {".10-0-00_disp-1_pos0x0.jpg.tmp", true, eleven}},
         nine},
        {"only other files", {{"Thumbs.db", true, ten}}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto last = Calc::LastCapture(c.items);
        // Once both sides agree on having a value, the expected date can be dereferenced whenever
        // the result is set.
        ASSERT_EQ(last.has_value(), c.last.has_value()) << c.what;
        if (last) {
            EXPECT_EQ(last->SQLDateTime(), c.last->SQLDateTime()) << c.what;
        }
    }
}

}  // namespace

namespace {

// The hour, minute and second come from the start of the name, with or without leading zeros, and
// the date from the folder's day. Values beyond the clock, such as hour 24 or minute 60, give no
// moment.
TEST(EntryDurationCalculationTest, ACaptureIsTakenWhenItsNameSaysOnItsFoldersDay)
{
    const Date day(2024, 3, 5);
    const struct {
        const char *name;
        const char *moment;  // nullptr: the name gives none
    } cases[] = {
        {"17-2-30_disp-1_pos0x0.jpg", "2024-03-05 17:02:30"},
        {"09-05-00_disp-2_pos-1920x-40.JPG", "2024-03-05 09:05:00"},
        {"0-0-0_disp-1_pos0x0.jpg", "2024-03-05 00:00:00"},
        {"23-59-59_disp-1_pos0x0.jpg", "2024-03-05 23:59:59"},
        {"24-0-0_disp-1_pos0x0.jpg", nullptr},
        {"9-60-0_disp-1_pos0x0.jpg", nullptr},
        {"notes.txt", nullptr},
        {".9-0-0_disp-1_pos0x0.jpg.tmp", nullptr},
    };
    for (const auto &c : cases) {
        const auto moment = Calc::CaptureMoment(QString::fromLatin1(c.name), day);
        // Stops on a mismatch, so the text comparison below never gets a null pointer as its
        // expected value.
        ASSERT_EQ(moment.has_value(), c.moment != nullptr) << c.name;
        if (moment) {
            EXPECT_EQ(moment->SQLDateTime().toStdString(), c.moment) << c.name;
        }
    }
}

}  // namespace
