#pragma once

#include "script/ScriptContextBase.h"
#include "script/ScriptType.h"

#include <QString>

#include <vector>

// One context method as the compiler sees it.
struct ScriptMethodDeclaration {
    struct Parameter {
        QString name;
        ScriptType type;
    };
    QString name;
    bool isFunction = false;
    std::vector<Parameter> parameters;
    ScriptType result;  // Void for a Sub
    ScriptContextBase::Method method;
    QString declaration;
};
