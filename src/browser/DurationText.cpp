#include "browser/DurationText.h"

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

double DurationText::ToHours(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    auto digitsOf = [](const QString &part, bool &any) {
        qint64 value = 0;
        for (QChar c : part)
            if (c.isDigit()) {
                any = true;
                value = value * 10 + c.digitValue();
                if (value > 1000000)
                    break;
            }
        return value;
    };
    bool any = false;
    const qint64 h = digitsOf(parts.value(0), any);
    const qint64 m = parts.size() > 1 ? digitsOf(parts.value(1), any) : 0;
    if (!any)
        return 0;
    return Currency(double(h) + double(m) / 60.0);
}

bool DurationText::IsBlank(const QString &text)
{
    for (QChar c : text)
        if (c.isDigit())
            return false;
    return true;
}
