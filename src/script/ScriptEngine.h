#pragma once

#include "script/ScriptLocation.h"
#include "script/ScriptRuntimeError.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class ScriptCompileCache;
class ScriptContextBase;
class ScriptMemoryMeter;
struct ScriptProgram;

// The interpreter of the scripting language that bundle hooks and report band
// scripts are written in. A host sets Source and Context, then calls Run
// (which compiles when needed) or Precompile and Run; events come back
// through the virtual methods below, on the thread that called Run or
// Precompile.
//
// A script reaches nothing but the built-in functions and its context's
// methods. Names are looked up in the script's own declarations first, then
// among the context's methods (by argument count), then among the built-ins.
// Variables declared at the top level belong to the top level: a Sub or
// Function sees its own variables, the top level's constants and every
// procedure. Compiling stops at the first error.
//
// Threads: every engine is independent; engines may run at the same time on
// different threads, and Cancel and State may be called from any thread. The
// engine holds no lock while it calls a context method or an event, so those
// may call back into it (State, Cancel); a Run started while it runs is
// refused.
class ScriptEngine {
public:
    // Values of State.
    enum RunState { Ready = 0, Running = 1, Complete = 2, Aborted = 3 };

    ScriptEngine();
    virtual ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    const QString &Source() const { return m_source; }
    void SetSource(const QString &source);       // drops the compiled form

    // Not owned: the context must outlive every run that uses it.
    ScriptContextBase *Context() const { return m_context; }
    void SetContext(ScriptContextBase *context); // drops the compiled form

    // 1 (Running) while a run is under way; Complete after a run that ended
    // normally; Aborted after a compile error, an uncaught run-time error, a
    // cancel or an exhausted budget; Ready before the first run and after Reset.
    int State() const { return m_state.load(std::memory_order_acquire); }

    // Compiles Source against Context; reports each error through
    // CompilerError and returns whether it compiled. optimizationLevel is
    // accepted for the hosts' sake and has no effect.
    bool Precompile(int optimizationLevel = 0);
    // Runs the script to its end on the calling thread, compiling first when
    // it has not been compiled. Returns whether it ended normally.
    bool Run();
    // Forgets the compiled form; the next Run compiles again.
    void Reset();

    // Asks the run under way to stop at its next statement (thread-safe). The
    // run ends without a RuntimeError event and State becomes Aborted. Asked
    // while no run is under way, it does nothing: a cancel never outlives the
    // run it was meant for.
    void Cancel();
    // A flag of the host's own, watched like Cancel by every run until it is
    // set to another (nullptr: none). A host that ties a cancel to one run of
    // its own passes that run's flag here. Not owned; set between runs.
    void SetCancelFlag(const std::atomic<bool> *flag) { m_cancelFlag = flag; }
    // The number of statements a run may execute (0: no limit); calls into the
    // context are charged one statement whatever they take.
    void SetInstructionBudget(int64_t statements) { m_budget = statements; }
    void SetCallDepthLimit(int depth) { m_callDepthLimit = depth; }
    // Bytes of strings and arrays a run may hold at once.
    void SetMemoryLimit(int64_t bytes) { m_memoryLimit = bytes; }
    // Wall-clock milliseconds a run may take (0: no limit), checked where the
    // budget is: past it the run stops as an exhausted budget stops it. A
    // statement counts one whatever it costs, so a few slow ones could
    // otherwise hold the thread far longer than the budget suggests.
    void SetTimeLimit(int64_t milliseconds) { m_timeLimit = milliseconds; }
    // For the context's methods, during a run and on its thread: time the
    // host spent waiting for the user is not the script's to pay for.
    void CreditTime(int64_t milliseconds);
    // For the context's methods, during a run and on its thread: bytes the
    // context keeps for the script outside the script's own values (texts
    // parked in host objects), counted against the same limit until the run
    // ends. False, with nothing taken, when they would pass it; true outside
    // a run.
    bool ChargeHostMemory(int64_t bytes);
    // A shared cache of compiled scripts (keyed by source and the context's
    // class and methods). A hit replays the compile errors and warnings of
    // the first compile through the events.
    void SetCompileCache(std::shared_ptr<ScriptCompileCache> cache) { m_cache = std::move(cache); }

protected:
    // One call for each compile error, with its code (see ScriptErrors) and
    // details; the result is not used.
    virtual bool CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details);
    virtual void CompilerWarning(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details);
    // A run-time error the script did not catch; the run has ended.
    virtual void RuntimeError(const ScriptRuntimeError &error);
    // The script's Print(text).
    virtual void Print(const QString &text);
    // The script's Input(prompt): the text the user gave, or "".
    virtual QString Input(const QString &prompt);

private:
    friend class ScriptRuntime;
    std::shared_ptr<const ScriptProgram> compile();
    bool CancelRequested() const;

    QString m_source;
    ScriptContextBase *m_context = nullptr;
    std::shared_ptr<const ScriptProgram> m_program;
    std::shared_ptr<ScriptCompileCache> m_cache;
    std::atomic<int> m_state{Ready};
    std::atomic<bool> m_cancel{false};
    const std::atomic<bool> *m_cancelFlag = nullptr;
    int64_t m_budget = 0;
    int m_callDepthLimit = 400;
    int64_t m_memoryLimit = int64_t(256) << 20;
    int64_t m_timeLimit = 0;
    std::chrono::steady_clock::time_point m_deadline;  // while a timed run is under way
    std::shared_ptr<ScriptMemoryMeter> m_runMeter;  // while a run is under way
};
