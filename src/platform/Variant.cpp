/*
 * Reads a value of one kind as another, and compares and hashes values so that they can serve as
 * keys. The readers switch on the kind held, return the converted value, and call mismatch, which
 * throws, for kinds without a conversion. The kind is the index of the alternative stored in
 * m_value, so the order of Type and of the variant's alternatives must agree. operator== and Hash
 * belong together: values that compare equal must hash alike, so a new rule in one needs its match
 * in the other.
 */
#include "platform/Variant.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QHash>
#include <cmath>
#include <cstring>

namespace {

const char *typeName(Variant::Type t)
{
    switch (t) {
    case Variant::Type::Nil: return "Nil";
    case Variant::Type::Boolean: return "Boolean";
    case Variant::Type::Int32: return "Integer";
    case Variant::Type::Int64: return "Int64";
    case Variant::Type::Double: return "Double";
    case Variant::Type::String: return "String";
    case Variant::Type::Color: return "Color";
    case Variant::Type::Date: return "Date";
    case Variant::Type::Picture: return "Picture";
    case Variant::Type::Object: return "Object";
    }
    return "?";
}

// Throws for a conversion that does not exist, for example "Type Mismatch: a Picture value cannot
// be read as Double". Being noreturn, it lets a reader end in its default case with no return
// after the switch.
[[noreturn]] void mismatch(Variant::Type from, const char *to)
{
    throw TypeMismatchException(
        QStringLiteral("Type Mismatch: a %1 value cannot be read as %2").arg(QLatin1String(typeName(from)), QLatin1String(to)));
}

// Text -> Boolean: "true"/"false" in any case, otherwise its number.
bool textToBoolean(const QString &s)
{
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // "12pt" gives 12 and so true; "abc" gives 0 and so false.
    return Val(t) != 0;
}

// The one hash for whole numbers, whichever kind holds them, so that 3 as Int32, 3 as Int64 and
// 3.0 get the same value.
size_t hashInt(qint64 v)
{
    return qHash(v);
}

// The hash of the text as equality sees it (each code point folded), taken
// without building the folded copy: texts are hashed for every Dictionary
// look-up, and most keys hold a capital. The folded text's UTF-16 units are
// taken four to a word; four ASCII units in a row are folded together in
// one step (a report row files every field of its record under its name).
// Any path gives the same words for the same folded text, so texts equal
// but for case hash alike however their units are spelled.
size_t foldedHash(const QString &text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    quint64 h = 0xcbf29ce484222325ull;
    // Each word is mixed into the state left by the earlier ones, so order counts. The shift
    // brings high bits down, because a multiplication carries only upward.
    const auto mix = [&h](quint64 word) {
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 32;
    };
    quint64 word = 0;
    int filled = 0;
    // Collects folded units, the first in the lowest 16 bits, and mixes the word once four are in:
    // "abcd" becomes 0x0064006300620061.
    const auto push = [&](char16_t unit) {
        word |= quint64(unit) << (16 * filled);
        if (++filled == 4) {
            mix(word);
            word = 0;
            filled = 0;
        }
    };
    qsizetype i = 0;
    while (i < n) {
        // Only taken on a word boundary. With units already waiting in `word`, taking four at once
        // would group the same folded text differently from the unit-by-unit path and change its
        // hash.
        if (filled == 0 && n - i >= 4) {
            quint64 four;
            // Copied rather than cast, since the position need not be aligned for a 64-bit read.
            // On a little-endian machine the first unit lands in the low 16 bits, as push places
            // it.
            std::memcpy(&four, p + i, sizeof four);
            // Holds only when all four units are below 0x80. The additions below rely on that:
            // 0x7f + 0x3f is 0xbe, which cannot carry into the next unit.
            if ((four & 0xff80ff80ff80ff80ull) == 0) {
                // Per unit: 0x80 once at or above 'A', and once above 'Z'.
                const quint64 capitals =
                    (four + 0x003f003f003f003full) & ~(four + 0x0025002500250025ull) & 0x0080008000800080ull;
                // For 'A', 0x41 + 0x3f = 0x80 sets the flag and 0x41 + 0x25 = 0x66 does not cancel
                // it; for '[', 0x5b + 0x25 = 0x80 does. Shifted right by two, the flag is 0x20,
                // which turns 0x41 into 0x61, 'a'.
                mix(four | (capitals >> 2));
                i += 4;
                continue;
            }
        }
        char32_t c = p[i++];
        if (c < 0x80) {
            push(char16_t(c >= u'A' && c <= u'Z' ? c + 0x20 : c));
            continue;
        }
        // A valid pair is joined first, because folding works on whole code points; a lone
        // surrogate goes on as a single unit.
        if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(p[i]))
            c = QChar::surrogateToUcs4(char16_t(c), p[i++]);
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            push(QChar::highSurrogate(c));
            push(QChar::lowSurrogate(c));
        } else {
            push(char16_t(c));
        }
    }
    // The units left over, and how many: "a" and "a" followed by a NUL part.
    mix(word ^ (quint64(filled) << 62));
    return qHash(h);
}

}  // namespace

bool Variant::IsNumber() const
{
    const Type t = GetType();
    return t == Type::Int32 || t == Type::Int64 || t == Type::Double;
}

bool Variant::BooleanValue() const
{
    switch (GetType()) {
    case Type::Nil: return false;
    case Type::Boolean: return std::get<bool>(m_value);
    case Type::Int32: return std::get<qint32>(m_value) != 0;
    case Type::Int64: return std::get<qint64>(m_value) != 0;
    // A NaN is unequal to 0 and so reads as true.
    case Type::Double: return std::get<double>(m_value) != 0;
    case Type::String: return textToBoolean(std::get<QString>(m_value));
    default: mismatch(GetType(), "Boolean");
    }
}

qint64 Variant::Int64Value() const
{
    switch (GetType()) {
    case Type::Nil: return 0;
    case Type::Boolean: return std::get<bool>(m_value) ? 1 : 0;
    case Type::Int32: return std::get<qint32>(m_value);
    case Type::Int64: return std::get<qint64>(m_value);
    case Type::Double: return CheckedToInt64(std::get<double>(m_value));
    case Type::String: {
        const QString &s = std::get<QString>(m_value);
        // Whole-number texts beyond 2^53 keep every digit.
        bool ok = false;
        // "9007199254740993" would come out of a double as 9007199254740992. A text such as "12pt"
        // fails here and goes through Val, giving 12.
        const qint64 exact = s.trimmed().toLongLong(&ok);
        return ok ? exact : CheckedToInt64(Val(s));
    }
    case Type::Color: return qint64(std::get<::Color>(m_value).ToInteger());
    case Type::Date: return std::get<::Date>(m_value).TotalSecondsInteger();
    default: mismatch(GetType(), "Integer");
    }
}

// Doubles and texts are checked against the 32-bit range directly; the other kinds are read as 64
// bits and narrowed here.
qint32 Variant::IntegerValue() const
{
    if (GetType() == Type::Double)
        return CheckedToInt32(std::get<double>(m_value));
    if (GetType() == Type::String)
        return CheckedToInt32(Val(std::get<QString>(m_value)));
    const qint64 v = Int64Value();
    if (v < INT32_MIN || v > INT32_MAX) {
        // A colour above INT32_MAX wraps to a negative number instead of throwing: &hFFFFFFFF
        // gives -1, and ColorValue takes -1 back to the same 32 bits.
        if (GetType() == Type::Color)  // &hAARRGGBB fills all 32 bits
            return qint32(quint32(v));
        throw OutOfBoundsException(QStringLiteral("The number %1 does not fit an integer").arg(v));
    }
    return qint32(v);
}

double Variant::DoubleValue() const
{
    switch (GetType()) {
    case Type::Nil: return 0;
    case Type::Boolean: return std::get<bool>(m_value) ? 1 : 0;
    case Type::Int32: return std::get<qint32>(m_value);
    // Beyond 2^53 neighbouring whole numbers can share one double, which is why operator== does
    // not compare integers through this reader.
    case Type::Int64: return double(std::get<qint64>(m_value));
    case Type::Double: return std::get<double>(m_value);
    case Type::String: return Val(std::get<QString>(m_value));
    case Type::Color: return double(std::get<::Color>(m_value).ToInteger());
    case Type::Date: return std::get<::Date>(m_value).TotalSeconds();
    default: mismatch(GetType(), "Double");
    }
}

QString Variant::StringValue() const
{
    switch (GetType()) {
    case Type::Nil: return QString();
    case Type::Boolean: return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int32: return QString::number(std::get<qint32>(m_value));
    case Type::Int64: return QString::number(std::get<qint64>(m_value));
    case Type::Double: return NumberText(std::get<double>(m_value));
    case Type::String: return std::get<QString>(m_value);
    case Type::Color: return std::get<::Color>(m_value).ToHText();
    case Type::Date: return std::get<::Date>(m_value).SQLDateTime();
    default: mismatch(GetType(), "String");
    }
}

::Color Variant::ColorValue() const
{
    switch (GetType()) {
    case Type::Nil: return ::Color();
    case Type::Color: return std::get<::Color>(m_value);
    case Type::Int32: return ::Color::FromInteger(quint32(std::get<qint32>(m_value)));
    case Type::Int64: return ::Color::FromInteger(quint32(std::get<qint64>(m_value)));
    // Goes through a checked 64-bit integer, because C++ leaves the direct conversion of a
    // negative or too large double to quint32 undefined. -1.0 becomes 0xFFFFFFFF.
    case Type::Double: return ::Color::FromInteger(quint32(CheckedToInt64(std::get<double>(m_value))));
    case Type::String: {
        const std::optional<::Color> c = ::Color::FromText(std::get<QString>(m_value));
        if (!c)
            throw TypeMismatchException(QStringLiteral("Type Mismatch: \"%1\" is not a colour").arg(std::get<QString>(m_value)));
        return *c;
    }
    default: mismatch(GetType(), "Color");
    }
}

::Date Variant::DateValue() const
{
    switch (GetType()) {
    case Type::Nil: throw NilObjectException(QStringLiteral("The value is nil, not a date"));
    case Type::Date: return std::get<::Date>(m_value);
    case Type::Int32:
    case Type::Int64:
    // The number counts seconds, as DoubleValue gives them for a date; a Double's fraction is
    // passed on, not cut off.
    case Type::Double: return ::Date::FromTotalSeconds(DoubleValue());
    case Type::String: {
        const std::optional<::Date> d = ::Date::FromSQLText(std::get<QString>(m_value));
        if (!d)
            throw TypeMismatchException(QStringLiteral("Type Mismatch: \"%1\" is not a date").arg(std::get<QString>(m_value)));
        return *d;
    }
    default: mismatch(GetType(), "Date");
    }
}

QImage Variant::PictureValue() const
{
    switch (GetType()) {
    case Type::Nil: return QImage();
    case Type::Picture: return std::get<QImage>(m_value);
    default: mismatch(GetType(), "Picture");
    }
}

ObjectRef Variant::ObjectValue() const
{
    switch (GetType()) {
    case Type::Nil: return nullptr;
    case Type::Object: return std::get<ObjectRef>(m_value);
    default: mismatch(GetType(), "Object");
    }
}

// Numbers are settled first, across their kinds. After that, values of different kinds are
// unequal, so the switch can read both sides as the same alternative.
bool Variant::operator==(const Variant &other) const
{
    // A query's whole numbers first: a group's value is compared with every
    // record's.
    if (const qint64 *x = std::get_if<qint64>(&m_value))
        if (const qint64 *y = std::get_if<qint64>(&other.m_value))
            return *x == *y;
    const Type a = GetType();
    const Type b = other.GetType();
    if (IsNumber() && other.IsNumber()) {
        if (a != Type::Double && b != Type::Double)
            return Int64Value() == other.Int64Value();
        // Plain double comparison: 0.0 equals -0.0, and a NaN equals nothing, not even itself.
        if (a == Type::Double && b == Type::Double)
            return std::get<double>(m_value) == std::get<double>(other.m_value);
        // One whole number, one double: equal only when the double is exactly that whole number.
        const double d = a == Type::Double ? std::get<double>(m_value) : std::get<double>(other.m_value);
        const qint64 i = a == Type::Double ? other.Int64Value() : Int64Value();
        // The double is turned into an integer, not the reverse: 9007199254740993 as a double
        // would round to 9007199254740992 and equal the wrong number. 3.5 and NaN fail the
        // truncation test and so equal no integer.
        const std::optional<qint64> asInt = d == std::trunc(d) ? TryToInt64(d) : std::nullopt;
        return asInt && *asInt == i;
    }
    if (a != b)
        return false;
    switch (a) {
    case Type::Nil: return true;
    case Type::Boolean: return std::get<bool>(m_value) == std::get<bool>(other.m_value);
    case Type::String:
        return TextEquals(std::get<QString>(m_value), std::get<QString>(other.m_value));
    case Type::Color: return std::get<::Color>(m_value) == std::get<::Color>(other.m_value);
    case Type::Date: return std::get<::Date>(m_value) == std::get<::Date>(other.m_value);
    // Copies of one QImage share a cache key until one of them is changed; images loaded
    // separately differ even when their pixels match.
    case Type::Picture: return std::get<QImage>(m_value).cacheKey() == std::get<QImage>(other.m_value).cacheKey();
    case Type::Object: return std::get<ObjectRef>(m_value) == std::get<ObjectRef>(other.m_value);
    default: return false;
    }
}

// Equal values must give equal hashes, or a key stored as 3 would not be found as 3.0. Unequal
// values may collide, which costs only time.
size_t Variant::Hash() const
{
    switch (GetType()) {
    case Type::Nil: return 0x9e3779b9u;
    case Type::Boolean: return std::get<bool>(m_value) ? 0x51u : 0x50u;
    case Type::Int32:
    case Type::Int64: return hashInt(Int64Value());
    case Type::Double: {
        const double d = std::get<double>(m_value);
        if (d == std::trunc(d))
            if (const std::optional<qint64> i = TryToInt64(d))
                return hashInt(*i);
        // 0.0 and -0.0 compare equal but differ in the sign bit, so a zero must not reach the
        // bitwise hash below.
        if (d == 0)
            return hashInt(0);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return qHash(bits);
    }
    // TextEquals ignores letter case, so the hash has to fold it too.
    case Type::String: return foldedHash(std::get<QString>(m_value));
    // The xor moves a colour's hash off that of its bare number, as the two never compare equal.
    case Type::Color: return qHash(std::get<::Color>(m_value).ToInteger()) ^ 0xc0u;
    case Type::Date: return qHash(std::get<::Date>(m_value).TotalSecondsInteger()) ^ 0xd0u;
    case Type::Picture: return qHash(std::get<QImage>(m_value).cacheKey());
    case Type::Object: return std::hash<const void *>()(std::get<ObjectRef>(m_value).get());
    }
    return 0;
}
