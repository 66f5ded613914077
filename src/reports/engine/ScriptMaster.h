#pragma once

#include "platform/Dictionary.h"
#include "reports/definition/items/PrintItem.h"
#include "script/ScriptEngine.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class ScriptCompileCache;
class ScriptContext;

// Runs band scripts for a report run: one runner serves every scripted row of
// the run, the engine setting Context and Source, calling Precompile(0) and
// then Run, or reading LastError after a failed compile. Compile and run-time
// errors go to the system log and become LastError; warnings are dropped.
//
// Every runner shares one compile cache, so a band's script compiles once per
// process and a failed compile replays its errors on every row (each row logs
// them and sets LastError, as a fresh compile would).
//
// A run is stopped through the run's stop flag (set by the engine's Kill),
// which the script engine watches at every statement, also inside Try; Run
// then throws ThreadEndException so the row loop ends at once.
class ScriptMaster : public ScriptEngine {
public:
    ScriptMaster();
    ~ScriptMaster() override;

    // The text of the last error reported to this runner: a compile error's
    // sentence + " Line (" + line + ")", or a run-time error's reason.
    // Each error replaces it; nothing clears it.
    QString LastError;

    // The run's stop flag; not owned (nullptr: none).
    void SetStopFlag(const std::atomic<bool> *flag);
    // Runs the compiled script (see ScriptEngine::Run). When the run's stop
    // flag is set once it returns (or before it starts), throws
    // ThreadEndException instead of returning.
    bool Run();

    // The sentence for a compile-error code in the user's language, or
    // "Unknown Script Error" for a code without one. The table is built on
    // the first call in the process (safe when first calls meet on several
    // threads) and keeps the texts of that moment's language; the fallback is
    // looked up on every call.
    static QString ErrorCodeToString(qint64 code);

    static std::shared_ptr<ScriptCompileCache> SharedCompileCache();

    // One scripted row: hands `context` the row (the band copy, its field
    // values, the row counter, and its items by UID when the caller has them),
    // sets it as Context and the band's script as Source, compiles at level 0
    // and runs when that compiled. Returns "" when the script compiled, else
    // the run's error entry for the band (see ErrorEntry). A run-time error
    // does not end the row: it is in the log and in LastError, and the
    // changes made before it stay. Throws ThreadEndException when stopped.
    QString ScriptRow(ScriptContext &context, const DEZ_PrintKit::PrintBandRef &bandCopy, const DictionaryRef &fields,
                      qint64 counter, const DictionaryRef &itemsByUID = nullptr);

    // A failed compile's entry in the run's script errors: the band type,
    // "_" + the group field for a "Break" or "Trailing" band, a line feed,
    // then `lastError`.
    static QString ErrorEntry(const QString &bandType, const QString &groupBy, const QString &lastError);
    // Appends `entry` unless an equal text is already there; empty entries
    // are never added.
    static void AddErrorEntry(QStringList &entries, const QString &entry);
    // The update text for a run's entries: "Script Error: " and the entries
    // joined by ", "; "" when there are none.
    static QString ErrorMessage(const QStringList &entries);

protected:
    bool CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details) override;
    void CompilerWarning(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details) override;
    void RuntimeError(const ScriptRuntimeError &error) override;

private:
    void throwIfStopped() const;
    const std::atomic<bool> *m_stop = nullptr;
};
