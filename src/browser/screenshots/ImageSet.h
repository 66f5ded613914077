#pragma once

#include "platform/Date.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

// One capture moment of a day: per display captured at that moment, the file
// name, the display number and the display's origin, all at the same index.
struct ImageSet {
    struct Point {
        qint64 x = 0;
        qint64 y = 0;
        bool operator==(const Point &other) const = default;
    };

    QVector<qint64> Displays;
    QStringList Images;
    QVector<Point> Positions;
    // The capture moment in local time; empty for the placeholder.
    std::optional<Date> Time;
    // Time's total seconds and whole capture minutes, worked out once when the
    // list is built (CaptureTime), so no reader computes them differently.
    qint64 Seconds = 0;
    qint64 Minute = 0;
};

// A day's capture list: element 0 is an empty placeholder, the captures lie at
// 1 .. size - 1. The browser and its slider share one list object.
using ImageSetList = std::vector<ImageSet>;
using SharedImageSetList = std::shared_ptr<ImageSetList>;
