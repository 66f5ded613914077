/*
 * Turns a script run into data that a test can check. RunScript clears the old results, hands
 * context and source to the base engine and starts it; the protected overrides then collect output
 * and errors as the engine calls them. Tests read the public members afterwards.
 */
#pragma once

#include "script/ScriptContextBase.h"
#include "script/ScriptEngine.h"

#include <QString>
#include <QStringList>

#include <vector>

// An engine that records what a script prints and every error it reports.
class ScriptTestEngine : public ScriptEngine {
public:
    struct CompileError {
        int line = 0;
        int column = 0;
        qint64 code = 0;
        QMap<QString, QString> details;
    };

    QStringList printed;
    std::vector<CompileError> compileErrors;
    std::vector<ScriptRuntimeError> runtimeErrors;
    QStringList inputAnswers;
    QStringList prompts;

    // Runs source and returns what it printed, one line per Print.
    QString RunScript(const QString &source, ScriptContextBase *context = nullptr)
    {
        // Queued answers and past prompts are left alone, so a test can fill inputAnswers before
        // the call.
        printed.clear();
        compileErrors.clear();
        runtimeErrors.clear();
        SetContext(context);
        SetSource(source);
        Run();
        return printed.join(QLatin1Char('\n'));
    }

protected:
    bool CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details) override
    {
        compileErrors.push_back({location.Line, location.Column, code, details});
        return false;
    }
    void RuntimeError(const ScriptRuntimeError &error) override { runtimeErrors.push_back(error); }
    void Print(const QString &text) override { printed << text; }
    QString Input(const QString &prompt) override
    {
        prompts << prompt;
        // Answers are used up in order; after the last one the script gets an empty string.
        return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
    }
};
