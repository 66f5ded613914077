#pragma once

#include "script/ScriptEngine.h"

#include <QString>

#include <functional>

// The script engine of one bundle: collects what the hook's script prints
// (its result), records whether compiling or running failed, logs compiler
// and run-time errors, and asks the user for a line of input.
class tbBundleScript : public ScriptEngine {
public:
    tbBundleScript();

    QString BundleName;
    QString Result;
    bool ScriptError = false;
    // What went wrong when ScriptError is set: the compiler's or the run's
    // message, without the call stack.
    QString ErrorMessage;
    // The run's cancel flag, so an input dialog stops waiting on cancel.
    const std::atomic<bool> *CancelFlag = nullptr;
    // Ends the run as Cancel does: the user chose "Stop Bundle".
    std::function<void()> StopRun;

    // The hook's text made ready to run: every "#declare NAME VALUE" line
    // becomes a comment and NAME is replaced by VALUE, then the constants
    // kAny, kNoError, kSilentError and kError by their values. Names are
    // replaced as whole words only, letter case ignored, inside string
    // literals too. Throws RuntimeException for a "#declare" without a name.
    static QString Prepare(const QString &text);
    // Every whole-word occurrence of name (letter case ignored) replaced.
    static QString ReplaceWord(const QString &text, const QString &name, const QString &value);

    void AppendResult(const QString &text);

protected:
    bool CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details) override;
    void RuntimeError(const ScriptRuntimeError &error) override;
    void Print(const QString &text) override;
    QString Input(const QString &prompt) override;
};
