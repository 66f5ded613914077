/*
 * Converts between text and numbers without the process locale, and compares, searches, cuts and
 * rewrites text by 1-based positions. Reading goes through one scanner that returns both a value
 * and the place where it stopped, so Val, IsNumeric and StartsWithNumber agree on what a number
 * is. Format picks a pattern section, and the number's shortest decimal digits are then rounded as
 * text and set into that pattern. Searches hand 0-based positions to Qt and turn the results back.
 * The functions keep no state between calls apart from a C locale created once.
 */
#include "platform/Text.h"

#include "platform/RuntimeException.h"

#include <QStringList>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// Accepts ASCII digits only. QChar::isDigit also takes the digits of other scripts, which strtod
// cannot read and which the scanner's casts to char would mangle.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= u'0' && u <= u'9')
        d = u - u'0';
    else if (u >= u'a' && u <= u'z')
        d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'Z')
        d = u - u'A' + 10;
    // Letters count on from 10, so the base decides what is valid: "f" is 15 in base 16 but -1 in
    // base 8, and so is "8".
    return d >= 0 && d < base ? d : -1;
}

// Strtod in the C locale, whatever locale the process runs in.
double cStrtod(const std::string &s)
{
    // Created on the first call and kept for the life of the process, since creating a locale for
    // each number would be costly.
    static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return ::strtod_l(s.c_str(), nullptr, cLocale);
}

// Reads the leading number starting at `pos`; sets `end` to the first
// character not used. Returns 0 with end == pos when no number is there.
double scanNumber(const QString &text, qsizetype pos, qsizetype &end)
{
    const qsizetype n = text.size();
    end = pos;
    // Radix prefixes: &h, &o, &b.
    if (pos + 1 < n && text[pos] == u'&') {
        // A prefix counts only at the very start of the number: "-&hFF" reaches the decimal
        // branch, finds no digit after the sign and is no number.
        const QChar p = text[pos + 1].toLower();
        const int base = p == u'h' ? 16 : p == u'o' ? 8 : p == u'b' ? 2 : 0;
        if (base) {
            qsizetype i = pos + 2;
            double v = 0;
            quint64 bits = 0;
            bool any = false;
            for (; i < n; ++i) {
                const int d = digitValue(text[i], base);
                if (d < 0)
                    break;
                bits = bits * quint64(base) + quint64(d);
                any = true;
            }
            // A bare "&h" leaves end at pos, which tells the callers that there is no number, as
            // opposed to a number that is 0.
            if (!any)
                return 0;
            v = double(bits);
            end = i;
            return v;
        }
        return 0;
    }
    std::string s;
    qsizetype i = pos;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        s += char(text[i++].unicode());
    bool mantissaDigits = false;
    while (i < n && isDigit(text[i])) {
        s += char(text[i++].unicode());
        mantissaDigits = true;
    }
    // The point is held back in frac until a digit is known on either side of it. So "5." and ".5"
    // are numbers and use up their point, while "." alone is none.
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        std::string frac = ".";
        while (j < n && isDigit(text[j])) {
            frac += char(text[j++].unicode());
            mantissaDigits = true;
        }
        if (mantissaDigits) {
            s += frac;
            i = j;
        }
    }
    if (!mantissaDigits)
        return 0;
    // The exponent is taken only when at least one digit follows. "1e" and "1e+" read as 1 and
    // stop before the "e", so IsNumeric refuses them while Val still gives 1.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string ex = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ex += char(text[j++].unicode());
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ex += char(text[j++].unicode());
            s += ex;
            i = j;
        }
    }
    end = i;
    // The text holds only what was accepted above, so strtod reads all of it. An exponent too
    // large for a double, as in "1e999", gives infinity.
    return cStrtod(s);
}

qsizetype skipBlanks(const QString &text, qsizetype pos)
{
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    return pos;
}

// The decimal digits and exponent of a finite value's shortest exact text:
// value = 0.d1d2d3... * 10^pointPos.
struct DecimalDigits {
    std::string digits;  // no leading zeros (empty for zero)
    int pointPos = 0;    // digits before the decimal point
};

// Needs a finite value, because infinity and NaN have no exponent to find. The sign is dropped
// here, and formatSection takes it from the value itself. 125 is written "1.25e+02", which gives
// digits "125" and pointPos 3.
DecimalDigits shortestDigits(double value)
{
    DecimalDigits out;
    if (value == 0)
        return out;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    const auto e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            out.digits += s[i];
    out.pointPos = std::stoi(s.substr(e + 1)) + 1;
    while (!out.digits.empty() && out.digits.back() == '0')
        out.digits.pop_back();
    return out;
}

// Integer and fraction digit texts of |value| rounded half away from zero to
// `decimals` places.
void roundedParts(double value, int decimals, std::string &intPart, std::string &fracPart)
{
    // Rounding works on the decimal text, not on the binary value, which may lie slightly below
    // what it reads as. For 1.005 with two decimals the digits are "1005" and intLen is 1, so
    // three are kept; the next one, "5", rounds up and the parts become "1" and "01".
    DecimalDigits d = shortestDigits(value);
    // Place the digits on a fixed grid: integer digits, then `decimals` fraction digits.
    std::string all;  // integer digits followed by exactly `decimals` fraction digits
    int intLen = std::max(d.pointPos, 0);
    if (d.pointPos >= 0) {
        all = d.digits;
        if (int(all.size()) < intLen)
            all.append(size_t(intLen - int(all.size())), '0');
    } else {
        // A negative pointPos means zeros directly after the decimal point: 0.001 has digits "1"
        // and pointPos -2, so the grid holds "001" and no integer digit.
        all = std::string(size_t(-d.pointPos), '0') + d.digits;
    }
    const int keep = intLen + decimals;
    bool roundUp = false;
    if (int(all.size()) > keep) {
        roundUp = all[size_t(keep)] >= '5';
        all.resize(size_t(keep));
    } else {
        all.append(size_t(keep - int(all.size())), '0');
    }
    // The carry runs left through the nines. 9.99 with one decimal keeps "99", which turns to
    // "00"; the carry left over goes in front as "1", and intLen grows to 2, giving "10" and "0".
    // With nothing kept, as for 0.5 with no decimals, the loop does not run and the result is "1".
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (all[size_t(i)] == '9') {
                all[size_t(i)] = '0';
            } else {
                ++all[size_t(i)];
                break;
            }
        }
        if (i < 0) {
            all.insert(all.begin(), '1');
            ++intLen;
        }
    }
    intPart = all.substr(0, size_t(intLen));
    fracPart = all.substr(size_t(intLen));
    // An integer part of zero becomes empty, so "#" prints nothing for it; formatSection puts back
    // the zeros the pattern demands.
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// Splits the pattern into prefix, number region and suffix, counts the placeholders, rounds, and
// joins the pieces again. forceNoSign is set for the negative and zero sections, where no minus is
// to be derived from the value.
QString formatSection(double value, const QString &pattern, bool forceNoSign, const NumberSeparators &separators)
{
    // The number region runs from the first of "#0.," to the last digit
    // placeholder; a point or comma after it belongs to the text that follows
    // ("#0 (approx.)").
    auto isNumberChar = [](QChar c) { return c == u'#' || c == u'0' || c == u'.' || c == u','; };
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (first < 0 && isNumberChar(pattern[i]))
            first = i;
        if (pattern[i] == u'#' || pattern[i] == u'0')
            last = i;
    }
    // Without "#" or "0" there is no place for a number, so the whole pattern becomes the prefix
    // and only its signs are worked out.
    if (last < 0)
        first = -1;
    QString prefix = first < 0 ? pattern : pattern.left(first);
    QString suffix = first < 0 ? QString() : pattern.mid(last + 1);
    const QString region = first < 0 ? QString() : pattern.mid(first, last - first + 1);

    int intZeros = 0, fracZeros = 0, fracLen = 0;
    bool grouping = false, inFraction = false;
    for (QChar c : region) {
        if (c == u'.') {
            if (inFraction)
                continue;
            inFraction = true;
        } else if (c == u',') {
            if (!inFraction)
                grouping = true;
        } else if (inFraction) {
            ++fracLen;
            if (c == u'0')
                fracZeros = fracLen;  // every fraction digit up to the last "0" is printed
        } else if (c == u'0') {
            ++intZeros;
        }
    }
    // Scaling comes before rounding, so the decimals apply to the percentage: 0.125 with "0%"
    // becomes 12.5 and prints "13%".
    if (pattern.contains(u'%'))
        value *= 100;
    // A percentage of a value near the largest double is infinite: it has no
    // digits to place (they were read past the end of their text).
    if (!std::isfinite(value))
        return NumberText(value);

    std::string intPart, fracPart;
    roundedParts(value, fracLen, intPart, fracPart);
    // Only zeros beyond the last "0" placeholder go: 1.5 with "0.0##" has fraction "500" and keeps
    // "5", while 2 keeps one "0".
    while (int(fracPart.size()) > fracZeros && !fracPart.empty() && fracPart.back() == '0')
        fracPart.pop_back();
    // Tested on the rounded digits, so that -0.4 with "0" prints "0" and not "-0". It must come
    // before the padding below, which makes an empty integer part non-empty.
    const bool isZero = intPart.empty() && fracPart.find_first_not_of('0') == std::string::npos;
    const bool negative = value < 0 && !isZero && !forceNoSign;

    if (int(intPart.size()) < intZeros)
        intPart.insert(0, size_t(intZeros - int(intPart.size())), '0');
    QString number;
    if (first >= 0) {
        for (size_t i = 0; i < intPart.size(); ++i) {
            // A separator goes in wherever the digits still to come are a multiple of three: with
            // seven digits, before the second and the fifth.
            if (grouping && i > 0 && (intPart.size() - i) % 3 == 0)
                number += separators.grouping;
            number += QLatin1Char(intPart[i]);
        }
        if (!fracPart.empty())
            number += separators.decimal + QString::fromLatin1(fracPart.data(), qsizetype(fracPart.size()));
    }

    bool signShown = false;
    // Resolves the sign characters in the text around the number. signShown is shared by both
    // calls, so a sign in the suffix also prevents the added leading minus; it is set even where a
    // "-" prints nothing.
    auto placeSigns = [&](QString &s) {
        QString out;
        for (QChar c : s) {
            if (c == u'-') {
                if (negative)
                    out += QLatin1Char('-');
                signShown = true;
            } else if (c == u'+') {
                out += negative ? QLatin1Char('-') : QLatin1Char('+');
                signShown = true;
            } else {
                out += c;
            }
        }
        s = out;
    };
    placeSigns(prefix);
    placeSigns(suffix);
    if (negative && !signShown)
        prefix.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

}  // namespace

double Val(const QString &text)
{
    qsizetype end = 0;
    return scanNumber(text, skipBlanks(text, 0), end);
}

namespace {

// Where the leading number of the text ends; -1 when it has none.
qsizetype leadingNumberEnd(const QString &text)
{
    const qsizetype start = skipBlanks(text, 0);
    qsizetype end = start;
    scanNumber(text, start, end);
    return end == start ? -1 : end;
}

}  // namespace

// The scanner must have found a number and only blanks may follow it. In "12pt" it stops at the
// "p", which is not the end of the text.
bool IsNumeric(const QString &text)
{
    const qsizetype end = leadingNumberEnd(text);
    return end >= 0 && skipBlanks(text, end) == text.size();
}

bool StartsWithNumber(const QString &text)
{
    return leadingNumberEnd(text) >= 0;
}

QString NumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Also catches negative zero, which to_chars would write as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // The largest double has 309 digits before the point, so the fixed form fits with its sign.
    char buf[400];
    std::to_chars_result r;
    // Without the fixed form, to_chars would choose the shorter exponent form for large whole
    // values, such as "1e+22".
    if (value == std::trunc(value))
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
}

QString Str(double value)
{
    return NumberText(value);
}

QString Str(int value)
{
    return QString::number(value);
}

QString Str(qint64 value)
{
    return QString::number(value);
}

QString Format(double value, const QString &pattern)
{
    return Format(value, pattern, NumberSeparators());
}

QString Format(double value, const QString &pattern, const NumberSeparators &separators)
{
    if (!std::isfinite(value))
        return NumberText(value);
    // Splitting keeps empty sections, so sections[0] exists even for an empty pattern. The section
    // is chosen by the value before rounding: 0.001 uses the first section even where it prints as
    // zero. With only two sections, zero also uses the first.
    const QStringList sections = pattern.split(QLatin1Char(';'));
    if (sections.size() >= 3 && value == 0)
        return formatSection(value, sections[2], true, separators);
    if (sections.size() >= 2 && value < 0)
        return formatSection(-value, sections[1], true, separators);
    return formatSection(value, sections[0], false, separators);
}

std::optional<qint32> TryToInt32(double value)
{
    if (std::isnan(value))
        return std::nullopt;
    // Truncating first lets 2147483647.9 pass as 2147483647. The range test also turns away the
    // infinities, and it must precede the cast, which is undefined for values out of range.
    const double t = std::trunc(value);
    if (t < -2147483648.0 || t >= 2147483648.0)
        return std::nullopt;
    return qint32(t);
}

std::optional<qint64> TryToInt64(double value)
{
    if (std::isnan(value))
        return std::nullopt;
    const double t = std::trunc(value);
    // The upper bound is exclusive because 2^63 is exact as a double, while the largest qint64 is
    // not and would round up to it.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(t);
}

namespace {

// Named in its shortest form: a whole number far out of range written out in
// full is hundreds of digits, which the box that tells it cuts off.
[[noreturn]] void refuseAsInteger(double value)
{
    QString text = NumberText(value);
    if (std::isfinite(value) && value != 0) {
        char buf[64];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
        text = QString::fromLatin1(buf, qsizetype(r.ptr - buf));
    }
    throw OutOfBoundsException(QStringLiteral("The number %1 does not fit an integer").arg(text));
}

} // namespace

qint32 CheckedToInt32(double value)
{
    if (const auto v = TryToInt32(value))
        return *v;
    refuseAsInteger(value);
}

qint64 CheckedToInt64(double value)
{
    if (const auto v = TryToInt64(value))
        return *v;
    refuseAsInteger(value);
}

bool TextEquals(const QString &a, const QString &b)
{
    // Case folding maps each UTF-16 unit to one unit, so texts of other
    // lengths never match: most keys compared against are told apart here.
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    // Unit by unit while both sides are ASCII, where folding is the letters'
    // own; the library's folding compare costs several times more, and keys
    // and field names are compared for every row of a report. Any other
    // difference goes to the library.
    const char16_t *p = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *q = reinterpret_cast<const char16_t *>(b.constData());
    // One shared text (a record's repeated values are).
    if (p == q)
        return true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = p[i], y = q[i];
        if (x == y)
            continue;
        // A non-ASCII unit can still match an ASCII one: the Kelvin sign folds to "k". The library
        // therefore compares the whole texts.
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        // Setting bit 0x20 maps "A" to "a", but it also maps "[" to "{" and "@" to "`". The range
        // check keeps those pairs apart.
        const char16_t lower = x | 0x20;
        if (lower != (y | 0x20) || lower < u'a' || lower > u'z')
            return false;
    }
    return true;
}

int TextCompare(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

int InStr(const QString &source, const QString &find)
{
    return InStr(1, source, find);
}

int InStr(int start, const QString &source, const QString &find)
{
    if (find.isEmpty())
        return 0;
    if (start < 1)
        start = 1;
    if (start > source.size())
        return 0;
    // Qt counts from 0, hence the shift both ways: from position 3 in "abcabc", "BC" is found at
    // index 4 and reported as 5.
    const qsizetype at = source.indexOf(find, start - 1, Qt::CaseInsensitive);
    return at < 0 ? 0 : int(at + 1);
}

QString Mid(const QString &text, int start)
{
    if (start < 1)
        start = 1;
    if (start > text.size())
        return QString();
    return text.mid(start - 1);
}

QString Mid(const QString &text, int start, int length)
{
    if (length <= 0)
        return QString();
    // With start -1 and length 4 the span covers positions -1 to 2, so end is 3 and the first two
    // characters are returned. A span that ends before position 1 gives an empty text.
    if (start < 1) {
        // Positions before the first character are counted but hold nothing.
        const qint64 end = qint64(start) + length;
        if (end <= 1)
            return QString();
        length = int(end - 1);
        start = 1;
    }
    if (start > text.size())
        return QString();
    return text.mid(start - 1, length);
}

QString Left(const QString &text, int count)
{
    // The guard is needed because QString::left returns the whole text for a negative count.
    return count <= 0 ? QString() : text.left(count);
}

QString Right(const QString &text, int count)
{
    return count <= 0 ? QString() : text.right(count);
}

int CountFields(const QString &text, const QString &separator)
{
    // An empty separator would match without moving the search forward, and the loop would not
    // end.
    if (separator.isEmpty())
        return 1;
    int count = 1;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from, Qt::CaseInsensitive);
        if (at < 0)
            return count;
        ++count;
        from = at + separator.size();
    }
}

QString NthField(const QString &text, const QString &separator, int index)
{
    if (index < 1)
        return QString();
    if (separator.isEmpty())
        return index == 1 ? text : QString();
    qsizetype from = 0;
    for (int field = 1;; ++field) {
        const qsizetype at = text.indexOf(separator, from, Qt::CaseInsensitive);
        // The search comes before this test because its result is also the field's end. In "a,b,c"
        // field 2 starts at index 2 and the next comma is at 3, giving "b"; the last field has no
        // separator after it and runs to the end.
        if (field == index)
            return at < 0 ? text.mid(from) : text.mid(from, at - from);
        if (at < 0)
            return QString();
        from = at + separator.size();
    }
}

QString Replace(const QString &source, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return source;
    const qsizetype at = source.indexOf(find, 0, Qt::CaseInsensitive);
    if (at < 0)
        return source;
    QString out = source;
    out.replace(at, find.size(), replacement);
    return out;
}

QString ReplaceAll(const QString &source, const QString &find, const QString &replacement)
{
    if (find.isEmpty())
        return source;
    QString out = source;
    // Replacements are not searched again, so a replacement that contains the searched text does
    // not grow without end.
    return out.replace(find, replacement, Qt::CaseInsensitive);
}

QString ReplaceLineEndings(const QString &text, const QString &eol)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // Skips the LF of a CR LF pair so that the pair gives one eol; a CR followed by
            // anything else counts alone.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += eol;
        } else if (c == u'\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}

QString EndOfLine()
{
    return QStringLiteral("\n");
}

QString Uppercase(const QString &text)
{
    return text.toUpper();
}

QString Lowercase(const QString &text)
{
    return text.toLower();
}

QString Titlecase(const QString &text)
{
    QString out = text.toLower();
    bool startOfWord = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isLetterOrNumber()) {
            if (startOfWord)
                out[i] = out[i].toTitleCase();
            startOfWord = false;
        } else {
            // An apostrophe does not start a word, so "don't" becomes "Don't". Digits count as
            // part of a word, which leaves "3rd" as it is.
            startOfWord = out[i] != u'\'';
        }
    }
    return out;
}

QString Trim(const QString &text)
{
    return text.trimmed();
}

QString LTrim(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

QString RTrim(const QString &text)
{
    // Walks back from the end, and a text of blanks only reaches 0 and gives an empty text.
    qsizetype i = text.size();
    while (i > 0 && text[i - 1].isSpace())
        --i;
    return text.left(i);
}
