#pragma once

#include "platform/Date.h"

#include <QtGlobal>

// The one place where a capture's moment becomes the numbers the browser and
// the slider compare: total seconds on the date count, and whole capture
// minutes truncated toward zero.
class CaptureTime {
public:
    static qint64 Seconds(const Date &moment) { return moment.TotalSecondsInteger(); }
    // Whole minutes, truncated toward zero.
    static qint64 Minute(const Date &moment) { return MinuteOfSeconds(Seconds(moment)); }
    static qint64 MinuteOfSeconds(qint64 seconds) { return seconds / 60; }
    // The capture minute as a real number (the slider handler compares it so).
    static double FractionalMinute(qint64 seconds) { return double(seconds) / 60.0; }
    // A local moment from its parts; values beyond their ranges roll over.
    static Date LocalMoment(int year, int month, int day, int hour, int minute, int second)
    {
        return Date(year, month, day, hour, minute, second);
    }
};
