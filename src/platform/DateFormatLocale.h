#pragma once

#include "platform/Date.h"
#include "platform/Text.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// Dates and numbers in the styles of a locale, from ICU's locale data (Qt has
// no Medium or Full date style).
//
// The locale comes from a seam rather than from ICU's default, which ICU
// works out once per process and then keeps: SetCurrentLocale names it for
// the whole program (tests set it), and without that the environment is read
// at each use (LC_ALL, then LC_TIME, then LANG; "C" and "POSIX" read as
// en_US_POSIX).
//
// An object keeps its formatters, so a report run that formats thousands of
// dates makes each formatter once. One object is for one thread at a time.
// The texts themselves are kept for the whole process (any thread), by the
// locale's ICU name, the two styles and the reading they show (the day alone
// for a date-only style): each report run makes its formatters anew and asked
// ICU for the same days again. The table is bounded and
// forgotten whole when full (kKeptTextsBound).
class DateFormatLocale {
public:
    // ICU's numbering of the style lengths.
    enum Style { kNone = -1, kFull = 0, kLong = 1, kMedium = 2, kShort = 3 };

    // The current locale (see above).
    DateFormatLocale();
    // A named locale ("de_DE", "en_US", "fr_FR.UTF-8").
    explicit DateFormatLocale(const QString &localeName);
    ~DateFormatLocale();
    DateFormatLocale(const DateFormatLocale &) = delete;
    DateFormatLocale &operator=(const DateFormatLocale &) = delete;

    const QString &LocaleName() const { return m_localeName; }

    // The wall-clock reading of `date` in the locale's date and time styles;
    // kNone leaves that part out, both kNone give "". Seconds are the finest
    // unit. No time zone is applied or shown.
    QString Format(const Date &date, Style dateStyle, Style timeStyle);

    // "Full", "Long", "Medium", "Short", "None" (letter case ignored); nullopt
    // for any other name.
    static std::optional<Style> StyleByName(const QString &name);

    // The locale's decimal and grouping separators ("," and "." for de_DE).
    QString DecimalSeparator() const { return m_decimal; }
    QString GroupingSeparator() const { return m_grouping; }
    NumberSeparators Separators() const { return {m_decimal, m_grouping}; }
    // Those of the current locale, read from the locale data once per locale
    // name (any thread).
    static NumberSeparators CurrentSeparators();

    // How many texts the process keeps now, and at most.
    static qsizetype KeptTexts();
    static constexpr qsizetype kKeptTextsBound = 4096;

    // The seam: an empty name goes back to the environment.
    static void SetCurrentLocale(const QString &localeName);
    static QString CurrentLocale();

private:
    struct Formatter;
    QString m_localeName;
    // ICU's name of the locale: the texts' key.
    QByteArray m_icuId;
    QString m_decimal = QStringLiteral(".");
    QString m_grouping = QStringLiteral(",");
    std::map<std::pair<int, int>, std::unique_ptr<Formatter>> m_formatters;
};
