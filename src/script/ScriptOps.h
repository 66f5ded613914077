#pragma once

#include "script/ScriptType.h"
#include "script/ScriptValue.h"

#include <string>

class ScriptRuntime;

// Operations on values whose kinds are only known at run time (Variants),
// and the conversions between kinds. Failures raise on the runtime and
// return Nil.
struct ScriptOps {
    enum Op : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, Pow, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor };

    static ScriptValue binary(ScriptRuntime &rt, Op op, const ScriptValue &a, const ScriptValue &b);
    static ScriptValue negate(ScriptRuntime &rt, const ScriptValue &a);
    static ScriptValue logicalNot(ScriptRuntime &rt, const ScriptValue &a);
    static bool same(const ScriptValue &a, const ScriptValue &b);   // Is

    // The value as a variable of type t holds it.
    static ScriptValue convert(ScriptRuntime &rt, const ScriptValue &v, const ScriptType &t);
    static ScriptValue defaultValue(const ScriptType &t);
    static bool toInteger(ScriptRuntime &rt, double d, int64_t &out);  // checked truncation
    // CStr's text of a value.
    static std::string text(const ScriptValue &v);
    static bool truth(ScriptRuntime &rt, const ScriptValue &v);   // a condition's value

    // Integer arithmetic wraps instead of overflowing.
    static int64_t addWrap(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
    static int64_t subWrap(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
    static int64_t mulWrap(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
};
