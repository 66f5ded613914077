#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The one reading of a typed duration, for every window that takes one. The
// screenshot browser shows hours and minutes ("01:30"), the entry browser
// decimal hours ("1.5"); both read any of the forms below, and the time
// database keeps hours as a fixed-point number with four decimals.
class DurationText {
public:
    // The most a day's entry can hold.
    static constexpr double kMostHours = 24.0;

    enum class Refusal { None, NotADuration, Negative, TooLong };
    struct Reading {
        std::optional<double> Hours;  // set when the text can be taken
        Refusal Why = Refusal::None;
    };

    // Hours from what the user typed:
    // - "" or ":" is 0 (blank, worked out later);
    // - hours and minutes: "1:30", "01:30", "1:5" (5 minutes), "12:" and the
    //   digits alone "0130" and "130" (three or four digits);
    // - whole or decimal hours: "1", "12", "1.5", ".5", "1,5" (either mark, or
    //   the locale's own, before the fraction: a duration has no grouping);
    // - with units: "90m", "90 min", "1h30", "1h 30m", "1.5h".
    // Minutes above 59 beside hours, a sign, anything else, and more than
    // kMostHours are refused, and the reading says why.
    static Reading Read(const QString &text, const QLocale &locale = QLocale());
    static std::optional<double> Parse(const QString &text, const QLocale &locale = QLocale())
    {
        return Read(text, locale).Hours;
    }
    // What the field says when it refuses a text; empty for Refusal::None.
    static QString RefusalMessage(Refusal why);

    // What the screenshot browser's field lets the user type (no sign);
    // whether the whole can be taken is Read's to say.
    static QString TypingPattern(const QLocale &locale = QLocale());
    // "" for 0 or less (a duration still to be worked out), else "hh:mm"
    // (more hours where a stored value has them: shown, never cut).
    static QString FromHours(double hours);
    // Hours kept to the four decimals the database stores.
    static double Currency(double hours);
};
