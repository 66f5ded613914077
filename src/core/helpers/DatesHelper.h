#pragma once

#include <QtGlobal>

// The days of a month and the Gregorian leap-year rule; year 0 means the
// current year of the application clock.
namespace DatesHelper {

qint64 DaysInMonth(qint64 month, qint64 year);
bool IsLeapYear(qint64 year);

}  // namespace DatesHelper
