#pragma once

#include "script/ScriptCallNodes.h"
#include "script/ScriptType.h"

#include <string>
#include <vector>

// The built-in functions every script can call.
struct ScriptBuiltin {
    enum Param : uint8_t { Any, Str, Int, Dbl, Arr, Num };
    enum Result : uint8_t { Fixed, SameNumeric, MinMax, ElementOfArray };
    const char *name;
    int minArgs;
    int maxArgs;              // -1: any number
    std::vector<Param> params; // the last one repeats
    Result rule;
    ScriptType result;        // for Fixed (Void: a Sub)
    ScriptBuiltinFunction function;

    Param param(size_t i) const { return params.empty() ? Any : params[std::min(i, params.size() - 1)]; }
};

struct ScriptBuiltins {
    // Every built-in of that name (compared without case), in table order.
    static const std::vector<const ScriptBuiltin *> &Named(const std::string &lowerName);
    // Every built-in's name once, as the table spells it, in table order: the
    // reference for script authors is checked against it.
    static std::vector<std::string> Names();
};
