#include "platform/DateFormatLocale.h"

#include "platform/Text.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

QMutex g_localeMutex;
QString g_localeName;  // guarded by g_localeMutex

QString fromEnvironment()
{
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// "de_DE.UTF-8@euro" -> "de_DE@euro"; "C" and "POSIX" -> "en_US_POSIX".
QByteArray icuLocaleId(const QString &name)
{
    QString id = name;
    const qsizetype dot = id.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const qsizetype at = id.indexOf(QLatin1Char('@'), dot);
        id = id.left(dot) + (at >= 0 ? id.mid(at) : QString());
    }
    if (id.isEmpty() || id == QLatin1String("C") || id == QLatin1String("POSIX"))
        return QByteArrayLiteral("en_US_POSIX");
    return id.toUtf8();
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Days from 1904-01-01 (the Date epoch) to 1970-01-01 (ICU's).
constexpr qint64 kSecondsFrom1904To1970 = qint64(24107) * 86400;

}  // namespace

struct DateFormatLocale::Formatter {
    std::unique_ptr<icu::DateFormat> format;
};

DateFormatLocale::DateFormatLocale() : DateFormatLocale(CurrentLocale()) {}

DateFormatLocale::DateFormatLocale(const QString &localeName) : m_localeName(localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(icuLocaleId(localeName).constData());
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        m_decimal = toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        m_grouping = toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
}

DateFormatLocale::~DateFormatLocale() = default;

QString DateFormatLocale::Format(const Date &date, Style dateStyle, Style timeStyle)
{
    if (dateStyle == kNone && timeStyle == kNone)
        return QString();
    std::unique_ptr<Formatter> &slot = m_formatters[{int(dateStyle), int(timeStyle)}];
    if (!slot) {
        auto made = std::make_unique<Formatter>();
        const icu::Locale locale(icuLocaleId(m_localeName).constData());
        made->format.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::EStyle(dateStyle),
                                                                   icu::DateFormat::EStyle(timeStyle), locale));
        if (!made->format)
            return QString();
        // The Date is a wall-clock reading: shown in GMT, the reading is
        // formatted as it stands, with no zone shift and no daylight-saving gap.
        made->format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        slot = std::move(made);
    }
    const double millis = double(date.TotalSecondsInteger() - kSecondsFrom1904To1970) * 1000.0;
    icu::UnicodeString text;
    slot->format->format(millis, text);
    return toQString(text);
}

std::optional<DateFormatLocale::Style> DateFormatLocale::StyleByName(const QString &name)
{
    static const std::pair<const char *, Style> kStyles[] = {
        {"Full", kFull}, {"Long", kLong}, {"Medium", kMedium}, {"Short", kShort}, {"None", kNone}};
    for (const auto &[text, style] : kStyles)
        if (TextEquals(name, QLatin1String(text)))
            return style;
    return std::nullopt;
}

void DateFormatLocale::SetCurrentLocale(const QString &localeName)
{
    QMutexLocker lock(&g_localeMutex);
    g_localeName = localeName;
}

QString DateFormatLocale::CurrentLocale()
{
    {
        QMutexLocker lock(&g_localeMutex);
        if (!g_localeName.isEmpty())
            return g_localeName;
    }
    return fromEnvironment();
}

NumberSeparators DateFormatLocale::CurrentSeparators()
{
    static QMutex cacheMutex;
    static QHash<QString, NumberSeparators> cache;
    const QString name = CurrentLocale();
    QMutexLocker lock(&cacheMutex);
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    const NumberSeparators separators = DateFormatLocale(name).Separators();
    cache.insert(name, separators);
    return separators;
}
