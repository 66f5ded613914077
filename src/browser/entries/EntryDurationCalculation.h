#pragma once

#include "platform/Date.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <optional>

// The arithmetic behind an entry's duration: hours kept as a fixed-point
// amount with four decimals (the form the time database stores), the text the
// duration fields show, and the working out of a duration from an entry's
// start to the next moment that ends it.
class EntryDurationCalculation {
public:
    // One item of a day's capture folder, as far as the calculation looks at it.
    struct DayItem {
        QString Name;
        bool IsFile = false;
        Date Created;
    };

    // Hours as ten-thousandths, rounded to the closest one (halves away from
    // zero); nothing for a value the amount cannot hold (NaN, infinities,
    // beyond about 9 * 10^14 hours).
    static std::optional<qint64> ToUnits(double hours);
    static double FromUnits(qint64 units) { return double(units) / 10000.0; }
    // Hours as an amount: the value brought to four decimals.
    static std::optional<double> Amount(double hours);

    // The duration field's text: "." before the fraction, at most four
    // decimals, no grouping, "-" when negative; "" for 0, so the field shows
    // its "Auto" cue for a duration still to be worked out.
    static QString FieldText(double hours);
    // The rounding step in minutes: the setting when it lies within 1 to 480,
    // otherwise 15 (a step of 0 would divide by zero).
    static qint64 RoundTo(qint64 setting);

    // The duration in hours from start to end, rounded up to whole steps of
    // roundTo minutes (RoundTo applied). The steps are counted on whole
    // seconds, so an interval of exactly n steps is n steps at any step size.
    static double Duration(const Date &start, const Date &end, qint64 roundTo);

    // True for a file name the capture timer writes:
    // hour "-" minute "-" second "_disp-" display "_pos" X "x" Y ".jpg".
    static bool IsCaptureName(const QString &name);
    // The moment a capture file of the given day was taken, read from its
    // name; nothing for another name or a time of day that cannot be.
    static std::optional<Date> CaptureMoment(const QString &name, const Date &day);
    // The creation time of the day's latest capture file, ignoring folders and
    // any other file; nothing when the day holds no capture.
    static std::optional<Date> LastCapture(const QList<DayItem> &items);
    // A folder listing as DayItems. With the folder's day given, a capture
    // file's time is the moment its name gives (a copied or restored folder
    // keeps it); any other item's is its birth time, or the modification time
    // where the file system keeps none.
    static QList<DayItem> DayItems(const QList<QFileInfo> &items, const std::optional<Date> &day = std::nullopt);
};
