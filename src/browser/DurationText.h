#pragma once

#include <QString>

#include <optional>

// The duration field shows and reads hours and minutes ("01:30"), while the
// time database keeps hours as a fixed-point number with four decimals.
class DurationText {
public:
    // What the field lets the user type: up to two digits of hours, ":" and
    // up to two digits of minutes, or three or four digits without ":" (no
    // sign, no letters). Whether the whole can be taken is Parse's to say.
    static QString TypingPattern() { return QStringLiteral("[0-9]{0,2}(:[0-9]{0,2})?|[0-9]{3,4}"); }
    // Hours from what the user typed: "" or ":" is 0 (blank, worked out
    // later); "1", "12" and "12:" are whole hours; "1:30", "01:30", "1:5"
    // (5 minutes), "0130" and "130" are hours and minutes. Minutes above 59 or
    // any other text: nothing.
    static std::optional<double> Parse(const QString &text);
    // "" for 0 or less (a duration still to be worked out), else "hh:mm".
    static QString FromHours(double hours);
    // Hours kept to the four decimals the database stores.
    static double Currency(double hours);
};
