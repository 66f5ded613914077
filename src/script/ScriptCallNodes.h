#pragma once

// Nodes that call, raise and catch: procedures of the script, context
// methods and built-ins, and the exception statements.

#include "script/ScriptNodes.h"

#include <QString>

using ScriptBuiltinFunction = ScriptValue (*)(ScriptRuntime &rt, ScriptValue *args, int count);

// A call of one of the script's own procedures.
class ScriptCallExpr final : public ScriptExpr {
public:
    struct ByRefTarget {
        int slot = -1;               // a local of the caller, or
        ScriptExprPtr array, index;  // an element of an array
    };
    ScriptValue eval(ScriptRuntime &rt) const override;
    const ScriptFunction *function = nullptr;
    std::vector<ScriptExprPtr> args;      // converted to the parameter types
    std::vector<ByRefTarget> byRef;       // one per parameter; slot -1 and no array: by value
};

class ScriptContextCallExpr final : public ScriptExpr {
public:
    ScriptValue eval(ScriptRuntime &rt) const override;
    size_t method = 0;                    // index in the context's method table
    QString name;
    std::vector<ScriptExprPtr> args;
    std::vector<ScriptType> parameterTypes;
};

class ScriptBuiltinCallExpr final : public ScriptExpr {
public:
    ScriptValue eval(ScriptRuntime &rt) const override;
    ScriptBuiltinFunction function = nullptr;
    std::vector<ScriptExprPtr> args;
};

class ScriptNewExceptionExpr final : public ScriptExpr {
public:
    ScriptValue eval(ScriptRuntime &rt) const override;
    QString className;
    ScriptExprPtr message, number;
};

class ScriptExceptionMemberExpr final : public ScriptExpr {
public:
    ScriptValue eval(ScriptRuntime &rt) const override;
    ScriptExprPtr object;
    bool number = false;   // ErrorNumber, else Message
};

class ScriptSetExceptionMemberStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override;
    ScriptExprPtr object, value;
    bool number = false;
};

class ScriptRaiseStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override;
    ScriptExprPtr exception;
};

class ScriptTryStmt final : public ScriptStmt {
public:
    struct Catch {
        int slot = -1;
        QString className;   // empty: catches everything
        ScriptStmtPtr block;
    };
    ScriptFlow exec(ScriptRuntime &rt) const override;
    ScriptStmtPtr body;
    std::vector<Catch> catches;
    ScriptStmtPtr finallyBlock;
};

class ScriptSelectStmt final : public ScriptStmt {
public:
    struct Test {
        enum Kind { Equal, Range, Compare } kind = Equal;
        ScriptOps::Op op = ScriptOps::Eq;
        ScriptExprPtr a, b;
    };
    struct Case {
        std::vector<Test> tests;
        ScriptStmtPtr block;
    };
    ScriptFlow exec(ScriptRuntime &rt) const override;
    ScriptExprPtr subject;
    std::vector<Case> cases;
    ScriptStmtPtr elseBlock;
};

// Dim a(n) and Redim a(n): an array of n + 1 elements (n = -1: empty).
class ScriptDimArrayStmt final : public ScriptStmt {
public:
    ScriptFlow exec(ScriptRuntime &rt) const override;
    int slot = -1;              // Dim: the new variable
    ScriptExprPtr target;       // Redim: the array to resize
    ScriptExprPtr size;
    ScriptType element;
};
