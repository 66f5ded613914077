/*
 * Carries out a script by walking a tree: statements run through exec and report a ScriptFlow, and
 * expressions yield a value through eval or the unboxed evalInt, evalDouble and evalBool. The
 * nodes are const while running, so changing state lives in ScriptRuntime: variables in fp, the
 * function result in result, the target of a jump in exitLoop and a pending exception in throwing.
 * An expression that fails still returns some value, so a caller must test throwing before it uses
 * that value or starts work with side effects. Exit, Continue and Return climb as flow values
 * through the enclosing blocks until a loop or an outer caller takes them.
 */
#pragma once

// The node kinds of the compiled tree. Statically typed operations get nodes
// of their own so that integer and floating-point code runs without boxing;
// everything typed Variant goes through ScriptOps at run time.

#include "script/ScriptCells.h"
#include "script/ScriptContextBase.h"
#include "script/ScriptOps.h"
#include "script/ScriptProgram.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptText.h"

#include <cmath>
#include <vector>

// Leaves an expression method early with a zero, False or default value while an exception is
// pending. It suits eval and its unboxed forms only: exec has to return ScriptFlow::Throw by name,
// so the statements below test rt.throwing themselves.
#define SCRIPT_CHECK(rt) \
    if (__builtin_expect((rt).throwing, 0)) \
        return {}

// ---- expressions ------------------------------------------------------------

class ScriptConstExpr final : public ScriptExpr {
public:
    explicit ScriptConstExpr(ScriptValue v) : value(std::move(v)) {}
    ScriptValue eval(ScriptRuntime &) const override { return value; }
    // The raw readers convert nothing, so the caller must choose the one that matches the
    // constant's own kind; an Integer wanted as a Double goes through ScriptIntToDoubleExpr first.
    int64_t evalInt(ScriptRuntime &) const override { return value.rawInteger(); }
    double evalDouble(ScriptRuntime &) const override { return value.rawDouble(); }
    bool evalBool(ScriptRuntime &) const override { return value.rawBoolean(); }
    bool isConstant() const override { return true; }
    ScriptValue value;
};

// Reads a variable by its position in the current frame. The slot is relative to rt.fp, so one
// node serves every activation of the same method, recursive ones included.
class ScriptLocalExpr final : public ScriptExpr {
public:
    explicit ScriptLocalExpr(int s) : slot(s) {}
    ScriptValue eval(ScriptRuntime &rt) const override { return rt.fp[slot]; }
    // Reads the slot without checking its kind, which holds only as long as the statements that
    // store into the slot keep to the variable's declared type.
    int64_t evalInt(ScriptRuntime &rt) const override { return rt.fp[slot].rawInteger(); }
    double evalDouble(ScriptRuntime &rt) const override { return rt.fp[slot].rawDouble(); }
    bool evalBool(ScriptRuntime &rt) const override { return rt.fp[slot].rawBoolean(); }
    int slot;
};

// Widens an Integer operand for floating-point code without boxing it. Integers beyond 2^53 in
// magnitude may be rounded to the nearest Double. If inner raises, the converted value means
// nothing and the caller's own test of throwing catches it.
class ScriptIntToDoubleExpr final : public ScriptExpr {
public:
    explicit ScriptIntToDoubleExpr(ScriptExprPtr e) : inner(std::move(e)) {}
    ScriptValue eval(ScriptRuntime &rt) const override { return ScriptValue::FromDouble(evalDouble(rt)); }
    double evalDouble(ScriptRuntime &rt) const override { return double(inner->evalInt(rt)); }
    ScriptExprPtr inner;
};

// Any other conversion, checked at run time.
class ScriptConvertExpr final : public ScriptExpr {
public:
    // The target type is kept in the inherited type member, so the node's static type and the type
    // it converts to cannot differ.
    ScriptConvertExpr(ScriptExprPtr e, ScriptType t) : inner(std::move(e)) { type = std::move(t); }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        ScriptValue v = inner->eval(rt);
        SCRIPT_CHECK(rt);
        return ScriptOps::convert(rt, v, type);
    }
    ScriptExprPtr inner;
};

// Integer arithmetic and bitwise operations on two unboxed operands, the operator fixed at compile
// time so that no switch runs per evaluation. The left side runs first, and the right side is
// skipped if the left one raised.
template <ScriptOps::Op op>
class ScriptIntOpExpr final : public ScriptExpr {
public:
    ScriptIntOpExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    int64_t evalInt(ScriptRuntime &rt) const override
    {
        int64_t x = l->evalInt(rt);
        SCRIPT_CHECK(rt);
        int64_t y = r->evalInt(rt);
        SCRIPT_CHECK(rt);
        // Sums, differences and products wrap around in 64 bits instead of raising: the largest
        // Integer plus 1 gives the smallest.
        if constexpr (op == ScriptOps::Add) return ScriptOps::addWrap(x, y);
        if constexpr (op == ScriptOps::Sub) return ScriptOps::subWrap(x, y);
        if constexpr (op == ScriptOps::Mul) return ScriptOps::mulWrap(x, y);
        if constexpr (op == ScriptOps::And) return x & y;
        if constexpr (op == ScriptOps::Or) return x | y;
        if constexpr (op == ScriptOps::Xor) return x ^ y;
        if constexpr (op == ScriptOps::IntDiv || op == ScriptOps::Mod) {
            // Must come before the division, because dividing an integer by zero is undefined in
            // C++. The 0 returned is a filler; throwing tells the caller to ignore it.
            if (y == 0) {
                rt.raise(QStringLiteral("DivisionByZeroException"), QStringLiteral("Division by zero"));
                return 0;
            }
            // The smallest Integer divided by -1 does not fit in 64 bits and is undefined for both
            // / and %, so -1 is handled apart: the quotient is a wrapping negation, which leaves
            // the smallest Integer as it is, and the remainder is 0.
            if (y == -1)
                return op == ScriptOps::Mod ? 0 : ScriptOps::subWrap(0, x);
            // Rounds towards zero, and the remainder takes the sign of x: -7 and 2 give -3 with
            // remainder -1.
            return op == ScriptOps::Mod ? x % y : x / y;
        }
        return 0;
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        int64_t v = evalInt(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromInteger(v);
    }
    ScriptExprPtr l, r;
};

// Floating-point arithmetic on two unboxed operands, left side first. Unlike the integer form it
// has no test for a zero divisor: 1 / 0 gives infinity and 0 / 0 gives NaN, and the script goes
// on.
template <ScriptOps::Op op>
class ScriptDoubleOpExpr final : public ScriptExpr {
public:
    ScriptDoubleOpExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    double evalDouble(ScriptRuntime &rt) const override
    {
        double x = l->evalDouble(rt);
        SCRIPT_CHECK(rt);
        double y = r->evalDouble(rt);
        SCRIPT_CHECK(rt);
        if constexpr (op == ScriptOps::Add) return x + y;
        if constexpr (op == ScriptOps::Sub) return x - y;
        if constexpr (op == ScriptOps::Mul) return x * y;
        if constexpr (op == ScriptOps::Div) return x / y;
        if constexpr (op == ScriptOps::Pow) return std::pow(x, y);
        // The remainder keeps the sign of x, as with Integers: -7.5 and 2 give -1.5.
        if constexpr (op == ScriptOps::Mod) return std::fmod(x, y);
        return 0;
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        double v = evalDouble(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromDouble(v);
    }
    ScriptExprPtr l, r;
};

// Integer division of Doubles gives an Integer.
class ScriptDoubleIntDivExpr final : public ScriptExpr {
public:
    ScriptDoubleIntDivExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    int64_t evalInt(ScriptRuntime &rt) const override
    {
        double x = l->evalDouble(rt);
        SCRIPT_CHECK(rt);
        double y = r->evalDouble(rt);
        SCRIPT_CHECK(rt);
        // Matches -0.0 as well. Without this test the quotient would be infinite or NaN, which has
        // no Integer value.
        if (y == 0) {
            rt.raise(QStringLiteral("DivisionByZeroException"), QStringLiteral("Division by zero"));
            return 0;
        }
        int64_t q = 0;
        // The division is done in floating point and only its quotient is converted, so the
        // operands keep their fractions: 7.5 by 2.5 is 3. The conversion gets rt as well, so eval
        // tests throwing again after evalInt.
        ScriptOps::toInteger(rt, x / y, q);
        return q;
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        int64_t v = evalInt(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromInteger(v);
    }
    ScriptExprPtr l, r;
};

// Turns a three-way result, negative, zero or positive, into the answer for one operator: with c =
// -1, Lt, Le and Ne hold and the others do not. An operator that is no comparison gives False.
template <ScriptOps::Op op>
inline bool scriptCompareResult(int c)
{
    if constexpr (op == ScriptOps::Eq) return c == 0;
    if constexpr (op == ScriptOps::Ne) return c != 0;
    if constexpr (op == ScriptOps::Lt) return c < 0;
    if constexpr (op == ScriptOps::Gt) return c > 0;
    if constexpr (op == ScriptOps::Le) return c <= 0;
    if constexpr (op == ScriptOps::Ge) return c >= 0;
    return false;
}

// Compares two Integers without boxing them; the boxed result is made only when eval is asked for.
template <ScriptOps::Op op>
class ScriptIntCompareExpr final : public ScriptExpr {
public:
    ScriptIntCompareExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        int64_t x = l->evalInt(rt);
        SCRIPT_CHECK(rt);
        int64_t y = r->evalInt(rt);
        SCRIPT_CHECK(rt);
        // Compares twice rather than taking the sign of x - y, since that difference can overflow
        // for operands far apart.
        return scriptCompareResult<op>(x < y ? -1 : (x > y ? 1 : 0));
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        bool v = evalBool(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromBoolean(v);
    }
    ScriptExprPtr l, r;
};

// Compares two Doubles with the native operators and not through scriptCompareResult. NaN is
// neither below nor above a number, so a three-way result would come out as 0 and make it equal to
// everything; here NaN = NaN is False and NaN <> NaN is True.
template <ScriptOps::Op op>
class ScriptDoubleCompareExpr final : public ScriptExpr {
public:
    ScriptDoubleCompareExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        double x = l->evalDouble(rt);
        SCRIPT_CHECK(rt);
        double y = r->evalDouble(rt);
        SCRIPT_CHECK(rt);
        if constexpr (op == ScriptOps::Eq) return x == y;
        if constexpr (op == ScriptOps::Ne) return x != y;
        if constexpr (op == ScriptOps::Lt) return x < y;
        if constexpr (op == ScriptOps::Gt) return x > y;
        if constexpr (op == ScriptOps::Le) return x <= y;
        if constexpr (op == ScriptOps::Ge) return x >= y;
        return false;
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        bool v = evalBool(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromBoolean(v);
    }
    ScriptExprPtr l, r;
};

// Compares two Strings by the rules of ScriptText. Equality has its own call, as it needs no
// ordering; the other operators go through the three-way result. Both operands must already be
// Strings, since their bytes are read without a conversion.
template <ScriptOps::Op op>
class ScriptStringCompareExpr final : public ScriptExpr {
public:
    ScriptStringCompareExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        // Both values stay in locals until the comparison is done, so the text behind Bytes()
        // outlives its use.
        ScriptValue x = l->eval(rt);
        SCRIPT_CHECK(rt);
        ScriptValue y = r->eval(rt);
        SCRIPT_CHECK(rt);
        if constexpr (op == ScriptOps::Eq) return ScriptText::Equal(x.Bytes(), y.Bytes());
        if constexpr (op == ScriptOps::Ne) return !ScriptText::Equal(x.Bytes(), y.Bytes());
        return scriptCompareResult<op>(ScriptText::Compare(x.Bytes(), y.Bytes()));
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        bool v = evalBool(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromBoolean(v);
    }
    ScriptExprPtr l, r;
};

// Joins two Strings into a new one and leaves both operands unchanged. ScriptAppendLocalStmt
// covers the case where the result goes back into the left variable.
class ScriptConcatExpr final : public ScriptExpr {
public:
    ScriptConcatExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        ScriptValue x = l->eval(rt);
        SCRIPT_CHECK(rt);
        ScriptValue y = r->eval(rt);
        SCRIPT_CHECK(rt);
        std::string s;
        // Reserving the full length first means one allocation at most for the joined text: 3 and
        // 4 bytes reserve 7.
        s.reserve(x.Bytes().size() + y.Bytes().size());
        s += x.Bytes();
        s += y.Bytes();
        // Creating the string can itself raise, so the caller has to test throwing even though
        // both operands succeeded.
        return rt.newString(std::move(s));
    }
    ScriptExprPtr l, r;
};

// And / Or on Booleans: the right side runs only when it decides.
template <bool isAnd>
class ScriptShortCircuitExpr final : public ScriptExpr {
public:
    ScriptShortCircuitExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        bool x = l->evalBool(rt);
        SCRIPT_CHECK(rt);
        // False settles an And and True settles an Or, so x is already the answer and the side
        // effects of the right side do not happen. Otherwise the right side alone is the result.
        if (isAnd ? !x : x)
            return x;
        return r->evalBool(rt);
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        bool v = evalBool(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromBoolean(v);
    }
    ScriptExprPtr l, r;
};

// Booleans compared with = <> or combined with Xor.
template <ScriptOps::Op op>
class ScriptBoolOpExpr final : public ScriptExpr {
public:
    ScriptBoolOpExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        bool x = l->evalBool(rt);
        SCRIPT_CHECK(rt);
        bool y = r->evalBool(rt);
        SCRIPT_CHECK(rt);
        // Everything but Eq takes the unequal branch: on two Booleans, <> and Xor are the same
        // function.
        return op == ScriptOps::Eq ? x == y : x != y;
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        bool v = evalBool(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromBoolean(v);
    }
    ScriptExprPtr l, r;
};

// A binary operation whose operand kinds are known only at run time. Both sides are evaluated
// boxed and ScriptOps::binary picks the operation from what they hold.
class ScriptDynamicOpExpr final : public ScriptExpr {
public:
    ScriptDynamicOpExpr(ScriptOps::Op o, ScriptExprPtr a, ScriptExprPtr b) : op(o), l(std::move(a)), r(std::move(b)) {}
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        ScriptValue x = l->eval(rt);
        SCRIPT_CHECK(rt);
        // Short-circuits only if the left value turns out to be a Boolean: False And … and True Or
        // … return x at once. With any other kind, such as an Integer, the right side is needed
        // too and always runs.
        if ((op == ScriptOps::And || op == ScriptOps::Or) && x.kind() == ScriptValue::Kind::Boolean
            && x.rawBoolean() == (op == ScriptOps::Or))
            return x;
        ScriptValue y = r->eval(rt);
        SCRIPT_CHECK(rt);
        return ScriptOps::binary(rt, op, x, y);
    }
    bool evalBool(ScriptRuntime &rt) const override
    {
        ScriptValue v = eval(rt);
        SCRIPT_CHECK(rt);
        // Lets a Variant expression serve as a condition; turning its value into a Boolean is left
        // to ScriptOps::truth.
        return ScriptOps::truth(rt, v);
    }
    ScriptOps::Op op;
    ScriptExprPtr l, r;
};

// The Is operator: asks ScriptOps::same about two boxed values instead of using the comparison for
// =. Both sides are always evaluated unless the left one raises.
class ScriptIsExpr final : public ScriptExpr {
public:
    ScriptIsExpr(ScriptExprPtr a, ScriptExprPtr b) : l(std::move(a)), r(std::move(b)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        ScriptValue x = l->eval(rt);
        SCRIPT_CHECK(rt);
        ScriptValue y = r->eval(rt);
        SCRIPT_CHECK(rt);
        return ScriptOps::same(x, y);
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        bool v = evalBool(rt);
        SCRIPT_CHECK(rt);
        return ScriptValue::FromBoolean(v);
    }
    ScriptExprPtr l, r;
};

// Unary minus, with an unboxed path for each numeric type and a boxed one that goes by the kind
// found at run time.
class ScriptNegateExpr final : public ScriptExpr {
public:
    explicit ScriptNegateExpr(ScriptExprPtr e) : inner(std::move(e)) {}
    // Wraps, so the smallest Integer negates to itself. No test of throwing is needed here:
    // negating the filler value is harmless and the caller tests before using it.
    int64_t evalInt(ScriptRuntime &rt) const override { return ScriptOps::subWrap(0, inner->evalInt(rt)); }
    double evalDouble(ScriptRuntime &rt) const override { return -inner->evalDouble(rt); }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        ScriptValue v = inner->eval(rt);
        SCRIPT_CHECK(rt);
        return ScriptOps::negate(rt, v);
    }
    ScriptExprPtr inner;
};

// Not has two meanings, chosen by the method called: evalBool gives the logical opposite, evalInt
// flips every bit, so Not 5 is -6. eval leaves the choice to ScriptOps::logicalNot, which sees the
// actual value.
class ScriptNotExpr final : public ScriptExpr {
public:
    explicit ScriptNotExpr(ScriptExprPtr e) : inner(std::move(e)) {}
    bool evalBool(ScriptRuntime &rt) const override
    {
        bool v = inner->evalBool(rt);
        SCRIPT_CHECK(rt);
        return !v;
    }
    int64_t evalInt(ScriptRuntime &rt) const override { return ~inner->evalInt(rt); }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        ScriptValue v = inner->eval(rt);
        SCRIPT_CHECK(rt);
        return ScriptOps::logicalNot(rt, v);
    }
    ScriptExprPtr inner;
};

// The elements of a, or null with NilObjectException or TypeMismatchException
// raised when a is not an array.
inline std::vector<ScriptValue> *scriptArrayItems(ScriptRuntime &rt, const ScriptValue &a)
{
    if (a.kind() != ScriptValue::Kind::Array) {
        // An array variable that holds no array yet is Nil, so it gets its own exception, apart
        // from a value of the wrong kind.
        if (a.kind() == ScriptValue::Kind::Nil)
            rt.raiseNil();
        else
            rt.raiseTypeMismatch();
        return nullptr;
    }
    // The pointer is borrowed from the array: the caller must not free it and must keep the array
    // value while using it.
    return a.ArrayElements();
}

// The element a(i), or null with the fault raised.
inline ScriptValue *scriptArrayElement(ScriptRuntime &rt, const ScriptValue &a, int64_t i)
{
    std::vector<ScriptValue> *items = scriptArrayItems(rt, a);
    if (!items)
        return nullptr;
    // Indexes run from 0 to size - 1, so an empty array rejects them all. The negative test comes
    // first, before the cast to unsigned.
    if (i < 0 || uint64_t(i) >= items->size()) {
        rt.raiseOutOfBounds();
        return nullptr;
    }
    // Valid only until the array is resized. Callers use it at once and run no script code in
    // between.
    return &(*items)[size_t(i)];
}

// a(i): reads an element, with the index checked.
class ScriptIndexExpr final : public ScriptExpr {
public:
    ScriptIndexExpr(ScriptExprPtr a, ScriptExprPtr i) : array(std::move(a)), index(std::move(i)) {}
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        ScriptValue a = array->eval(rt);
        SCRIPT_CHECK(rt);
        int64_t i = index->evalInt(rt);
        SCRIPT_CHECK(rt);
        // The local a holds the array while element points into it, which matters when the array
        // is a temporary result. The element is then copied out.
        const ScriptValue *element = scriptArrayElement(rt, a, i);
        return element ? *element : ScriptValue();
    }
    ScriptExprPtr array, index;
};

// ---- statements -------------------------------------------------------------

class ScriptBlockStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        for (const auto &s : statements) {
            // Asks the runtime before each statement whether to go on; false ends the block as an
            // exception does. Loops whose bodies are not blocks must tick for themselves.
            if (!rt.tick())
                return ScriptFlow::Throw;
            ScriptFlow f = s->exec(rt);
            // Exit, Continue, Return and Throw all skip the remaining statements and are handed up
            // unchanged.
            if (f != ScriptFlow::Normal)
                return f;
        }
        return ScriptFlow::Normal;
    }
    std::vector<ScriptStmtPtr> statements;
};

// Runs an expression for its side effects and drops the value, so throwing is the only outcome to
// report.
class ScriptExprStmt final : public ScriptStmt {
public:
    explicit ScriptExprStmt(ScriptExprPtr e) : expr(std::move(e)) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        expr->eval(rt);
        return rt.throwing ? ScriptFlow::Throw : ScriptFlow::Normal;
    }
    ScriptExprPtr expr;
};

// Stores any kind of value in a variable. If the expression raises, the variable keeps its old
// value.
class ScriptAssignLocalStmt final : public ScriptStmt {
public:
    ScriptAssignLocalStmt(int s, ScriptExprPtr e) : slot(s), expr(std::move(e)) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        ScriptValue v = expr->eval(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        // The slot is looked up after the expression has run, so no reference into the frame is
        // held while other script code executes.
        rt.fp[slot] = std::move(v);
        return ScriptFlow::Normal;
    }
    int slot;
    ScriptExprPtr expr;
};

// The Integer form of assignment: the value goes from evalInt into the slot without a boxed
// temporary. The expression must be statically Integer.
class ScriptAssignIntStmt final : public ScriptStmt {
public:
    ScriptAssignIntStmt(int s, ScriptExprPtr e) : slot(s), expr(std::move(e)) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        int64_t v = expr->evalInt(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        rt.fp[slot].setInteger(v);
        return ScriptFlow::Normal;
    }
    int slot;
    ScriptExprPtr expr;
};

// x = x + e and x = x - e on an Integer variable.
template <bool add>
class ScriptAddToLocalStmt final : public ScriptStmt {
public:
    ScriptAddToLocalStmt(int s, ScriptExprPtr e) : slot(s), expr(std::move(e)) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        int64_t v = expr->evalInt(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        // Taken only after the expression has run, so the reference is never held across a call
        // the expression makes.
        ScriptValue &target = rt.fp[slot];
        target.setInteger(add ? ScriptOps::addWrap(target.rawInteger(), v) : ScriptOps::subWrap(target.rawInteger(), v));
        return ScriptFlow::Normal;
    }
    int slot;
    ScriptExprPtr expr;
};

// x = x + y on two Integer variables, the body of a summing loop.
class ScriptAddLocalToLocalStmt final : public ScriptStmt {
public:
    ScriptAddLocalToLocalStmt(int t, int s) : slot(t), source(s) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        ScriptValue &target = rt.fp[slot];
        // Reading two slots cannot raise, hence no test of throwing. Both values are read before
        // the store, so slot and source may be the same variable.
        target.setInteger(ScriptOps::addWrap(target.rawInteger(), rt.fp[source].rawInteger()));
        return ScriptFlow::Normal;
    }
    int slot, source;
};

// An Integer operation of a variable and a constant: "n - 1", "n < 2".
template <ScriptOps::Op op>
class ScriptIntLocalConstExpr final : public ScriptExpr {
public:
    ScriptIntLocalConstExpr(int s, int64_t k) : slot(s), value(k) {}
    int64_t evalInt(ScriptRuntime &rt) const override
    {
        const int64_t x = rt.fp[slot].rawInteger();
        if constexpr (op == ScriptOps::Add) return ScriptOps::addWrap(x, value);
        if constexpr (op == ScriptOps::Sub) return ScriptOps::subWrap(x, value);
        if constexpr (op == ScriptOps::Mul) return ScriptOps::mulWrap(x, value);
        // Reached with a comparison operator, whose answer comes from evalBool instead; likewise
        // evalBool gives False for an arithmetic one.
        return 0;
    }
    bool evalBool(ScriptRuntime &rt) const override
    {
        const int64_t x = rt.fp[slot].rawInteger();
        // For "n < 2" with n = 1 the three-way result is -1, which Lt turns into True.
        return scriptCompareResult<op>(x < value ? -1 : (x > value ? 1 : 0));
    }
    ScriptValue eval(ScriptRuntime &rt) const override
    {
        // One template covers arithmetic and comparison, so boxing depends on the node's static
        // type: whoever builds a comparison node must set it to Boolean, or eval would box the 0
        // from evalInt.
        if (type.base == ScriptType::Boolean)
            return ScriptValue::FromBoolean(evalBool(rt));
        return ScriptValue::FromInteger(evalInt(rt));
    }
    int slot;
    int64_t value;
};

// s = s + x on a String variable: appends in place when nothing else
// shares the text, so building a long text stays linear.
class ScriptAppendLocalStmt final : public ScriptStmt {
public:
    ScriptAppendLocalStmt(int s, ScriptExprPtr e) : slot(s), expr(std::move(e)) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        ScriptValue add = expr->eval(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        ScriptValue &target = rt.fp[slot];
        auto *cell = static_cast<ScriptStringCell *>(target.cell());
        const std::string &extra = add.Bytes();
        // Appending in place changes the cell itself, so it is allowed only if this variable is
        // the sole holder, the cell is accounted to this runtime's meter and the added text is not
        // the same cell. A variable without a cell takes the copying path.
        if (cell && cell->refs.load(std::memory_order_relaxed) == 1 && cell->meter == rt.meter && cell != add.cell()) {
            // The growth is charged before the text is touched, so a refused charge leaves the
            // variable as it was.
            if (!rt.charge(cell, int64_t(extra.size())))
                return ScriptFlow::Throw;
            cell->text += extra;
            return ScriptFlow::Normal;
        }
        std::string s;
        // The copying path builds a fresh string, and other holders of the old text do not see the
        // change. Taken every time, 1000 appends of 10 bytes would copy about 5 million bytes
        // instead of 10,000.
        s.reserve(target.Bytes().size() + extra.size());
        s += target.Bytes();
        s += extra;
        ScriptValue v = rt.newString(std::move(s));
        if (rt.throwing)
            return ScriptFlow::Throw;
        // Replaced only once the new string exists; a failure above keeps the old text.
        target = std::move(v);
        return ScriptFlow::Normal;
    }
    int slot;
    ScriptExprPtr expr;
};

// Stores into a(i). Array, index and value are evaluated in that order, each only if the one
// before did not raise.
class ScriptAssignIndexStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        ScriptValue a = array->eval(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        int64_t i = index->evalInt(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        ScriptValue v = value->eval(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        // The element is looked up last because evaluating the value may resize the array. An
        // earlier pointer could dangle, and the index is checked against the size at the time of
        // the store.
        ScriptValue *element = scriptArrayElement(rt, a, i);
        if (!element)
            return ScriptFlow::Throw;
        *element = std::move(v);
        return ScriptFlow::Normal;
    }
    ScriptExprPtr array, index, value;
};

// If with its ElseIf and Else parts. conditions[k] guards blocks[k], so both lists must have the
// same length; the first True condition wins and later ones are not evaluated.
class ScriptIfStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        for (size_t k = 0; k < conditions.size(); ++k) {
            bool c = conditions[k]->evalBool(rt);
            if (rt.throwing)
                return ScriptFlow::Throw;
            if (c)
                return blocks[k]->exec(rt);
        }
        return elseBlock ? elseBlock->exec(rt) : ScriptFlow::Normal;
    }
    std::vector<ScriptExprPtr> conditions;
    std::vector<ScriptStmtPtr> blocks;
    ScriptStmtPtr elseBlock;
};

// What a loop does with the flow of its body: true when the loop must stop
// and return flow as it is.
inline bool scriptLoopFlow(ScriptRuntime &rt, ScriptFlow &flow, int id)
{
    if (flow == ScriptFlow::Normal)
        return false;
    // A jump belongs to this loop if it names its id, or names 0, which stands for the nearest
    // loop. With loop 3 inside loop 2, an Exit for 2 passes through loop 3 untouched and is taken
    // by loop 2.
    if ((flow == ScriptFlow::Exit || flow == ScriptFlow::Continue) && (rt.exitLoop == id || rt.exitLoop == 0)) {
        // Cleared once taken, so that the target does not linger after the jump is finished.
        rt.exitLoop = 0;
        if (flow == ScriptFlow::Continue) {
            flow = ScriptFlow::Normal;
            return false;
        }
        // The Exit is used up here, so the loop returns Normal and the statement after it runs.
        flow = ScriptFlow::Normal;
        return true;
    }
    // Return, Throw and jumps to an outer loop: the loop stops and passes flow up as it is.
    return true;
}

// For … To … Step with an Integer counter. Start, end and step are evaluated once, before the
// counter is set, so changes the body makes to variables used in them do not affect the range.
class ScriptForIntStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        int64_t v = start->evalInt(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        int64_t last = end->evalInt(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        int64_t s = step ? step->evalInt(rt) : 1;
        if (rt.throwing)
            return ScriptFlow::Throw;
        rt.fp[slot].setInteger(v);
        for (;;) {
            // Read from the variable each time, because the body may assign to the counter.
            int64_t cur = rt.fp[slot].rawInteger();
            // The sign of the step gives the direction: 10 To 1 with step 1 runs no pass, with
            // step -1 it runs ten. A step of 0 counts as upward and never advances the counter
            // itself.
            if (s >= 0 ? cur > last : cur < last)
                break;
            // A block body's statements tick; a body of one statement or
            // none has the loop tick for it.
            if (loopTicks && !rt.tick())
                return ScriptFlow::Throw;
            ScriptFlow f = body->exec(rt);
            if (scriptLoopFlow(rt, f, id))
                return f;
            const int64_t now = rt.fp[slot].rawInteger();
            // Continue arrives here as well and so still advances the counter. After a normal end
            // the variable is one step past the last pass: 1 To 3 leaves 4. If the addition would
            // wrap, it keeps its last value.
            int64_t next = ScriptOps::addWrap(now, s);
            // Stop rather than wrap around at the end of the range.
            if ((s > 0 && next < now) || (s < 0 && next > now))
                break;
            rt.fp[slot].setInteger(next);
        }
        return ScriptFlow::Normal;
    }
    int slot = 0, id = 0;
    bool loopTicks = true;
    ScriptExprPtr start, end, step;
    ScriptStmtPtr body;
};

// The For loop with a Double counter. It ticks on every pass, whatever its body is.
class ScriptForDoubleStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        double v = start->evalDouble(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        double last = end->evalDouble(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        double s = step ? step->evalDouble(rt) : 1;
        if (rt.throwing)
            return ScriptFlow::Throw;
        rt.fp[slot] = ScriptValue::FromDouble(v);
        for (;;) {
            double cur = rt.fp[slot].rawDouble();
            // Written as a negated "still in range" so that NaN in the counter or the limit ends
            // the loop; the test used for Integers would never be true for it.
            if (!(s >= 0 ? cur <= last : cur >= last))
                break;
            if (!rt.tick())
                return ScriptFlow::Throw;
            ScriptFlow f = body->exec(rt);
            if (scriptLoopFlow(rt, f, id))
                return f;
            // The step is added up pass by pass, so rounding errors build up: 0 To 0.3 Step 0.1
            // runs for 0, 0.1 and 0.2, then reaches 0.30000000000000004 and stops.
            rt.fp[slot] = ScriptValue::FromDouble(rt.fp[slot].rawDouble() + s);
        }
        return ScriptFlow::Normal;
    }
    int slot = 0, id = 0;
    ScriptExprPtr start, end, step;
    ScriptStmtPtr body;
};

// Runs the body once per element, in index order. The array expression is evaluated once and its
// value is held for the whole loop, even if the body assigns another array to the variable it came
// from.
class ScriptForEachStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        ScriptValue a = array->eval(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        // Called just for its check: Nil or a value that is no array raises before the first pass.
        if (!scriptArrayItems(rt, a))
            return ScriptFlow::Throw;
        for (size_t i = 0;; ++i) {
            auto &items = *a.ArrayElements();  // the body may change the array
            // Measured against the current size, so elements appended by the body are visited too
            // and a shortened array ends the loop early.
            if (i >= items.size())
                break;
            // The loop variable receives a converted copy, so assigning to it leaves the array
            // element alone. A conversion can fail midway, after earlier passes have already run.
            ScriptValue v = ScriptOps::convert(rt, items[i], elementType);
            if (rt.throwing)
                return ScriptFlow::Throw;
            rt.fp[slot] = std::move(v);
            if (!rt.tick())
                return ScriptFlow::Throw;
            ScriptFlow f = body->exec(rt);
            if (scriptLoopFlow(rt, f, id))
                return f;
        }
        return ScriptFlow::Normal;
    }
    int slot = 0, id = 0;
    ScriptType elementType;
    ScriptExprPtr array;
    ScriptStmtPtr body;
};

// While … Wend and every form of Do … Loop.
class ScriptLoopStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        for (;;) {
            if (pre) {
                bool c = pre->evalBool(rt);
                if (rt.throwing)
                    return ScriptFlow::Throw;
                // One comparison serves both words: While has preUntil false and stops on False,
                // Until has it true and stops on True.
                if (c == preUntil)
                    break;
            }
            if (!rt.tick())
                return ScriptFlow::Throw;
            ScriptFlow f = body->exec(rt);
            if (scriptLoopFlow(rt, f, id))
                return f;
            // A Continue in the body still comes through this test. With neither pre nor post the
            // loop ends only by a jump, a Return or an exception.
            if (post) {
                bool c = post->evalBool(rt);
                if (rt.throwing)
                    return ScriptFlow::Throw;
                if (c == postUntil)
                    break;
            }
        }
        return ScriptFlow::Normal;
    }
    int id = 0;
    ScriptExprPtr pre, post;
    bool preUntil = false, postUntil = false;
    ScriptStmtPtr body;
};

// Exit and Continue. The flow value says what to do and rt.exitLoop says to which loop, 0 being
// the nearest; scriptLoopFlow reads the two together.
class ScriptJumpStmt final : public ScriptStmt {
public:
    ScriptJumpStmt(ScriptFlow f, int target) : flow(f), loop(target) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        rt.exitLoop = loop;
        return flow;
    }
    ScriptFlow flow;
    int loop;
};

// Leaves the method, passing its value through rt.result because exec can return only a flow.
class ScriptReturnStmt final : public ScriptStmt {
public:
    explicit ScriptReturnStmt(ScriptExprPtr e) : expr(std::move(e)) {}
    ScriptFlow exec(ScriptRuntime &rt) const override
    {
        // Without an expression rt.result is left as it stands. With one, it is stored only after
        // the evaluation succeeded.
        if (expr) {
            ScriptValue v = expr->eval(rt);
            if (rt.throwing)
                return ScriptFlow::Throw;
            rt.result = std::move(v);
        }
        return ScriptFlow::Return;
    }
    ScriptExprPtr expr;
};
