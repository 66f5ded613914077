#pragma once

#include "browser/screenshots/CaptureTime.h"
#include "platform/Date.h"

#include <QtGlobal>

#include <optional>

// One capture moment of a day as its list gives it: when it was taken, and
// where its files (one per display captured at that moment, in display order)
// lie among the list's files.
struct ImageSet {
    struct Point {
        qint64 x = 0;
        qint64 y = 0;
        bool operator==(const Point &other) const = default;
    };

    // Time's total seconds (CaptureTime), worked out once when the list is
    // built, so no reader computes them differently; the moment itself and
    // its whole capture minutes follow from them. (A list holds thousands of
    // moments in a form of its own and gives each as an ImageSet when asked.)
    qint64 Seconds = 0;
    // The moment's files are its list's files FirstFile .. FirstFile + FileCount - 1.
    qint32 FirstFile = 0;
    qint32 FileCount = 0;
    // False for the placeholder, which has no moment.
    bool HasTime = false;

    // The capture moment in local time; empty for the placeholder.
    std::optional<Date> Time() const
    {
        return HasTime ? std::optional<Date>(Date::FromTotalSeconds(double(Seconds))) : std::nullopt;
    }
    qint64 Minute() const { return CaptureTime::MinuteOfSeconds(Seconds); }

    static ImageSet At(const Date &time)
    {
        ImageSet set;
        set.Seconds = CaptureTime::Seconds(time);
        set.HasTime = true;
        return set;
    }
};
