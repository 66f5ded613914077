#pragma once

#include "script/ScriptProgram.h"

#include <QString>

#include <memory>

class ScriptContextBase;

// Turns source text into a compiled program, checking names and types
// against the context's methods. A program that did not compile carries its
// errors in diagnostics and ok = false.
class ScriptCompiler {
public:
    static std::shared_ptr<const ScriptProgram> Compile(const QString &source, const ScriptContextBase *context);
};
