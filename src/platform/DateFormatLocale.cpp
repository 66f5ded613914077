/*
 * Formats wall-clock readings through ICU and supplies a locale's number separators. Format looks
 * in a process-wide table of texts first, then makes or reuses this object's formatter for the two
 * styles, and stores what ICU returns. The locale's name, the table of texts and the separators
 * each have their own mutex. The formatters have none, so an object must not be shared between
 * threads at once.
 */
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
    // The first non-empty variable wins; one set to an empty string counts as unset.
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
    // Tested after the encoding is cut off, so "C.UTF-8" also ends as en_US_POSIX.
    if (id.isEmpty() || id == QLatin1String("C") || id == QLatin1String("POSIX"))
        return QByteArrayLiteral("en_US_POSIX");
    return id.toUtf8();
}

QString toQString(const icu::UnicodeString &text)
{
    // Both sides are UTF-16, so the units are copied as they stand. The length is passed because
    // ICU's buffer need not end in a zero.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Days from 1904-01-01 (the Date epoch) to 1970-01-01 (ICU's).
constexpr qint64 kSecondsFrom1904To1970 = qint64(24107) * 86400;

// A formatted text's key: what alone decides it (the zone is always GMT).
struct TextKey {
    QByteArray locale;
    int dateStyle;
    int timeStyle;
    // Seconds when a time is shown, otherwise a day number; timeStyle in the key keeps the two
    // from being confused.
    qint64 reading;
    bool operator==(const TextKey &other) const
    {
        return reading == other.reading && dateStyle == other.dateStyle && timeStyle == other.timeStyle &&
               locale == other.locale;
    }
};

// Must not use anything that operator== leaves out, or equal keys could hash differently.
size_t qHash(const TextKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.locale, key.dateStyle, key.timeStyle, key.reading);
}

QMutex g_textsMutex;
QHash<TextKey, QString> g_texts;  // guarded by g_textsMutex

}  // namespace

struct DateFormatLocale::Formatter {
    std::unique_ptr<icu::DateFormat> format;
};

// The name is settled here; a later SetCurrentLocale does not change this object.
DateFormatLocale::DateFormatLocale() : DateFormatLocale(CurrentLocale()) {}

DateFormatLocale::DateFormatLocale(const QString &localeName)
    : m_localeName(localeName), m_icuId(icuLocaleId(localeName))
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(m_icuId.constData());
    const icu::DecimalFormatSymbols symbols(locale, status);
    // On failure the members keep their "." and "," defaults.
    if (U_SUCCESS(status)) {
        m_decimal = toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        m_grouping = toQString(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
}

// Defined here because unique_ptr needs the complete Formatter to delete it, and the header only
// declares that type.
DateFormatLocale::~DateFormatLocale() = default;

QString DateFormatLocale::Format(const Date &date, Style dateStyle, Style timeStyle)
{
    if (dateStyle == kNone && timeStyle == kNone)
        return QString();
    // A date-only style shows the day alone: whole days of seconds are one
    // calendar day each (floor division: days before the epoch count down).
    const qint64 seconds = date.TotalSecondsInteger();
    const qint64 reading =
        timeStyle != kNone ? seconds : seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    // Keyed by ICU's name, so "de_DE" and "de_DE.UTF-8" share their texts.
    TextKey key{m_icuId, int(dateStyle), int(timeStyle), reading};
    {
        // The lock is let go before ICU is called, so slow formatting holds up no other thread.
        // Two threads may then format the same reading, and the second insert merely replaces an
        // equal text.
        QMutexLocker lock(&g_textsMutex);
        const auto kept = g_texts.constFind(key);
        if (kept != g_texts.constEnd())
            return *kept;
    }
    std::unique_ptr<Formatter> &slot = m_formatters[{int(dateStyle), int(timeStyle)}];
    if (!slot) {
        auto made = std::make_unique<Formatter>();
        const icu::Locale locale(m_icuId.constData());
        made->format.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::EStyle(dateStyle),
                                                                   icu::DateFormat::EStyle(timeStyle), locale));
        // The slot stays empty on failure, so the next call tries again.
        if (!made->format)
            return QString();
        // The Date is a wall-clock reading: shown in GMT, the reading is
        // formatted as it stands, with no zone shift and no daylight-saving gap.
        made->format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        slot = std::move(made);
    }
    // ICU counts milliseconds from 1970: a Date at 1970-01-01 00:00:00 holds 24107 * 86400 =
    // 2082844800 seconds and gives 0.
    const double millis = double(seconds - kSecondsFrom1904To1970) * 1000.0;
    icu::UnicodeString formatted;
    slot->format->format(millis, formatted);
    QString text = toQString(formatted);
    QMutexLocker lock(&g_textsMutex);
    // Emptied before the insert, so the table never exceeds the bound.
    if (g_texts.size() >= kKeptTextsBound)
        g_texts.clear();
    g_texts.insert(std::move(key), text);
    return text;
}

qsizetype DateFormatLocale::KeptTexts()
{
    QMutexLocker lock(&g_textsMutex);
    return g_texts.size();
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
    // Read before cacheMutex is taken, so the two locks are never held together.
    const QString name = CurrentLocale();
    QMutexLocker lock(&cacheMutex);
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    // Made under the lock, so threads asking for the same new name read the locale data once.
    const NumberSeparators separators = DateFormatLocale(name).Separators();
    cache.insert(name, separators);
    return separators;
}
