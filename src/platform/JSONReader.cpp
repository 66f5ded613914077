/*
 * Reads JSON text into a tree of JSONItems by recursive descent: readItem and readValue call each
 * other once per nesting level, and readString, readNumber and readLiteral take the scalars. They
 * share the cursor m_at, which each leaves just past what it has read. Errors report the cursor's
 * position, so it must stand on the offending character when fail is called. The first error
 * throws a JSONException, and no partial tree is returned. The text is not copied and has to
 * outlive the reader.
 */
#include "platform/JSONReader.h"

#include "platform/RuntimeException.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace {

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// ASCII digits only, which lets readNumber narrow its token to bytes.
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// UTF-16 stores a character above U+FFFF as two units, the first from this range and the second
// from the low one.
bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// from_chars answers out of range for results below the smallest Double as
// well as above the largest; strtod in the C locale rounds the small ones
// (to 0 or a denormal) and gives infinity for the large ones.
double DoubleOutOfRange(const char *digits)
{
    // Made on first use and kept for later calls. The process locale may use a decimal comma, and
    // strtod would then stop at the point.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return strtod_l(digits, nullptr, cLocale);
}

}  // namespace

JSONReader::JSONReader(const QString &text)
    : m_begin(reinterpret_cast<const char16_t *>(text.constData())), m_at(m_begin), m_end(m_begin + text.size())
{
}

JSONItemRef JSONReader::Parse(const QString &text)
{
    JSONReader reader(text);
    // A byte-order mark may open the text, nowhere else.
    if (reader.peek() == 0xFEFF)
        ++reader.m_at;
    reader.skipSpace();
    const char16_t first = reader.peek();
    // Anything else ends in an exception here. A bare value is still read first, so that tru is
    // reported as a broken literal and a well-formed 12 as not being a tree.
    if (first != u'{' && first != u'[') {
        if (reader.atEnd())
            reader.fail(QStringLiteral("the text is empty"));
        // A bare value is well-formed JSON, but not a tree.
        reader.readValue(1);
        reader.skipSpace();
        if (!reader.atEnd())
            reader.failHere("the end of the text");
        throw JSONException(QStringLiteral("Invalid JSON: the text is not an object or an array"));
    }
    JSONItemRef item = reader.readItem(0);
    reader.skipSpace();
    if (!reader.atEnd())
        reader.failHere("the end of the text");
    return item;
}

void JSONReader::fail(const QString &what) const
{
    int line = 1;
    const char16_t *lineStart = m_begin;
    for (const char16_t *p = m_begin; p < m_at && p < m_end; ++p)
        if (*p == u'\n') {
            ++line;
            lineStart = p + 1;
        }
    const qsizetype column = (m_at < m_end ? m_at : m_end) - lineStart + 1;
    throw JSONException(QStringLiteral("Invalid JSON: %1 at line %2, column %3").arg(what).arg(line).arg(column));
}

void JSONReader::failHere(const char *expected) const
{
    if (atEnd())
        fail(QStringLiteral("the text ends where %1 was expected").arg(QLatin1String(expected)));
    const char16_t c = *m_at;
    const QString shown = c >= 0x20 && c < 0x7F ? QStringLiteral("'%1'").arg(QChar(c))
                                                 : QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0')).toUpper();
    fail(QStringLiteral("%1 found where %2 was expected").arg(shown, QLatin1String(expected)));
}

void JSONReader::skipSpace()
{
    while (m_at < m_end && IsSpace(*m_at))
        ++m_at;
}

// The cursor moves letter by letter, so trux is reported at the x. What follows the word is not
// tested: truex passes here, and the caller rejects the x.
void JSONReader::readLiteral(const char *word)
{
    for (const char *w = word; *w; ++w, ++m_at)
        if (atEnd() || *m_at != char16_t(*w))
            failHere(word);
}

// The cursor must stand on the opening bracket. The depth test bounds the recursion and comes
// before that bracket is consumed, so the error points at the one that goes too deep.
JSONItemRef JSONReader::readItem(int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("JSON nested more than %1 levels deep").arg(kMaxDepth));
    const bool array = *m_at == u'[';
    ++m_at;
    JSONItemRef item = array ? JSONItem::NewArray() : JSONItem::NewObject();
    const char16_t close = array ? u']' : u'}';
    skipSpace();
    // An empty item is settled before the loop, so inside it a closing bracket after a comma is an
    // error: [1,] fails where a value is expected.
    if (peek() == close) {
        ++m_at;
        return item;
    }
    for (;;) {
        skipSpace();
        if (array) {
            item->m_members.emplace_back(QString(), readValue(depth + 1));
        } else {
            if (peek() != u'"')
                failHere("a member name");
            QString name = readString(true);
            skipSpace();
            if (peek() != u':')
                failHere("':'");
            ++m_at;
            skipSpace();
            // A repeated name replaces the earlier value and keeps the first position:
            // {"a":1,"b":2,"a":3} gives a as 3, then b as 2.
            item->SetValue(name, readValue(depth + 1));
        }
        skipSpace();
        const char16_t next = peek();
        if (next == u',') {
            ++m_at;
            continue;
        }
        if (next == close) {
            ++m_at;
            return item;
        }
        failHere(array ? "',' or ']'" : "',' or '}'");
    }
}

// Expects the cursor on the value's first character, spaces already skipped. depth goes to
// readItem unchanged, as the caller has added its one.
Variant JSONReader::readValue(int depth)
{
    switch (peek()) {
    case u'{':
    case u'[': return Variant(readItem(depth));
    case u'"': return Variant(readString(false));
    case u't': readLiteral("true"); return Variant(true);
    case u'f': readLiteral("false"); return Variant(false);
    case u'n': readLiteral("null"); return Variant();
    default:
        if (peek() == u'-' || IsDigit(peek()))
            return readNumber();
        failHere("a value");
    }
}

QString JSONReader::readString(bool name)
{
    ++m_at;  // the opening quote
    const char16_t *start = m_at;
    // Most strings hold nothing to translate: one copy of the text, shared
    // for names already met.
    bool plain = true;
    while (m_at < m_end) {
        const char16_t c = *m_at;
        if (c == u'"')
            break;
        // Surrogates end the quick scan as well, because an unpaired one has to be replaced.
        if (c == u'\\' || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
            plain = false;
            break;
        }
        ++m_at;
    }
    if (plain) {
        if (atEnd())
            fail(QStringLiteral("a string is not closed"));
        const QStringView view(start, m_at - start);
        ++m_at;
        if (!name)
            return view.toString();
        const auto found = m_names.constFind(view);
        // A name met before returns the stored QString, whose text Qt shares: a thousand records
        // with the key id hold it once.
        if (found != m_names.constEnd())
            return found.value();
        QString s = view.toString();
        m_names.insert(view, s);
        return s;
    }

    QString out;
    out.reserve((m_at - start) + 16);
    out.append(QStringView(start, m_at - start));
    while (m_at < m_end) {
        const char16_t c = *m_at;
        if (c == u'"') {
            ++m_at;
            return out;
        }
        if (c < 0x20)
            fail(QStringLiteral("a control character (U+%1) inside a string must be escaped")
                     .arg(int(c), 4, 16, QLatin1Char('0'))
                     .toUpper());
        if (IsHighSurrogate(c) && m_at + 1 < m_end && IsLowSurrogate(m_at[1])) {
            out.append(QChar(c));
            out.append(QChar(m_at[1]));
            m_at += 2;
            continue;
        }
        if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out.append(QLatin1Char('?'));
            ++m_at;
            continue;
        }
        if (c != u'\\') {
            out.append(QChar(c));
            ++m_at;
            continue;
        }
        ++m_at;
        if (atEnd())
            break;
        const char16_t e = *m_at++;
        switch (e) {
        case u'"': out.append(QLatin1Char('"')); break;
        case u'\\': out.append(QLatin1Char('\\')); break;
        case u'/': out.append(QLatin1Char('/')); break;
        case u'b': out.append(QLatin1Char('\b')); break;
        case u'f': out.append(QLatin1Char('\f')); break;
        case u'n': out.append(QLatin1Char('\n')); break;
        case u'r': out.append(QLatin1Char('\r')); break;
        case u't': out.append(QLatin1Char('\t')); break;
        case u'u': {
            const auto hex4 = [this]() {
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = atEnd() ? -1 : HexValue(*m_at);
                    if (d < 0)
                        fail(QStringLiteral("\\u must be followed by four hexadecimal digits"));
                    // For 00e9 v runs 0, 0, 14, 233, which is U+00E9.
                    v = v * 16 + d;
                    ++m_at;
                }
                return char16_t(v);
            };
            const char16_t unit = hex4();
            if (IsLowSurrogate(unit))
                fail(QStringLiteral("\\u%1 is the second half of a surrogate pair without its first")
                         .arg(int(unit), 4, 16, QLatin1Char('0')));
            out.append(QChar(unit));
            if (IsHighSurrogate(unit)) {
                if (m_end - m_at < 2 || m_at[0] != u'\\' || m_at[1] != u'u')
                    fail(QStringLiteral("\\u%1 must be followed by the second half of its surrogate pair")
                             .arg(int(unit), 4, 16, QLatin1Char('0')));
                m_at += 2;
                const char16_t low = hex4();
                if (!IsLowSurrogate(low))
                    fail(QStringLiteral("\\u%1 must be followed by the second half of its surrogate pair")
                             .arg(int(unit), 4, 16, QLatin1Char('0')));
                out.append(QChar(low));
            }
            break;
        }
        default:
            // Back onto the letter after the backslash, so the error names it.
            --m_at;
            failHere("an escape (\\\", \\\\, \\/, \\b, \\f, \\n, \\r, \\t or \\u)");
        }
    }
    fail(QStringLiteral("a string is not closed"));
}

// Checks the JSON grammar first, then converts to the narrowest of qint32, qint64 and Double that
// fits. A point or an exponent makes a Double: 1e2 is 100 as a Double, 100 a qint32.
Variant JSONReader::readNumber()
{
    const char16_t *start = m_at;
    const bool negative = peek() == u'-';
    if (negative)
        ++m_at;
    // A leading zero ends the integer part, so in 01 the 1 is left for the caller to reject.
    if (peek() == u'0') {
        ++m_at;
    } else if (IsDigit(peek())) {
        while (IsDigit(peek()))
            ++m_at;
    } else {
        failHere("a digit");
    }
    bool whole = true;
    if (peek() == u'.') {
        whole = false;
        ++m_at;
        if (!IsDigit(peek()))
            failHere("a digit after the decimal point");
        while (IsDigit(peek()))
            ++m_at;
    }
    if (peek() == u'e' || peek() == u'E') {
        whole = false;
        ++m_at;
        if (peek() == u'+' || peek() == u'-')
            ++m_at;
        if (!IsDigit(peek()))
            failHere("a digit in the exponent");
        while (IsDigit(peek()))
            ++m_at;
    }

    // The token is ASCII: copied to bytes for the standard conversions.
    const qsizetype length = m_at - start;
    char small[64];
    std::string large;
    char *digits = small;
    // A token of 64 characters goes to the string already, since small must also hold the
    // terminator.
    if (length >= qsizetype(sizeof small)) {
        large.resize(size_t(length));
        digits = large.data();
    }
    for (qsizetype i = 0; i < length; ++i)
        digits[i] = char(start[i]);
    digits[length] = '\0';
    const char *last = digits + length;

    if (whole) {
        if (negative) {
            qint64 v = 0;
            if (std::from_chars(digits, last, v).ec == std::errc()) {
                if (v >= INT32_MIN)
                    return Variant(qint32(v));
                return Variant(v);
            }
        } else {
            // Unsigned, to cover values just past qint64: 2147483647 is a qint32, 2147483648 a
            // qint64, and 9223372036854775808 is converted to a Double.
            quint64 v = 0;
            if (std::from_chars(digits, last, v).ec == std::errc()) {
                if (v <= quint64(INT32_MAX))
                    return Variant(qint32(v));
                if (v <= quint64(INT64_MAX))
                    return Variant(qint64(v));
                return Variant(double(v));
            }
        }
        // Beyond 64 bits: read as a Double.
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(digits, last, d);
    // 1e-400 comes back as 0 and is accepted, 1e400 as infinity and is refused below.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && end != last))
        d = DoubleOutOfRange(digits);
    else if (ec != std::errc())
        fail(QStringLiteral("the number %1 cannot be read").arg(QLatin1String(digits)));
    if (!std::isfinite(d)) {
        // The cursor is past the number by now; going back makes the error point at its start.
        m_at = start;
        fail(QStringLiteral("the number %1 is too large").arg(QLatin1String(digits)));
    }
    return Variant(d);
}
