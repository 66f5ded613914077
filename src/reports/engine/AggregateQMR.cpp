#include "reports/engine/AggregateQMR.h"

#include "platform/DateFormatLocale.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

QString AggregateQMR::GetAggregateType() const
{
    switch (AggregateType) {
    case kSum: return QStringLiteral("sum");
    case kCount: return QStringLiteral("count");
    case kAverage: return QStringLiteral("avg");
    case kMinimum: return QStringLiteral("min");
    case kMaximum: return QStringLiteral("max");
    default: return QString();
    }
}

QString AggregateQMR::GetReportValue(const QString &format) const
{
    double x = 0;
    switch (AggregateType) {
    case kAverage: x = Value.DoubleValue() / double(Count); break;
    case kCount:
        if (format.isEmpty())
            return QString::number(Count);
        x = double(Count);
        break;
    case kSum:
    case kMinimum:
    case kMaximum: x = Value.DoubleValue(); break;
    default: return QString();
    }
    if (format.isEmpty()) {
        // A sum of hours such as 0.1 + 0.2 carries the binary rounding of
        // every term (0.30000000000000004). Fifteen significant digits are
        // all a double holds of a decimal number, so cutting to them drops
        // the noise and keeps every digit the values had. Whole numbers and
        // the one value minimum and maximum pick carry none.
        if ((AggregateType == kSum || AggregateType == kAverage) && std::isfinite(x) && x != std::trunc(x)) {
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::general, 15).ptr;
            std::from_chars(digits, end, x);
        }
        return Str(x);
    }
    // The same locale separators as every other number pattern of a report.
    return Format(x, format, DateFormatLocale::CurrentSeparators());
}

void AggregateQMR::Fold(const Variant &value)
{
    vLastValue = value;
    const double number = value.DoubleValue();
    if (Count == 0) {
        Value = number;
    } else {
        const double running = Value.DoubleValue();
        switch (AggregateType) {
        case kSum:
        case kAverage: Value = running + number; break;
        case kMaximum: Value = std::max(running, number); break;
        case kMinimum: Value = std::min(running, number); break;
        default: break;
        }
    }
    ++Count;
}

qint64 AggregateQMR::TypeFromText(const QString &aggregateText)
{
    if (TextEquals(aggregateText, QStringLiteral("Sum")))
        return kSum;
    if (TextEquals(aggregateText, QStringLiteral("Avg")))
        return kAverage;
    if (TextEquals(aggregateText, QStringLiteral("Min")))
        return kMinimum;
    if (TextEquals(aggregateText, QStringLiteral("Max")))
        return kMaximum;
    if (TextEquals(aggregateText, QStringLiteral("Count")))
        return kCount;
    return kSum;
}
