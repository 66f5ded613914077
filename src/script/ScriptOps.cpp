/*
 * Applies operators and conversions by switching on the kind tag of each operand. The binary
 * operator sends comparisons through one shared three-way compare, handles And, Or and Xor on
 * matching kinds, then tries arithmetic as 64-bit integers and otherwise as doubles. A text that
 * meets a number is first turned into a Double, and the operation starts again with the new pair.
 * After a failure the returned Nil, false or 0 means nothing, so callers look at the runtime's
 * state before they use a result.
 */
#include "script/ScriptOps.h"

#include "script/ScriptCells.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptText.h"

#include <cmath>

using K = ScriptValue::Kind;

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. On failure out keeps its old value.
bool ScriptOps::toInteger(ScriptRuntime &rt, double d, int64_t &out)
{
    // The upper bound is 2^63 and is excluded, because the largest int64_t, 2^63 - 1, has no exact
    // double. -2^63 is exact and passes. Casting a NaN or an out-of-range double is undefined in
    // C++, so this test must come before the cast.
    if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
        rt.raise(QStringLiteral("OutOfBoundsException"), QStringLiteral("The number is out of the Integer range"));
        return false;
    }
    out = int64_t(d);
    return true;
}

// Never raises: Nil and arrays give an empty text, and an object gives its class name.
std::string ScriptOps::text(const ScriptValue &v)
{
    switch (v.kind()) {
    case K::Nil: return std::string();
    case K::Boolean: return v.rawBoolean() ? "True" : "False";
    case K::Integer: return ScriptText::FromInteger(v.rawInteger());
    case K::Double: return ScriptText::FromDouble(v.rawDouble());
    case K::String: return v.Bytes();
    case K::Color: {
        // The prefix, eight hex digits and the terminator take 11 bytes. A color of 255 prints as
        // &c000000FF.
        char buf[16];
        std::snprintf(buf, sizeof buf, "&c%08X", unsigned(v.ToColor()));
        return buf;
    }
    case K::Array: return std::string();
    case K::Object: return v.ObjectClass().toStdString();
    }
    return std::string();
}

// Identity without conversion: Integer 1 and Double 1.0 are not the same, because the kinds must
// match first.
bool ScriptOps::same(const ScriptValue &a, const ScriptValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case K::Nil: return true;
    case K::Object: return a.Object() == b.Object();
    case K::Array:
    // Compares cells, not contents, so two separately built texts with equal bytes are not the
    // same.
    case K::String: return a.cell() == b.cell();
    case K::Integer: return a.rawInteger() == b.rawInteger();
    case K::Double: return a.rawDouble() == b.rawDouble();
    case K::Boolean: return a.rawBoolean() == b.rawBoolean();
    case K::Color: return a.ToColor() == b.ToColor();
    }
    return false;
}

// There is no truthiness: an Integer or Nil condition raises a type mismatch. The false returned
// then looks like a real false until the caller checks the runtime.
bool ScriptOps::truth(ScriptRuntime &rt, const ScriptValue &v)
{
    if (v.kind() == K::Boolean)
        return v.rawBoolean();
    rt.raiseTypeMismatch();
    return false;
}

ScriptValue ScriptOps::defaultValue(const ScriptType &t)
{
    switch (t.base) {
    case ScriptType::Boolean: return ScriptValue::FromBoolean(false);
    case ScriptType::Integer: return ScriptValue::FromInteger(0);
    case ScriptType::Double: return ScriptValue::FromDouble(0);
    case ScriptType::String: {
        // One shared empty text: declaring a String costs no allocation.
        static const ScriptValue empty = ScriptValue::FromBytes(std::string());
        return empty;
    }
    case ScriptType::Color: return ScriptValue::FromColor(0);
    // Variants, objects, exceptions and arrays start as Nil.
    default: return ScriptValue();
    }
}

// Class names are compared without regard to case, and no ancestors are searched. The one wider
// match is a variable declared as RuntimeException, which accepts an exception of any class.
static bool classMatches(const QString &have, const ScriptType &t)
{
    if (t.base == ScriptType::Exception)
        return t.className.compare(QLatin1String("RuntimeException"), Qt::CaseInsensitive) == 0
            || have.compare(t.className, Qt::CaseInsensitive) == 0;
    return have.compare(t.className, Qt::CaseInsensitive) == 0;
}

// A value already of the wanted kind comes back as it is. A pair with no rule breaks out of its
// case to the type mismatch at the end, for example Boolean to Integer.
ScriptValue ScriptOps::convert(ScriptRuntime &rt, const ScriptValue &v, const ScriptType &t)
{
    switch (t.base) {
    case ScriptType::Variant:
    case ScriptType::Void:
        return v;
    case ScriptType::Integer:
        switch (v.kind()) {
        case K::Integer: return v;
        case K::Nil: return ScriptValue::FromInteger(0);
        case K::Color: return ScriptValue::FromInteger(int64_t(v.ToColor()));
        case K::Double:
        case K::String: {
            // Texts go through a double too, so both sources share the range check: 3.9 becomes 3,
            // and 1e30 raises.
            double d = v.kind() == K::Double ? v.rawDouble() : ScriptText::Val(v.Bytes());
            int64_t i = 0;
            if (!toInteger(rt, d, i))
                return ScriptValue();
            return ScriptValue::FromInteger(i);
        }
        default: break;
        }
        break;
    case ScriptType::Double:
        switch (v.kind()) {
        case K::Double: return v;
        // Integers beyond 2^53 may be rounded here, as a double has 53 bits of precision.
        case K::Integer: return ScriptValue::FromDouble(double(v.rawInteger()));
        case K::Nil: return ScriptValue::FromDouble(0);
        case K::String: return ScriptValue::FromDouble(ScriptText::Val(v.Bytes()));
        default: break;
        }
        break;
    case ScriptType::String:
        switch (v.kind()) {
        case K::String: return v;
        // Color, array and object are left out although text() can render them, so they raise a
        // mismatch here.
        case K::Nil:
        case K::Integer:
        case K::Double:
        case K::Boolean: return rt.newString(text(v));
        default: break;
        }
        break;
    case ScriptType::Boolean:
        if (v.kind() == K::Boolean)
            return v;
        if (v.kind() == K::Nil)
            return ScriptValue::FromBoolean(false);
        break;
    case ScriptType::Color:
        if (v.kind() == K::Color)
            return v;
        if (v.kind() == K::Integer)
            return ScriptValue::FromColor(uint32_t(v.rawInteger()));
        if (v.kind() == K::Nil)
            return ScriptValue::FromColor(0);
        break;
    case ScriptType::Object:
    case ScriptType::Exception:
        if (v.kind() == K::Nil)
            return v;
        if (v.kind() == K::Object && classMatches(v.ObjectClass(), t))
            return v;
        break;
    case ScriptType::Array:
        if (v.kind() == K::Nil)
            return v;
        if (v.kind() == K::Array) {
            // No element is ever converted. An array of Variant type accepts any array, and
            // otherwise the element types must be equal, so an Integer array does not fit a Double
            // array variable.
            if (t.element == ScriptType::Variant)
                return v;
            if (static_cast<ScriptArrayCell *>(v.cell())->element == t.elementType())
                return v;
        }
        break;
    case ScriptType::Nil:
        if (v.kind() == K::Nil)
            return v;
        break;
    }
    rt.raiseTypeMismatch();
    return ScriptValue();
}

static bool numeric(const ScriptValue &v) { return v.kind() == K::Integer || v.kind() == K::Double; }

// A Variant text meeting a number takes part as the number it reads as.
static bool textMeetsNumber(const ScriptValue &a, const ScriptValue &b)
{
    return (a.kind() == K::String && numeric(b)) || (numeric(a) && b.kind() == K::String);
}

// A text becomes a Double even when it reads as a whole number, so "2" + 3 is computed in doubles
// and gives 5.0.
static ScriptValue asNumber(const ScriptValue &v)
{
    return v.kind() == K::String ? ScriptValue::FromDouble(ScriptText::Val(v.Bytes())) : v;
}

// Returns -1, 0 or 1 for order, and 2 when a NaN makes the pair unordered. With orderOnly false,
// kinds without an order are accepted too and give 0 for equal and 1 for different. The result
// counts only if ok is true.
static int compareValues(ScriptRuntime &rt, const ScriptValue &a, const ScriptValue &b, bool orderOnly, bool &ok)
{
    ok = true;
    // Recurses once at most, since asNumber leaves no text in the pair.
    if (textMeetsNumber(a, b))
        return compareValues(rt, asNumber(a), asNumber(b), orderOnly, ok);
    // Integers are compared as such, because as doubles 9007199254740993 and 9007199254740992
    // would come out equal.
    if (a.kind() == K::Integer && b.kind() == K::Integer)
        return a.rawInteger() < b.rawInteger() ? -1 : (a.rawInteger() > b.rawInteger() ? 1 : 0);
    if (numeric(a) && numeric(b)) {
        double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : (x == y ? 0 : 2));
    }
    if (a.kind() == K::String && b.kind() == K::String)
        return ScriptText::Compare(a.Bytes(), b.Bytes());
    if (!orderOnly) {
        if (a.kind() == K::Boolean && b.kind() == K::Boolean)
            return a.rawBoolean() == b.rawBoolean() ? 0 : 1;
        if (a.kind() == K::Color && b.kind() == K::Color)
            return a.ToColor() == b.ToColor() ? 0 : 1;
        if ((a.isHeap() || a.kind() == K::Nil) && (b.isHeap() || b.kind() == K::Nil))
            return ScriptOps::same(a, b) ? 0 : 1;
        // A Nil Variant equals the empty value of the other kind.
        if (a.kind() == K::Nil || b.kind() == K::Nil) {
            const ScriptValue &o = a.kind() == K::Nil ? b : a;
            bool empty = (o.kind() == K::Integer && o.rawInteger() == 0) || (o.kind() == K::Double && o.rawDouble() == 0)
                || (o.kind() == K::Boolean && !o.rawBoolean());
            return empty ? 0 : 1;
        }
    }
    ok = false;
    rt.raiseTypeMismatch();
    return 0;
}

ScriptValue ScriptOps::binary(ScriptRuntime &rt, Op op, const ScriptValue &a, const ScriptValue &b)
{
    switch (op) {
    case Eq:
    case Ne: {
        bool ok;
        int c = compareValues(rt, a, b, false, ok);
        if (!ok)
            return ScriptValue();
        // An unordered 2 is not 0, so a NaN is unequal to everything, itself included: Eq gives
        // False and Ne gives True.
        return ScriptValue::FromBoolean((c == 0) == (op == Eq));
    }
    case Lt:
    case Gt:
    case Le:
    case Ge: {
        bool ok;
        int c = compareValues(rt, a, b, true, ok);
        if (!ok)
            return ScriptValue();
        // Must come before the tests below, where 2 would pass as greater and make Gt and Ge true.
        if (c == 2)
            return ScriptValue::FromBoolean(false);  // NaN
        bool r = op == Lt ? c < 0 : op == Gt ? c > 0 : op == Le ? c <= 0 : c >= 0;
        return ScriptValue::FromBoolean(r);
    }
    case And:
    case Or:
    case Xor:
        // Both operands are already evaluated, so nothing is short-circuited here.
        if (a.kind() == K::Boolean && b.kind() == K::Boolean) {
            bool x = a.rawBoolean(), y = b.rawBoolean();
            return ScriptValue::FromBoolean(op == And ? (x && y) : op == Or ? (x || y) : (x != y));
        }
        // Two Integers combine bit by bit: 6 And 3 is 2. A Boolean with an Integer is a mismatch.
        if (a.kind() == K::Integer && b.kind() == K::Integer) {
            int64_t x = a.rawInteger(), y = b.rawInteger();
            return ScriptValue::FromInteger(op == And ? (x & y) : op == Or ? (x | y) : (x ^ y));
        }
        rt.raiseTypeMismatch();
        return ScriptValue();
    default:
        break;
    }
    // Two texts are joined even if both look like numbers: "1" + "2" gives "12". The other
    // arithmetic operators reject two texts.
    if (op == Add && a.kind() == K::String && b.kind() == K::String) {
        std::string s;
        s.reserve(a.Bytes().size() + b.Bytes().size());
        s += a.Bytes();
        s += b.Bytes();
        return rt.newString(std::move(s));
    }
    if (textMeetsNumber(a, b))
        return binary(rt, op, asNumber(a), asNumber(b));
    if (!numeric(a) || !numeric(b)) {
        rt.raiseTypeMismatch();
        return ScriptValue();
    }
    // Div and Pow are kept out so that they give a Double even for Integers: 7 / 2 is 3.5.
    if (a.kind() == K::Integer && b.kind() == K::Integer && op != Div && op != Pow) {
        int64_t x = a.rawInteger(), y = b.rawInteger();
        switch (op) {
        case Add: return ScriptValue::FromInteger(addWrap(x, y));
        case Sub: return ScriptValue::FromInteger(subWrap(x, y));
        case Mul: return ScriptValue::FromInteger(mulWrap(x, y));
        case IntDiv:
        case Mod:
            if (y == 0) {
                rt.raise(QStringLiteral("DivisionByZeroException"), QStringLiteral("Division by zero"));
                return ScriptValue();
            }
            // The smallest Integer divided by -1 overflows in C++, and so does its remainder.
            // Negating with wrap-around returns that number unchanged instead, and the remainder
            // is 0.
            if (y == -1)
                return ScriptValue::FromInteger(op == Mod ? 0 : subWrap(0, x));
            // C++ truncates the quotient, so the remainder takes the sign of x: -7 Mod 3 is -1.
            return ScriptValue::FromInteger(op == Mod ? x % y : x / y);
        default: break;
        }
    }
    double x = a.ToDouble(), y = b.ToDouble();
    switch (op) {
    case Add: return ScriptValue::FromDouble(x + y);
    case Sub: return ScriptValue::FromDouble(x - y);
    case Mul: return ScriptValue::FromDouble(x * y);
    // Dividing by zero raises nothing here: 1 / 0 gives infinity and 0 / 0 gives NaN.
    case Div: return ScriptValue::FromDouble(x / y);
    case Pow: return ScriptValue::FromDouble(std::pow(x, y));
    case Mod: return ScriptValue::FromDouble(std::fmod(x, y));
    case IntDiv: {
        int64_t q = 0;
        // Tested before the division, as the infinity or NaN would otherwise be reported as out of
        // range. A valid quotient is truncated to an Integer: 7.5 by 2 is 3.75 and gives 3.
        if (y == 0) {
            rt.raise(QStringLiteral("DivisionByZeroException"), QStringLiteral("Division by zero"));
            return ScriptValue();
        }
        if (!toInteger(rt, x / y, q))
            return ScriptValue();
        return ScriptValue::FromInteger(q);
    }
    default: break;
    }
    rt.raiseTypeMismatch();
    return ScriptValue();
}

// The smallest Integer has no positive counterpart and wraps back to itself.
ScriptValue ScriptOps::negate(ScriptRuntime &rt, const ScriptValue &a)
{
    if (a.kind() == K::Integer)
        return ScriptValue::FromInteger(subWrap(0, a.rawInteger()));
    if (a.kind() == K::Double)
        return ScriptValue::FromDouble(-a.rawDouble());
    rt.raiseTypeMismatch();
    return ScriptValue();
}

// On an Integer this flips all bits, so Not 5 is -6.
ScriptValue ScriptOps::logicalNot(ScriptRuntime &rt, const ScriptValue &a)
{
    if (a.kind() == K::Boolean)
        return ScriptValue::FromBoolean(!a.rawBoolean());
    if (a.kind() == K::Integer)
        return ScriptValue::FromInteger(~a.rawInteger());
    rt.raiseTypeMismatch();
    return ScriptValue();
}
