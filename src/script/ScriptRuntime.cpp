/*
 * Runs a compiled script by walking its tree. The run() method sets the limits and the memory
 * meter, then executes the main body; call nodes build frames on a shared value stack and enter
 * functions through callFunction, which switches fp and records the call. Script errors travel as
 * state, not as C++ exceptions: throwing is set, the exception is stored, and nodes return early
 * until a Try or run() takes it. A halt sets throwing as well as halted, and Try blocks do not
 * intercept it. Host calls are wrapped so that their C++ exceptions join the same path.
 */
#include "script/ScriptRuntime.h"

#include "script/ScriptCallNodes.h"
#include "script/ScriptEngine.h"
#include "script/ScriptMethodDeclaration.h"

#include "platform/RuntimeException.h"

#include <cstdint>
#include <exception>

#include <pthread.h>

namespace {
// How many ticks are granted at once before slowTick looks at cancel, budget and clock again.
constexpr int64_t kTickChunk = 1024;
constexpr size_t kStackSlots = 1 << 15;
// Native stack a run may use below its entry; deep recursion in a script
// ends with a StackOverflowException well before the thread's stack does.
constexpr ptrdiff_t kNativeStackLimit = 3 << 20;
// On a small thread stack the floor lies this far, 256 KiB, above the lowest address, which leaves
// room for native code running below the last accepted call.
constexpr ptrdiff_t kNativeStackReserve = 256 << 10;

// The lowest usable address of the calling thread's stack, looked up once
// per thread (reading it can mean reading /proc on the main thread).
const char *threadStackLow()
{
    // Stays null if either pthread call fails; run() then relies on its fixed limit alone.
    thread_local const char *low = [] {
        pthread_attr_t attr;
        void *addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            if (pthread_attr_getstack(&attr, &addr, &size) != 0)
                addr = nullptr;
            pthread_attr_destroy(&attr);
        }
        return static_cast<const char *>(addr);
    }();
    return low;
}

// The stack may be passed empty, in which case raiseValue fills it in when the exception is
// raised.
ScriptValue makeException(const QString &className, const QString &message, int64_t number, QStringList stack)
{
    auto data = std::make_shared<ScriptExceptionData>();
    data->message = message;
    data->errorNumber = number;
    data->stack = std::move(stack);
    return ScriptValue::FromObject(std::move(data), className);
}

// The values of a call's arguments, evaluated left to right: up to six on the
// stack, so that most calls allocate nothing.
class CallArguments {
public:
    CallArguments() = default;
    // m_values may point into this object's own m_local, so a copy would point into the original.
    CallArguments(const CallArguments &) = delete;
    CallArguments &operator=(const CallArguments &) = delete;
    // False when an argument threw.
    bool Eval(ScriptRuntime &rt, const std::vector<ScriptExprPtr> &args)
    {
        if (args.size() > 6) {
            // Sized in full before its address is taken, as later growth would move the values.
            // Seven arguments are the first to need this.
            m_many.resize(args.size());
            m_values = m_many.data();
        }
        for (size_t i = 0; i < args.size(); ++i) {
            m_values[i] = args[i]->eval(rt);
            // Stops at the first failure, so later arguments have no side effects.
            if (rt.throwing)
                return false;
        }
        return true;
    }
    ScriptValue *data() { return m_values; }

private:
    ScriptValue m_local[6];
    std::vector<ScriptValue> m_many;
    ScriptValue *m_values = m_local;
};

// The cast relies on the object holding ScriptExceptionData. Callers test the result for null
// before using it.
ScriptExceptionData *exceptionData(const ScriptValue &v)
{
    return static_cast<ScriptExceptionData *>(v.Object().get());
}
} // namespace

ScriptRuntime::ScriptRuntime(ScriptEngine &e, const ScriptProgram &p)
    : engine(e), program(p), context(e.Context())
{
}

ScriptRuntime::~ScriptRuntime()
{
    // However the run ended, what it still holds is let go first: arrays
    // alive after that keep one another alive and are emptied.
    mainFrame.clear();
    stack.reset();
    result = ScriptValue();
    exception = ScriptValue();
    // There is no meter if run() was never called.
    if (meter)
        meter->emptyArrays();
}

// Decides whether the script may go on and refills ticks. False means that the run is halted, and
// it stays so on later calls.
bool ScriptRuntime::slowTick()
{
    if (halted)
        return false;
    if (engine.CancelRequested()) {
        halted = true;
        throwing = true;
        // An empty message marks a cancel, which run() does not report as an error.
        haltMessage.clear();
        return false;
    }
    int64_t chunk = kTickChunk;
    if (budgeted) {
        if (budgetLeft <= 0) {
            halted = true;
            throwing = true;
            haltMessage = QStringLiteral("The script used up its instruction budget");
            return false;
        }
        // The budget is paid in advance per chunk. With 1500, the first chunk takes 1024, the
        // second the remaining 476, and the next visit halts.
        chunk = std::min(chunk, budgetLeft);
        budgetLeft -= chunk;
    }
    // The clock is read once per visit, not per tick, so a run can pass its limit by up to a
    // chunk.
    if (timed && std::chrono::steady_clock::now() > engine.m_deadline) {
        halted = true;
        throwing = true;
        haltMessage = QStringLiteral("The script ran longer than its time limit");
        return false;
    }
    // One less, since the tick that led here belongs to the chunk.
    ticks = chunk - 1;
    return true;
}

void ScriptRuntime::pollCancelSoon()
{
    // Dropping the remaining ticks forces the full check early. The halt itself is left to
    // slowTick, so the flags are set in one place.
    if (engine.CancelRequested())
        ticks = 0;
}

void ScriptRuntime::raise(const QString &className, const QString &message, int64_t errorNumber)
{
    QStringList stack;
    // Walks backwards, so the innermost function comes first and Main last.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        stack << (*it)->name;
    raiseValue(makeException(className, message, errorNumber, std::move(stack)));
}

void ScriptRuntime::raiseValue(const ScriptValue &e)
{
    throwing = true;
    exception = e;
    // An exception that already has a stack keeps it, so raising a caught one again still shows
    // where it first arose.
    if (auto *d = exceptionData(e); d && d->stack.isEmpty())
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            d->stack << (*it)->name;
}

void ScriptRuntime::print(const QString &text)
{
    try {
        engine.Print(text);
    } catch (const RuntimeException &e) {
        raise(e.ClassName(), e.Message(), e.ErrorNumber());
    } catch (const std::exception &e) {
        raise(QStringLiteral("RuntimeException"), QString::fromUtf8(e.what()));
    } catch (...) {
        raise(QStringLiteral("RuntimeException"), QStringLiteral("Unknown error in Print"));
    }
}

QString ScriptRuntime::input(const QString &prompt)
{
    try {
        QString answer = engine.Input(prompt);
        // The user may have stopped the run while it waited for the answer.
        pollCancelSoon();
        return answer;
    } catch (const RuntimeException &e) {
        raise(e.ClassName(), e.Message(), e.ErrorNumber());
    } catch (const std::exception &e) {
        raise(QStringLiteral("RuntimeException"), QString::fromUtf8(e.what()));
    } catch (...) {
        raise(QStringLiteral("RuntimeException"), QStringLiteral("Unknown error in Input"));
    }
    // Reached after a failure. An empty answer from the user looks the same, so callers must check
    // throwing.
    return QString();
}

// Adds to the charge of a cell that already exists, which must be a metered one. If the meter
// refuses, the recorded charge stays as it was.
bool ScriptRuntime::charge(ScriptCell *cell, int64_t bytes)
{
    auto *m = static_cast<ScriptMeteredCell *>(cell);
    if (!meter->take(bytes)) {
        raise(QStringLiteral("OutOfMemoryException"), QStringLiteral("The script used more memory than it may"));
        return false;
    }
    m->charged += bytes;
    return true;
}

// Asks without recording a charge on a cell, for use before a large buffer is built.
bool ScriptRuntime::canHold(int64_t bytes)
{
    if (meter->fits(bytes))
        return true;
    raise(QStringLiteral("OutOfMemoryException"), QStringLiteral("The script used more memory than it may"));
    return false;
}

ScriptValue ScriptRuntime::newString(std::string &&bytes)
{
    // Counts the bytes plus a flat 32 for the cell, so "abc" costs 35. It must be read before the
    // bytes are moved away, and the meter is asked before the cell is allocated.
    const int64_t size = int64_t(bytes.size()) + 32;
    if (!meter->take(size)) {
        raise(QStringLiteral("OutOfMemoryException"), QStringLiteral("The script used more memory than it may"));
        return ScriptValue();
    }
    auto *cell = new ScriptStringCell(std::move(bytes));
    cell->meter = meter;
    cell->charged = size;
    return ScriptValue::adoptCell(ScriptValue::Kind::String, cell);
}

bool ScriptRuntime::adoptHostString(ScriptValue &value)
{
    auto *cell = static_cast<ScriptStringCell *>(value.cell());
    // A cell that has a meter is already paid for, and charging it again would count it twice.
    if (!cell || cell->meter)
        return true;
    const int64_t size = int64_t(cell->text.size()) + 32;
    if (!meter->take(size)) {
        // The refused text is let go before the exception is raised, so the caller is left with
        // Nil.
        value = ScriptValue();
        raise(QStringLiteral("OutOfMemoryException"), QStringLiteral("The script used more memory than it may"));
        return false;
    }
    cell->meter = meter;
    cell->charged = size;
    return true;
}

ScriptValue ScriptRuntime::newArray(std::vector<ScriptValue> &&items, const ScriptType &elementType)
{
    // Uses the capacity because that is what the vector really occupies, even when fewer items are
    // in use.
    const int64_t size = int64_t(items.capacity() * sizeof(ScriptValue)) + 48;
    if (!meter->take(size)) {
        raise(QStringLiteral("OutOfMemoryException"), QStringLiteral("The script used more memory than it may"));
        return ScriptValue();
    }
    auto *cell = new ScriptArrayCell;
    cell->items = std::move(items);
    cell->element = elementType;
    cell->meter = meter;
    cell->charged = size;
    // Arrays can hold one another in a cycle, which reference counts never free. Tracking lets the
    // destructor empty them.
    meter->track(cell);
    return ScriptValue::adoptCell(ScriptValue::Kind::Array, cell);
}

// The caller must have reserved the frame and stored the arguments in it. fp and calls are
// restored whatever the outcome, which works because script errors come back as a flow value.
ScriptFlow ScriptRuntime::callFunction(const ScriptFunction &fn, ScriptValue *frame)
{
    char probe = 0;
    // The address of a local shows how deep the native stack is, as it grows downward. Main counts
    // in calls, so with a limit of 2 the first two nested calls see sizes 1 and 2 and pass, and
    // the third sees 3 and raises.
    if (int(calls.size()) > depthLimit || &probe < nativeStackFloor) {
        raise(QStringLiteral("StackOverflowException"), QStringLiteral("Stack overflow"));
        return ScriptFlow::Throw;
    }
    ScriptValue *savedFp = fp;
    fp = frame;
    calls.push_back(&fn);
    ScriptFlow f = fn.body->exec(*this);
    calls.pop_back();
    fp = savedFp;
    return f;
}

bool ScriptRuntime::run()
{
    char base = 0;
    // Stop deep recursion at a fixed depth below this frame, or earlier on a
    // thread whose stack is smaller.
    // Computed on the address value: a pointer moved outside its object is undefined.
    nativeStackFloor = reinterpret_cast<const char *>(reinterpret_cast<std::uintptr_t>(&base) - kNativeStackLimit);
    // With a 1 MiB thread stack, 3 MiB below this frame would lie outside it, so the floor moves
    // up to the reserve above its low end.
    if (const char *low = threadStackLow(); low && low + kNativeStackReserve > nativeStackFloor)
        nativeStackFloor = low + kNativeStackReserve;
    meter = std::make_shared<ScriptMemoryMeter>(engine.m_memoryLimit);
    engine.m_runMeter = meter;
    // Clears the engine's reference on any way out, including an exception thrown by the error
    // handler.
    struct RunMeterReset {
        ScriptEngine &engine;
        ~RunMeterReset() { engine.m_runMeter.reset(); }
    } runMeterReset{engine};
    depthLimit = engine.m_callDepthLimit;
    budgeted = engine.m_budget > 0;
    budgetLeft = engine.m_budget;
    timed = engine.m_timeLimit > 0;
    if (timed)
        engine.m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(engine.m_timeLimit);
    // Starting at zero sends the first tick to slowTick, which tests the limits and grants the
    // first chunk.
    ticks = 0;
    mainFrame.assign(size_t(program.main.frameSize), ScriptValue());
    // fp points into mainFrame, so the vector must not be resized while the script runs.
    fp = mainFrame.data();
    calls.push_back(&program.main);
    ScriptFlow f = program.main.body->exec(*this);
    calls.pop_back();
    (void)f;
    const bool failed = throwing;
    if (throwing && !halted) {
        auto *d = exceptionData(exception);
        // Copies what the report needs, because the exception and the main frame are released
        // before the host's handler runs.
        ScriptRuntimeError error(exception.ObjectClass(), d ? d->message : QString(), d ? int(d->errorNumber) : 0,
                                 d ? d->stack : QStringList());
        exception = ScriptValue();
        mainFrame.clear();
        engine.RuntimeError(error);
    } else if (halted && !haltMessage.isEmpty()) {
        QStringList stack;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            stack << (*it)->name;
        mainFrame.clear();
        engine.RuntimeError(ScriptRuntimeError(QStringLiteral("RuntimeException"), haltMessage, 0, QStringList{QStringLiteral("Main")}));
    }
    // Release what the script held before the meter goes.
    mainFrame.clear();
    result = ScriptValue();
    exception = ScriptValue();
    return !failed;
}

// ---- calls ------------------------------------------------------------------

ScriptValue ScriptCallExpr::eval(ScriptRuntime &rt) const
{
    const ScriptFunction &fn = *function;
    // Allocated on the first call, so a script without calls does not pay for it. It never grows,
    // because frames are held as raw pointers into it.
    if (!rt.stack) {
        rt.stack.reset(new ScriptValue[kStackSlots]);
        rt.top = rt.stack.get();
        rt.stackEnd = rt.top + kStackSlots;
    }
    ScriptValue *frame = rt.top;
    if (rt.stackEnd - frame < fn.frameSize) {
        rt.raise(QStringLiteral("StackOverflowException"), QStringLiteral("Stack overflow"));
        return {};
    }
    // Reserve the frame first, so calls made while evaluating the arguments
    // get frames above it.
    rt.top = frame + fn.frameSize;
    auto unwind = [&]() {
        // Clearing the slots releases their values at once and keeps the rule that slots above top
        // are Nil, so the next frame starts clean.
        for (int i = 0; i < fn.frameSize; ++i)
            frame[i] = ScriptValue();
        rt.top = frame;
    };
    for (size_t i = 0; i < fn.parameters.size(); ++i) {
        // A missing argument takes the parameter's default, which must exist. It is evaluated anew
        // per call, while fp still points at the caller's frame.
        if (i < args.size())
            frame[i] = args[i]->eval(rt);
        else
            frame[i] = fn.parameters[i].defaultValue->eval(rt);
        if (rt.throwing) {
            unwind();
            return {};
        }
    }
    ScriptFlow f = rt.callFunction(fn, frame);
    ScriptValue value;
    if (f != ScriptFlow::Throw) {
        // Moved out at once, as the copying back below may evaluate expressions that make calls
        // and reset rt.result.
        value = std::move(rt.result);
        // A Function that ends without Return gives its type's empty value.
        if (fn.isFunction && value.kind() == ScriptValue::Kind::Nil)
            value = ScriptOps::defaultValue(fn.result);
        // Copy ByRef parameters back to the caller's variables.
        for (size_t i = 0; i < byRef.size() && i < args.size(); ++i) {
            const ByRefTarget &t = byRef[i];
            if (t.slot >= 0) {
                // callFunction has restored fp, so the slot is one of the caller's.
                rt.fp[t.slot] = frame[i];
            } else if (t.array) {
                ScriptValue a = t.array->eval(rt);
                if (rt.throwing)
                    break;
                int64_t k = t.index->evalInt(rt);
                if (rt.throwing)
                    break;
                auto *items = a.ArrayElements();
                // Checked after the call, since the function may have resized the array.
                if (!items || k < 0 || uint64_t(k) >= items->size()) {
                    rt.raiseOutOfBounds();
                    break;
                }
                (*items)[size_t(k)] = frame[i];
            }
        }
    }
    rt.result = ScriptValue();
    unwind();
    if (rt.throwing)
        return {};
    return value;
}

ScriptValue ScriptContextCallExpr::eval(ScriptRuntime &rt) const
{
    CallArguments values;
    if (!values.Eval(rt, args))
        return {};
    // The arguments are evaluated first, so their side effects happen even when there is no
    // context.
    if (!rt.context || method >= rt.context->methods().size()) {
        rt.raiseNil();
        return {};
    }
    const auto &decl = *rt.context->methods()[method];
    ScriptValue r;
    // Nothing a host method throws may unwind through the interpreter: it
    // becomes the script's exception.
    try {
        r = decl.method(std::span<const ScriptValue>(values.data(), args.size()));
        rt.pollCancelSoon();
    } catch (const RuntimeException &e) {
        rt.raise(e.ClassName(), e.Message(), e.ErrorNumber());
        return {};
    } catch (const std::exception &e) {
        rt.raise(QStringLiteral("RuntimeException"), QString::fromUtf8(e.what()));
        return {};
    } catch (...) {
        rt.raise(QStringLiteral("RuntimeException"), QStringLiteral("Unknown error in %1").arg(name));
        return {};
    }
    if (!decl.isFunction)
        return {};
    // A text made by the host is charged to this run before the script can keep it.
    if (r.kind() == ScriptValue::Kind::String && !rt.adoptHostString(r))
        return {};
    if (type.base == ScriptType::String && r.kind() == ScriptValue::Kind::String)
        return r;
    // Brings the host's value to the type the script expects: an Integer 3 for a Double becomes
    // 3.0.
    return ScriptOps::convert(rt, r, type);
}

ScriptValue ScriptBuiltinCallExpr::eval(ScriptRuntime &rt) const
{
    CallArguments values;
    if (!values.Eval(rt, args))
        return {};
    ScriptValue r = function(rt, values.data(), int(args.size()));
    // A built-in over a large text or array takes long: a cancel that came
    // meanwhile stops the run at its next statement, as after a host call,
    // not a tick chunk of such calls later.
    rt.pollCancelSoon();
    return r;
}

// ---- exceptions ---------------------------------------------------------------

ScriptValue ScriptNewExceptionExpr::eval(ScriptRuntime &rt) const
{
    QString text;
    int64_t n = 0;
    if (message) {
        ScriptValue m = message->eval(rt);
        SCRIPT_CHECK(rt);
        text = m.ToText();
    }
    if (number) {
        n = number->evalInt(rt);
        SCRIPT_CHECK(rt);
    }
    // The stack is left empty on purpose, so it records where the exception is raised, not where
    // it was created.
    return makeException(className, text, n, QStringList());
}

ScriptValue ScriptExceptionMemberExpr::eval(ScriptRuntime &rt) const
{
    ScriptValue o = object->eval(rt);
    SCRIPT_CHECK(rt);
    auto *d = exceptionData(o);
    if (!d) {
        rt.raiseNil();
        return {};
    }
    if (number)
        return ScriptValue::FromInteger(d->errorNumber);
    return ScriptValue::FromText(d->message);
}

ScriptFlow ScriptSetExceptionMemberStmt::exec(ScriptRuntime &rt) const
{
    ScriptValue o = object->eval(rt);
    if (rt.throwing)
        return ScriptFlow::Throw;
    ScriptValue v = value->eval(rt);
    if (rt.throwing)
        return ScriptFlow::Throw;
    // Changes the exception's data in place, so other variables holding the same exception see the
    // new value.
    auto *d = exceptionData(o);
    if (!d) {
        rt.raiseNil();
        return ScriptFlow::Throw;
    }
    if (number)
        d->errorNumber = v.rawInteger();
    else
        d->message = v.ToText();
    return ScriptFlow::Normal;
}

ScriptFlow ScriptRaiseStmt::exec(ScriptRuntime &rt) const
{
    ScriptValue e = exception->eval(rt);
    if (rt.throwing)
        return ScriptFlow::Throw;
    // Raising Nil becomes a nil error of its own.
    if (e.kind() != ScriptValue::Kind::Object) {
        rt.raiseNil();
        return ScriptFlow::Throw;
    }
    rt.raiseValue(e);
    return ScriptFlow::Throw;
}

ScriptFlow ScriptTryStmt::exec(ScriptRuntime &rt) const
{
    ScriptFlow f = body->exec(rt);
    // A halted run skips the handlers, otherwise a script could catch its own cancel or time
    // limit.
    if (f == ScriptFlow::Throw && !rt.halted) {
        const QString cls = rt.exception.ObjectClass();
        for (const Catch &c : catches) {
            // The first match in source order wins. An empty class name or RuntimeException
            // catches everything; other names must equal the raised class, ignoring case.
            if (!c.className.isEmpty() && c.className.compare(QLatin1String("RuntimeException"), Qt::CaseInsensitive) != 0
                && c.className.compare(cls, Qt::CaseInsensitive) != 0)
                continue;
            ScriptValue e = std::move(rt.exception);
            rt.exception = ScriptValue();
            // Must be cleared before the block runs, or its first evaluation would seem to have
            // failed.
            rt.throwing = false;
            if (c.slot >= 0)
                rt.fp[c.slot] = std::move(e);
            // Replaces the flow, so an exception raised inside the handler still passes through
            // Finally.
            f = c.block->exec(rt);
            break;
        }
    }
    if (finallyBlock && !rt.halted) {
        // The pending exception or return waits while Finally runs.
        ScriptValue pendingException = std::move(rt.exception);
        ScriptValue pendingResult = std::move(rt.result);
        const bool wasThrowing = rt.throwing;
        const int pendingLoop = rt.exitLoop;
        rt.throwing = false;
        rt.exception = ScriptValue();
        ScriptFlow g = finallyBlock->exec(rt);
        // A Finally that returns, leaves a loop or raises takes over: the exception or result put
        // aside is dropped.
        if (g != ScriptFlow::Normal)
            return g;
        rt.throwing = wasThrowing;
        rt.exception = std::move(pendingException);
        rt.result = std::move(pendingResult);
        rt.exitLoop = pendingLoop;
    }
    return f;
}

ScriptFlow ScriptSelectStmt::exec(ScriptRuntime &rt) const
{
    // Evaluated once, however many cases follow. Test values are evaluated in order and stop at
    // the first hit.
    ScriptValue s = subject->eval(rt);
    if (rt.throwing)
        return ScriptFlow::Throw;
    for (const Case &c : cases) {
        for (const Test &t : c.tests) {
            ScriptValue a = t.a->eval(rt);
            if (rt.throwing)
                return ScriptFlow::Throw;
            bool hit;
            if (t.kind == Test::Range) {
                ScriptValue b = t.b->eval(rt);
                if (rt.throwing)
                    return ScriptFlow::Throw;
                // Both ends are included: 5 matches 1 To 5. Both comparisons are made even if the
                // first is false, and each is checked for failure before its Boolean is read.
                ScriptValue lo = ScriptOps::binary(rt, ScriptOps::Ge, s, a);
                if (rt.throwing)
                    return ScriptFlow::Throw;
                ScriptValue hi = ScriptOps::binary(rt, ScriptOps::Le, s, b);
                if (rt.throwing)
                    return ScriptFlow::Throw;
                hit = lo.rawBoolean() && hi.rawBoolean();
            } else {
                ScriptValue r = ScriptOps::binary(rt, t.kind == Test::Equal ? ScriptOps::Eq : t.op, s, a);
                if (rt.throwing)
                    return ScriptFlow::Throw;
                hit = r.rawBoolean();
            }
            if (hit)
                return c.block->exec(rt);
        }
    }
    return elseBlock ? elseBlock->exec(rt) : ScriptFlow::Normal;
}

ScriptFlow ScriptDimArrayStmt::exec(ScriptRuntime &rt) const
{
    // The size is the last index, so 9 gives ten elements and -1, also used when no size is given,
    // an empty array.
    int64_t n = size ? size->evalInt(rt) : -1;
    if (rt.throwing)
        return ScriptFlow::Throw;
    // The cap of 2^26 also keeps the byte counts below far from overflowing.
    if (n < -1 || n > (int64_t(1) << 26)) {
        rt.raiseOutOfBounds();
        return ScriptFlow::Throw;
    }
    if (target) {
        ScriptValue a = target->eval(rt);
        if (rt.throwing)
            return ScriptFlow::Throw;
        auto *items = a.ArrayElements();
        if (!items) {
            rt.raiseNil();
            return ScriptFlow::Throw;
        }
        // Pays for the growth alone: from 10 elements to a last index of 14 is five more.
        // Shrinking gives a negative number and charges nothing.
        int64_t grow = (n + 1 - int64_t(items->size())) * int64_t(sizeof(ScriptValue));
        if (grow > 0 && !rt.charge(a.cell(), grow))
            return ScriptFlow::Throw;
        // Resizes in place, so all holders of the array see it. Old elements stay and new ones get
        // the element type's default.
        items->resize(size_t(n + 1), ScriptOps::defaultValue(static_cast<ScriptArrayCell *>(a.cell())->element));
        return ScriptFlow::Normal;
    }
    // Asked before the vector is built, so an array over the limit is refused without allocating
    // it. The charge itself is made in newArray.
    if (!rt.canHold((n + 1) * int64_t(sizeof(ScriptValue))))
        return ScriptFlow::Throw;
    std::vector<ScriptValue> items(size_t(n + 1), ScriptOps::defaultValue(element));
    ScriptValue a = rt.newArray(std::move(items), element);
    if (rt.throwing)
        return ScriptFlow::Throw;
    // Stored last, so a failed Dim leaves the variable's old value in place.
    rt.fp[slot] = std::move(a);
    return ScriptFlow::Normal;
}
