/*
 * Answers calendar questions by arithmetic and reads the clock just when year 0 reaches the
 * leap-year test.
 */
#include "core/helpers/DatesHelper.h"

#include "platform/Clock.h"

namespace DatesHelper {

namespace {
qint64 ResolveYear(qint64 year)
{
    return year == 0 ? Clock::Instance().Now().Year() : year;
}
}  // namespace

bool IsLeapYear(qint64 year)
{
    const qint64 y = ResolveYear(year);
    // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

qint64 DaysInMonth(qint64 month, qint64 year)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    default:
        // A month outside 1 to 12 has no days; no error is raised.
        return 0;
    }
}

}  // namespace DatesHelper
