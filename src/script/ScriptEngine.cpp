#include "script/ScriptEngine.h"

#include "script/ScriptCells.h"
#include "script/ScriptCompileCache.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptContextBase.h"
#include "script/ScriptProgram.h"
#include "script/ScriptRuntime.h"

ScriptEngine::ScriptEngine() = default;
ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::SetSource(const QString &source)
{
    if (State() == Running || (source == m_source && m_program))
        return;
    m_source = source;
    m_program.reset();
}

void ScriptEngine::SetContext(ScriptContextBase *context)
{
    if (State() == Running)
        return;
    if (context != m_context) {
        // A program compiled against another context of the same class
        // still fits, since its calls go through the context of the run.
        if (!m_context || !context || m_context->signature() != context->signature())
            m_program.reset();
        m_context = context;
    }
}

std::shared_ptr<const ScriptProgram> ScriptEngine::compile()
{
    std::shared_ptr<const ScriptProgram> program;
    QString key;
    if (m_cache) {
        key = (m_context ? m_context->signature() : QString()) + QStringLiteral("\n\x01\n") + m_source;
        program = m_cache->find(key);
    }
    if (!program) {
        program = ScriptCompiler::Compile(m_source, m_context);
        if (m_cache)
            m_cache->insert(key, program);
    }
    return program;
}

bool ScriptEngine::Precompile(int)
{
    if (State() == Running)
        return false;
    // The compiled form is dropped whenever the source or the context's
    // methods change, so one still held is this source's: a host that
    // compiles before every run (band scripts, row after row) pays for no
    // cache look-up. Its errors are reported again as a new compile would.
    if (!m_program)
        m_program = compile();
    for (const ScriptDiagnostic &d : m_program->diagnostics) {
        if (d.warning)
            CompilerWarning(d.location, d.code, d.details);
        else
            CompilerError(d.location, d.code, d.details);
    }
    if (!m_program->ok) {
        m_state.store(Aborted, std::memory_order_release);
        return false;
    }
    return true;
}

bool ScriptEngine::ChargeHostMemory(int64_t bytes)
{
    return !m_runMeter || m_runMeter->take(bytes);
}

void ScriptEngine::CreditTime(int64_t milliseconds)
{
    if (m_timeLimit > 0 && milliseconds > 0)
        m_deadline += std::chrono::milliseconds(milliseconds);
}

bool ScriptEngine::Run()
{
    int expected = m_state.load(std::memory_order_acquire);
    if (expected == Running)
        return false;
    if (!m_program && !Precompile(0))
        return false;
    if (!m_program->ok) {
        // Compiled before with errors: report them again, as a new compile would.
        Precompile(0);
        return false;
    }
    if (!m_state.compare_exchange_strong(expected, Running, std::memory_order_acq_rel))
        return false;
    // Only a cancel asked for while this run is under way stops it.
    m_cancel.store(false, std::memory_order_relaxed);
    std::shared_ptr<const ScriptProgram> program = m_program;  // kept alive for the run
    bool ok = false;
    // Every way out, an exception from an event handler included, ends the
    // running state; a cancel asked for during this run must not stop the next.
    struct EndOfRun {
        ScriptEngine &engine;
        bool &ok;
        ~EndOfRun()
        {
            engine.m_cancel.store(false, std::memory_order_relaxed);
            engine.m_state.store(ok ? Complete : Aborted, std::memory_order_release);
        }
    } end{*this, ok};
    ScriptRuntime rt(*this, *program);
    ok = rt.run();
    return ok;
}

void ScriptEngine::Reset()
{
    if (State() == Running)
        return;
    m_program.reset();
    m_state.store(Ready, std::memory_order_release);
}

void ScriptEngine::Cancel()
{
    if (State() == Running)
        m_cancel.store(true, std::memory_order_relaxed);
}

bool ScriptEngine::CancelRequested() const
{
    return m_cancel.load(std::memory_order_relaxed) || (m_cancelFlag && m_cancelFlag->load(std::memory_order_relaxed));
}

bool ScriptEngine::CompilerError(const ScriptLocation &, qint64, const QMap<QString, QString> &)
{
    return false;
}

void ScriptEngine::CompilerWarning(const ScriptLocation &, qint64, const QMap<QString, QString> &) {}

void ScriptEngine::RuntimeError(const ScriptRuntimeError &) {}

void ScriptEngine::Print(const QString &) {}

QString ScriptEngine::Input(const QString &)
{
    return QString();
}
