/*
 * Checks month lengths and leap years, including year 0, which stands for the year of the
 * installed clock.
 */
#include "core/helpers/DatesHelper.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(DatesHelper, DaysInMonthFollowsTheGregorianRule)
{
    // 1900 and 2100 divide by 100 but not by 400, so February has 28 days; 2000 and 1600 divide by
    // 400 and have 29. A month outside 1 to 12 gives 0.
    const struct {
        qint64 month, year, days;
    } cases[] = {
        {1, 2023, 31}, {3, 2023, 31}, {4, 2023, 30}, {6, 2023, 30}, {7, 2023, 31}, {8, 2023, 31},
        {9, 2023, 30}, {11, 2023, 30}, {12, 2023, 31}, {2, 2023, 28}, {2, 2024, 29}, {2, 1900, 28},
        {2, 2100, 28}, {2, 2000, 29}, {2, 1600, 29}, {13, 2024, 0}, {0, 2024, 0}, {-1, 2024, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DatesHelper::DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    EXPECT_TRUE(DatesHelper::IsLeapYear(2024));
    EXPECT_FALSE(DatesHelper::IsLeapYear(1900));
    EXPECT_TRUE(DatesHelper::IsLeapYear(2000));
}

TEST(DatesHelper, YearZeroMeansTheCurrentYear)
{
    FakeClock clock(QDateTime(QDate(2028, 6, 1), QTime(12, 0)));
    clock.Install();
    EXPECT_TRUE(DatesHelper::IsLeapYear(0));
    EXPECT_EQ(DatesHelper::DaysInMonth(2, 0), 29);
    // Moving the installed clock changes the answer, so the current year must not be remembered
    // between calls.
    clock.SetNow(QDateTime(QDate(2029, 6, 1), QTime(12, 0)));
    EXPECT_FALSE(DatesHelper::IsLeapYear(0));
    EXPECT_EQ(DatesHelper::DaysInMonth(2, 0), 28);
}
