#pragma once

#include <QString>

// The duration field shows and reads hours and minutes ("01:30"), while the
// time database keeps hours as a fixed-point number with four decimals.
class DurationText {
public:
    // The field's input mask: digits only, so no sign can be typed.
    static QString Mask() { return QStringLiteral("00:00"); }
    // "" for 0 or less (a duration still to be worked out), else "hh:mm".
    static QString FromHours(double hours);
    // Hours from "h:mm"; an empty field (":") or one without digits is 0.
    static double ToHours(const QString &text);
    // True for a text without any digit (blank, or the bare mask ":").
    static bool IsBlank(const QString &text);
    // Hours kept to the four decimals the database stores.
    static double Currency(double hours);
};
