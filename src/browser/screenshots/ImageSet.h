#pragma once

#include "browser/screenshots/CaptureTime.h"
#include "platform/Date.h"

#include <QtGlobal>

#include <optional>

// One capture moment of a day as its list holds it: when it was taken, and
// where its files (one per display captured at that moment, in display order)
// lie among the list's files.
struct ImageSet {
    struct Point {
        qint64 x = 0;
        qint64 y = 0;
        bool operator==(const Point &other) const = default;
    };

    // The capture moment in local time; empty for the placeholder.
    std::optional<Date> Time;
    // Time's total seconds and whole capture minutes, worked out once when the
    // list is built (CaptureTime), so no reader computes them differently.
    qint64 Seconds = 0;
    qint64 Minute = 0;
    // The moment's files are its list's files FirstFile .. FirstFile + FileCount - 1.
    qint32 FirstFile = 0;
    qint32 FileCount = 0;

    static ImageSet At(const Date &time)
    {
        ImageSet set;
        set.Time = time;
        set.Seconds = CaptureTime::Seconds(time);
        set.Minute = CaptureTime::MinuteOfSeconds(set.Seconds);
        return set;
    }
};
