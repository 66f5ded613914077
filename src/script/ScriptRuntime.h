#pragma once

#include "script/ScriptProgram.h"
#include "script/ScriptValue.h"

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class ScriptContextBase;
class ScriptEngine;
class ScriptMemoryMeter;

// What an exception value carries; scripts read and set it through
// Message, Reason and ErrorNumber.
struct ScriptExceptionData {
    QString message;
    int64_t errorNumber = 0;
    QStringList stack;
};

// The state of one run: frames, the pending exception, the budget. It lives on
// the stack of Run; nothing of it is shared with another thread except the
// engine's cancel flag, which it polls.
class ScriptRuntime {
public:
    ScriptRuntime(ScriptEngine &engine, const ScriptProgram &program);
    ~ScriptRuntime();

    // Runs the program's top level; false when it ended by an error or a stop.
    bool run();

    // Raises a script exception of the given class.
    void raise(const QString &className, const QString &message, int64_t errorNumber = 0);
    void raiseValue(const ScriptValue &exception);
    void raiseTypeMismatch() { raise(QStringLiteral("TypeMismatchException"), QStringLiteral("Type mismatch"), 13); }
    void raiseOutOfBounds() { raise(QStringLiteral("OutOfBoundsException"), QStringLiteral("Index out of bounds")); }
    void raiseNil() { raise(QStringLiteral("NilObjectException"), QStringLiteral("This object is Nil")); }

    // Called when ticks run out: polls cancel and the budget.
    bool slowTick();
    bool tick() { return --ticks >= 0 || slowTick(); }
    // A context call may have asked to stop the run (or ended a wait because
    // of a cancel): the next statement then polls the flag at once instead of
    // at the end of its chunk.
    void pollCancelSoon();

    // New strings and arrays, charged to the run's memory limit (an
    // exception is raised and Nil returned when it would be passed).
    ScriptValue newString(std::string &&bytes);
    ScriptValue newArray(std::vector<ScriptValue> &&items, const ScriptType &elementType);
    bool charge(ScriptCell *cell, int64_t bytes);
    // A text a context method returned, made the run's own: it counts
    // against the memory limit like the script's own strings (an exception
    // is raised, and the text dropped, when it would pass it).
    bool adoptHostString(ScriptValue &value);  // for growing an existing string or array
    // Whether bytes more would still fit; raises OutOfMemoryException when
    // not. Asked before building something large, so it is never built.
    bool canHold(int64_t bytes);

    // The engine's Print and Input events; what they throw becomes a
    // script exception.
    void print(const QString &text);
    QString input(const QString &prompt);

    // Calls a procedure of the script; the caller has filled its frame.
    ScriptFlow callFunction(const ScriptFunction &fn, ScriptValue *frame);

    ScriptEngine &engine;
    const ScriptProgram &program;
    ScriptContextBase *context;
    ScriptValue *fp = nullptr;      // the current frame's slots
    ScriptValue *top = nullptr;     // first free slot of the call stack
    ScriptValue *stackEnd = nullptr;
    std::unique_ptr<ScriptValue[]> stack;
    std::vector<ScriptValue> mainFrame;
    std::vector<const ScriptFunction *> calls;

    bool throwing = false;          // an exception is on its way up
    bool halted = false;            // cancel or budget: not catchable
    ScriptValue exception;
    ScriptValue result;             // a Function's value on its way out
    int exitLoop = 0;               // the loop an Exit or Continue aims at (0: innermost)

    int64_t ticks = 0;
    int64_t budgetLeft = 0;         // when budgeted
    bool budgeted = false;
    bool timed = false;             // the engine's deadline applies
    int depthLimit = 400;
    const char *nativeStackFloor = nullptr;
    std::shared_ptr<ScriptMemoryMeter> meter;

    QString haltMessage;
};
