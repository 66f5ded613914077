#pragma once

#include "script/ScriptArena.h"
#include "script/ScriptLocation.h"
#include "script/ScriptType.h"
#include "script/ScriptValue.h"

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

class ScriptRuntime;

// How a statement ended, which tells its enclosing statements what to do.
enum class ScriptFlow : uint8_t { Normal, Exit, Continue, Return, Throw };

// A node of the compiled tree: an expression. The typed entry points let
// statically typed code run without boxing; each falls back on eval.
class ScriptExpr : public ScriptArenaAllocated {
public:
    virtual ~ScriptExpr() = default;
    virtual ScriptValue eval(ScriptRuntime &rt) const = 0;
    virtual int64_t evalInt(ScriptRuntime &rt) const { return eval(rt).rawInteger(); }
    virtual double evalDouble(ScriptRuntime &rt) const { return eval(rt).rawDouble(); }
    virtual bool evalBool(ScriptRuntime &rt) const { return eval(rt).rawBoolean(); }
    virtual bool isConstant() const { return false; }
    ScriptType type;
    int line = 0;
    int height = 1;   // of the tree below; the compiler bounds it
};

class ScriptStmt : public ScriptArenaAllocated {
public:
    virtual ~ScriptStmt() = default;
    virtual ScriptFlow exec(ScriptRuntime &rt) const = 0;
    int line = 0;
};

using ScriptExprPtr = std::unique_ptr<ScriptExpr>;
using ScriptStmtPtr = std::unique_ptr<ScriptStmt>;

struct ScriptFunction {
    struct Parameter {
        QString name;
        ScriptType type;
        bool byRef = false;
        ScriptExprPtr defaultValue;  // for Optional parameters
        bool optional = false;
    };
    QString name;
    bool isFunction = false;
    std::vector<Parameter> parameters;
    ScriptType result;
    int frameSize = 0;
    ScriptStmtPtr body;
    int line = 0;
};

struct ScriptDiagnostic {
    bool warning = false;
    ScriptLocation location;
    qint64 code = 0;
    QMap<QString, QString> details;
};

// A compiled script: shared, never changed after compiling, so engines on
// several threads may run one program at once.
struct ScriptProgram {
    ScriptArena arena;  // first, so it outlives the nodes below
    bool ok = false;
    std::vector<ScriptDiagnostic> diagnostics;
    std::vector<std::unique_ptr<ScriptFunction>> functions;
    ScriptFunction main;
};
