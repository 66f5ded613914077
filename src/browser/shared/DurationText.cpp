/*
 * Converts between typed text and hours. Read evens out the text (trimmed, lower case, the
 * locale's own mark as "."), lets the first pattern that fits decide, then checks the limit and
 * rounds through Currency. A refusal leaves Hours unset and carries a reason, which RefusalMessage
 * puts into words. FromHours goes the other way, from stored hours to field text. Nothing is kept
 * between calls but the compiled patterns.
 */
#include "browser/shared/DurationText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Infinity and NaN become 0, so the result can be stored whatever comes in. 1 hour 40 minutes,
// 1.66666..., becomes 1.6667.
double DurationText::Currency(double hours)
{
    if (!std::isfinite(hours))
        return 0;
    return std::round(hours * 10000.0) / 10000.0;
}

QString DurationText::FromHours(double hours)
{
    // Written as !(hours > 0) so that NaN is caught too. The upper bound keeps the minutes well
    // within a qint64.
    if (!(hours > 0) || !std::isfinite(hours) || hours > 1e9)
        return QString();
    // Rounded to whole minutes before the split, so the minutes never show as 60: 1.9999 hours is
    // 119.994 minutes, rounds to 120 and shows "02:00".
    const qint64 totalMinutes = qint64(std::llround(hours * 60.0));
    return QStringLiteral("%1:%2")
        .arg(totalMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(totalMinutes % 60, 2, 10, QLatin1Char('0'));
}

QString DurationText::TypingPattern(const QLocale &locale)
{
    QString marks = QStringLiteral(".,:");
    const QString own = locale.decimalPoint();
    // Escaped because the mark lands inside a character class, where some characters have a
    // meaning of their own.
    if (!marks.contains(own))
        marks += QRegularExpression::escape(own);
    return QStringLiteral("[0-9 ") + marks + QStringLiteral("hHmMiInN]{0,12}");
}

QString DurationText::RefusalMessage(Refusal why)
{
    switch (why) {
    case Refusal::None: return QString();
    case Refusal::NotADuration: return QStringLiteral("Duration format incorrect, please check the duration value");
    case Refusal::Negative: return QStringLiteral("A duration cannot be negative; the duration was not changed.");
    case Refusal::TooLong:
        return QStringLiteral("A duration cannot be longer than 24 hours; the duration was not changed.");
    }
    return QString();
}

namespace {
// Digits with an optional fraction after "." or ","; the locale's own mark
// has been turned into "." before.
double Number(const QString &text)
{
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}
}  // namespace

DurationText::Reading DurationText::Read(const QString &text, const QLocale &locale)
{
    QString trimmed = text.trimmed().toLower();
    const QString own = locale.decimalPoint();
    if (own != QStringLiteral(".") && own != QStringLiteral(",") && !own.isEmpty())
        trimmed.replace(own, QStringLiteral("."));
    if (trimmed.isEmpty() || trimmed == QStringLiteral(":"))
        return {0.0, Refusal::None};
    const QString minus = locale.negativeSign();
    const qsizetype signLength = trimmed.startsWith(QLatin1Char('-')) ? 1
        : !minus.isEmpty() && trimmed.startsWith(minus)               ? minus.size()
                                                                      : 0;
    if (signLength > 0) {
        // A sign before something that reads as a duration is a negative one.
        const Reading rest = Read(trimmed.mid(signLength), locale);
        // "-1:30" and "-30" are refused as negative, the latter although 30 alone is too long.
        // "-0", a lone "-" and "--1" are no durations at all.
        if ((rest.Hours && *rest.Hours > 0) || rest.Why == Refusal::TooLong)
            return {std::nullopt, Refusal::Negative};
        return {std::nullopt, Refusal::NotADuration};
    }

    // The order matters: one or two digits alone are whole hours here, so "12" is 12 hours and
    // never reaches the patterns below.
    static const QRegularExpression clock(QStringLiteral("^([0-9]{1,2})(:([0-9]{0,2}))?$"));
    // Three digits give the last two to the minutes: "130" is 1 and 30. "175" is refused for its
    // 75 minutes and not tried as a decimal.
    static const QRegularExpression digits(QStringLiteral("^([0-9]{1,2})([0-9]{2})$"));
    static const QRegularExpression decimal(QStringLiteral("^([0-9]*[.,][0-9]*|[0-9]+)$"));
    static const QRegularExpression withHours(
        QStringLiteral("^([0-9]*[.,]?[0-9]*)\\s*h(?:ours?|rs?)?\\s*(?:([0-9]{1,2})\\s*(?:m|min|mins|minutes?)?)?$"));
    static const QRegularExpression minutesOnly(QStringLiteral("^([0-9]*[.,]?[0-9]*)\\s*(?:m|min|mins|minutes?)$"));
    const auto hasDigit = [](const QString &part) {
        return std::any_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
    };

    double hours = 0;
    if (const QRegularExpressionMatch m = clock.match(trimmed); m.hasMatch()) {
        const int minutes = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        if (minutes > 59)
            return {std::nullopt, Refusal::NotADuration};
        hours = m.captured(1).toInt() + minutes / 60.0;
    } else if (const QRegularExpressionMatch m = digits.match(trimmed); m.hasMatch()) {
        const int minutes = m.captured(2).toInt();
        if (minutes > 59)
            return {std::nullopt, Refusal::NotADuration};
        // The digit test keeps out a lone "." or ",", which the pattern itself lets through.
        hours = m.captured(1).toInt() + minutes / 60.0;
    } else if (const QRegularExpressionMatch m = decimal.match(trimmed); m.hasMatch() && hasDigit(trimmed)) {
        // Digits without a mark get here only from five on, as shorter runs were taken above.
        hours = Number(trimmed);
    } else if (const QRegularExpressionMatch m = withHours.match(trimmed); m.hasMatch() && hasDigit(m.captured(1))) {
        const QString minutesText = m.captured(2);
        const int minutes = minutesText.isEmpty() ? 0 : minutesText.toInt();
        if (minutes > 59)
            return {std::nullopt, Refusal::NotADuration};
        // The fraction and the minutes add up: "1.5h30" is 1.5 + 0.5, so 2 hours.
        hours = Number(m.captured(1)) + minutes / 60.0;
    } else if (const QRegularExpressionMatch m = minutesOnly.match(trimmed); m.hasMatch() && hasDigit(m.captured(1))) {
        // Minutes alone may pass 59: "90m" is 1.5 hours.
        hours = Number(m.captured(1)) / 60.0;
    } else {
        return {std::nullopt, Refusal::NotADuration};
    }
    // A very long run of digits overflows to infinity; tested before the limit, it counts as no
    // duration and not as too long.
    if (!std::isfinite(hours))
        return {std::nullopt, Refusal::NotADuration};
    // Compared before rounding: 24 exactly is taken, 24.00001 is refused although it would round
    // to 24.
    if (hours > kMostHours)
        return {std::nullopt, Refusal::TooLong};
    return {Currency(hours), Refusal::None};
}
