// The time picker: the rows it offers in each mode, what SetTime selects and
// shows, what GetTime gives back, and the user's own choices.

#include "reports/params/ccTime.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Flattens a list to its texts in index order, so that a whole list can be compared in one
// expectation.
QStringList rows(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// Each case gets its own ccTime, so no selection carries over from the one before. The rows are
// unpadded while the label pads to two digits: 9:05 gives the rows "9" and "5" and the label
// "09:05 AM".
TEST(ccTimeTest, SetTimeSelectsTheRowsShowsTheTimeAndGetTimeGivesItBack)
{
    struct Case {
        int hour, minute;
        bool is24;
        const char *hourRow;
        const char *ampm;  // "" when the list is hidden
        const char *label;
    };
    const Case cases[] = {
        { 0, 0, false, "12", "AM", "12:00 AM" },  { 9, 5, false, "9", "AM", "09:05 AM" },
        { 12, 0, false, "12", "PM", "12:00 PM" }, { 13, 45, false, "1", "PM", "01:45 PM" },
        { 23, 59, false, "11", "PM", "11:59 PM" }, { 0, 0, true, "0", "", "00:00" },
        { 12, 30, true, "12", "", "12:30" },      { 23, 59, true, "23", "", "23:59" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1:%2 %3").arg(c.hour).arg(c.minute).arg(c.is24).toStdString());
        ccTime time;
        time.SetTime(c.hour, c.minute, c.is24);
        EXPECT_EQ(time.pmHour()->currentText(), c.hourRow);
        EXPECT_EQ(time.pmMinutes()->currentText(), QString::number(c.minute));
        EXPECT_EQ(time.pmAMPM()->isHidden(), c.is24);
        EXPECT_EQ(time.lblAMPM()->isEnabled(), !c.is24);
        if (!c.is24) {
            EXPECT_EQ(time.pmAMPM()->currentText(), c.ampm);
        }
        EXPECT_EQ(time.lblTime()->text(), c.label);
        // Starting at -1 keeps an argument that GetTime left alone from passing as hour 0 or
        // minute 0.
        qint64 hour = -1, minute = -1;
        time.GetTime(hour, minute);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
    }
}

TEST(ccTimeTest, TheListsOfEachMode)
{
    ccTime time;
    EXPECT_EQ(time.pmHour()->count(), 0);
    EXPECT_EQ(time.lblTime()->text(), "*");
    // The minutes are there from the start; the hour rows depend on the mode and wait for SetTime.
    ASSERT_EQ(time.pmMinutes()->count(), 60);
    EXPECT_EQ(time.pmMinutes()->itemText(0), "0");
    EXPECT_EQ(time.pmMinutes()->itemText(59), "59");
    EXPECT_EQ(rows(time.pmAMPM()), (QStringList { "AM", "PM" }));

    time.SetTime(0, 0, false);
    // "12" leads because it stands for hour 0, which makes the row index equal the hour modulo 12.
    QStringList twelve { "12" };
    for (int i = 1; i < 12; ++i)
        twelve << QString::number(i);
    EXPECT_EQ(rows(time.pmHour()), twelve);
    time.SetTime(0, 0, true);
    const QStringList day = rows(time.pmHour());
    // Exactly 24 rows show that the mode switch replaced the twelve old ones; appending would have
    // left 36.
    ASSERT_EQ(day.size(), 24);
    EXPECT_EQ(day.first(), "0");
    EXPECT_EQ(day.count("12"), 1);
}

// The hour is the row plus 12 for PM: row 1 with PM is 13, row 0 with PM is 12.
TEST(ccTimeTest, TheUsersChoicesInTwelveHourMode)
{
    struct Case {
        int hourRow;  // index in the list: 0 is "12"
        int ampm;
        qint64 hour;
    };
    const Case cases[] = { { 0, 0, 0 }, { 0, 1, 12 }, { 1, 1, 13 }, { 11, 1, 23 }, { 11, 0, 11 } };
    for (const Case &c : cases) {
        ccTime time;
        // Six o'clock sits in row 6, which none of the cases uses, so picking the hour row is a
        // real change in each of them.
        time.SetTime(6, 30, false);
        QList<std::pair<qint64, qint64>> told;
        QObject::connect(&time, &ccTime::NewTime, [&](qint64 h, qint64 m) { told.append({ h, m }); });
        time.pmHour()->setCurrentIndex(c.hourRow);
        time.pmAMPM()->setCurrentIndex(c.ampm);
        qint64 hour = -1, minute = -1;
        time.GetTime(hour, minute);
        EXPECT_EQ(hour, c.hour) << c.hourRow << " " << c.ampm;
        EXPECT_EQ(minute, 30);
        ASSERT_FALSE(told.isEmpty());
        // The two lists change one after the other, so an earlier NewTime may carry a half-made
        // time; the last one has to be right.
        EXPECT_EQ(told.last(), std::make_pair(c.hour, qint64(30)));
    }
}

TEST(ccTimeTest, NewTimeDuringSetTimeEndsWithTheTimeSet)
{
    ccTime time;
    time.SetTime(3, 10, false);
    QList<std::pair<qint64, qint64>> told;
    // Connected after the first SetTime, so the list holds nothing from 3:10.
    QObject::connect(&time, &ccTime::NewTime, [&](qint64 h, qint64 m) { told.append({ h, m }); });
    time.SetTime(15, 20, false);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), std::make_pair(qint64(15), qint64(20)));
    // Twice with different minutes: the second shows and comes back.
    time.SetTime(15, 45, false);
    qint64 hour = 0, minute = 0;
    time.GetTime(hour, minute);
    EXPECT_EQ(minute, 45);
    EXPECT_EQ(time.lblTime()->text(), "03:45 PM");
}

TEST(ccTimeTest, AnHourWithoutARowAndAMChosenWithoutAnHour)
{
    ccTime time;
    // Hour 25 matches no row, yet the number itself is kept and GetTime returns it.
    time.SetTime(25, 0, false);
    EXPECT_EQ(time.pmHour()->currentIndex(), -1);
    EXPECT_EQ(time.pmAMPM()->currentText(), "PM");
    EXPECT_EQ(time.lblTime()->text(), "00:00 PM");
    qint64 hour = 0, minute = -1;
    time.GetTime(hour, minute);
    EXPECT_EQ(hour, 25);
    EXPECT_EQ(minute, 0);
    time.pmAMPM()->setCurrentIndex(0);
    time.GetTime(hour, minute);
    EXPECT_EQ(hour, 13);
}

TEST(ccTimeTest, TwentyFourHourTimeAfterTwelveHourUseComesBackUnchanged)
{
    ccTime time;
    time.SetTime(7, 0, false);
    time.pmAMPM()->setCurrentIndex(0);
    time.SetTime(18, 5, true);
    qint64 hour = 0, minute = 0;
    time.GetTime(hour, minute);
    // The AM left over from the twelve-hour use must not turn 18 into 6.
    EXPECT_EQ(hour, 18);
    EXPECT_EQ(minute, 5);
    EXPECT_EQ(time.lblTime()->text(), "18:05");
}

}  // namespace
