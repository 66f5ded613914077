#include "browser/entries/EntryDurationCalculation.h"

#include "platform/Text.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {
// The largest amount in ten-thousandths that still leaves room for the
// arithmetic done on it (times 60, times a step of up to 480).
constexpr double kMaxUnits = 9.0e18 / 60.0 / 480.0;
}  // namespace

std::optional<qint64> EntryDurationCalculation::ToUnits(double hours)
{
    const double scaled = std::round(hours * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) > kMaxUnits)
        return std::nullopt;
    return TryToInt64(scaled);
}

std::optional<double> EntryDurationCalculation::Amount(double hours)
{
    const auto units = ToUnits(hours);
    if (!units)
        return std::nullopt;
    return FromUnits(*units);
}

QString EntryDurationCalculation::FieldText(double hours)
{
    const auto units = ToUnits(hours);
    if (!units || *units == 0)
        return QString();
    const qint64 magnitude = *units < 0 ? -*units : *units;
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return *units < 0 ? QLatin1Char('-') + text : text;
}

qint64 EntryDurationCalculation::RoundTo(qint64 setting)
{
    return setting >= 1 && setting <= 480 ? setting : 15;
}

double EntryDurationCalculation::Duration(const Date &start, const Date &end, qint64 roundTo)
{
    const qint64 step = RoundTo(roundTo) * 60;
    // The time that passed, not the wall-clock difference: an entry over the
    // night of a clock change lasts an hour less or more than its clock says.
    const QDateTime from = start.ToQDateTime();
    const QDateTime to = end.ToQDateTime();
    const qint64 seconds = from.isValid() && to.isValid()
        ? from.secsTo(to)
        : end.TotalSecondsInteger() - start.TotalSecondsInteger();
    // Ceiling of seconds / step for either sign.
    qint64 steps = seconds / step;
    if (seconds % step != 0 && seconds > 0)
        ++steps;
    return Amount(double(steps) * double(RoundTo(roundTo)) / 60.0).value_or(0.0);
}

namespace {
const QRegularExpression &CapturePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,2})-([0-9]{1,2})-([0-9]{1,2})_disp-[0-9]+_pos-?[0-9]+x-?[0-9]+\\.jpg$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
}  // namespace

bool EntryDurationCalculation::IsCaptureName(const QString &name)
{
    return CapturePattern().match(name).hasMatch();
}

std::optional<Date> EntryDurationCalculation::CaptureMoment(const QString &name, const Date &day)
{
    const QRegularExpressionMatch match = CapturePattern().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).toInt();
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return Date(day.Year(), day.Month(), day.Day(), hour, minute, second);
}

std::optional<Date> EntryDurationCalculation::LastCapture(const QList<DayItem> &items)
{
    std::optional<Date> latest;
    for (const DayItem &item : items) {
        if (!item.IsFile || !IsCaptureName(item.Name))
            continue;
        if (!latest || *latest < item.Created)
            latest = item.Created;
    }
    return latest;
}

QList<EntryDurationCalculation::DayItem> EntryDurationCalculation::DayItems(const QList<QFileInfo> &items,
                                                                            const std::optional<Date> &day)
{
    QList<DayItem> out;
    for (const QFileInfo &info : items) {
        // A capture's name says when it was taken; its file times change when
        // a day folder is copied or restored. Other items have only those.
        std::optional<Date> moment;
        if (day && info.isFile())
            moment = CaptureMoment(info.fileName(), *day);
        if (!moment) {
            QDateTime created = info.birthTime();
            if (!created.isValid())
                created = info.lastModified();
            moment = Date::FromQDateTime(created);
        }
        out.append({info.fileName(), info.isFile(), *moment});
    }
    return out;
}
