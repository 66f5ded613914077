#include "browser/DurationText.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

double DurationText::Currency(double hours)
{
    if (!std::isfinite(hours))
        return 0;
    return std::round(hours * 10000.0) / 10000.0;
}

QString DurationText::FromHours(double hours)
{
    if (!(hours > 0) || !std::isfinite(hours))
        return QString();
    qint64 totalMinutes = qint64(std::llround(hours * 60.0));
    // The field holds two digits of hours.
    if (totalMinutes > 99 * 60 + 59)
        totalMinutes = 99 * 60 + 59;
    return QStringLiteral("%1:%2")
        .arg(totalMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(totalMinutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<double> DurationText::Parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral(":"))
        return 0.0;
    static const QRegularExpression clock(QStringLiteral("^([0-9]{1,2})(:([0-9]{0,2}))?$"));
    static const QRegularExpression digits(QStringLiteral("^([0-9]{1,2})([0-9]{2})$"));
    int hours = 0;
    int minutes = 0;
    if (const QRegularExpressionMatch m = clock.match(trimmed); m.hasMatch()) {
        hours = m.captured(1).toInt();
        minutes = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    } else if (const QRegularExpressionMatch m = digits.match(trimmed); m.hasMatch()) {
        hours = m.captured(1).toInt();
        minutes = m.captured(2).toInt();
    } else {
        return std::nullopt;
    }
    if (minutes > 59)
        return std::nullopt;
    return Currency(double(hours) + double(minutes) / 60.0);
}
