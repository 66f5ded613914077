/*
 * Checks the engine from the side of the program that embeds it. Context classes register host
 * functions by a declaration in script syntax plus a lambda; a script calls them by name, and the
 * tests compare what the host saw with what the script printed. Further tests cover the life of a
 * run: precompiling, cancelling from inside or from another thread, budgets, time and memory
 * limits, and the compile cache. RunScript clears earlier records and takes the context with the
 * source, while SetSource followed by Run leaves both to the test.
 */
#include "script/ScriptCompileCache.h"
#include "script/ScriptErrors.h"
#include "script/ScriptTestEngine.h"

#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Args = std::span<const ScriptValue>;

// A host object as a bundle hands them out: shared, identified by class.
struct Table {
    QHash<QString, QString> values;
};

// A context in the style of the bundle API: handles, overloads by argument
// count, objects handed out and back, and methods that throw.
class BundleLikeContext : public ScriptContextBase {
public:
    // The lambdas capture this, so the context must stay in place and outlive each run that uses
    // it. A second AddMethod with the same name adds an overload, told apart by argument count.
    explicit BundleLikeContext(ScriptEngine *engine) : m_engine(engine)
    {
        // A negative handle comes back as 0, which lets a test tell the function's result from its
        // argument: -1 goes in, and 0 is what the script then holds.
        AddMethod(QStringLiteral("Function DictionaryCreate(handle As Integer) As Integer"), [this](Args a) {
            calls << QStringLiteral("create1:%1").arg(a[0].ToInteger());
            return ScriptValue::FromInteger(a[0].ToInteger() < 0 ? 0 : a[0].ToInteger());
        });
        // ObjectAs is given the class name of the declared parameter as well as the C++ type. An
        // empty pointer is recorded as "nil" instead of being dereferenced.
        AddMethod(QStringLiteral("Function DictionaryCreate(handle As Integer, d As Dictionary) As Integer"), [this](Args a) {
            auto t = a[1].ObjectAs<Table>(QStringLiteral("Dictionary"));
            calls << QStringLiteral("create2:%1:%2").arg(a[0].ToInteger()).arg(t ? t->values.value(QStringLiteral("k")) : QStringLiteral("nil"));
            return ScriptValue::FromInteger(7);
        });
        // The class name given to FromObject matches the declared return type. The shared pointer
        // lets the script keep the table after the lambda has returned.
        AddMethod(QStringLiteral("Function MakeTable(value As String) As Dictionary"), [](Args a) {
            auto t = std::make_shared<Table>();
            t->values.insert(QStringLiteral("k"), a[0].ToText());
            return ScriptValue::FromObject(t, QStringLiteral("Dictionary"));
        });
        // A default ScriptValue reaches the script as Nil.
        AddMethod(QStringLiteral("Function NoTable() As Dictionary"), [](Args) { return ScriptValue(); });
        AddMethod(QStringLiteral("Function MakeJson() As JSONItem"), [](Args) {
            return ScriptValue::FromObject(std::make_shared<int>(1), QStringLiteral("JSONItem"));
        });
        AddMethod(QStringLiteral("Sub ScriptComplete(code As Integer)"), [this](Args a) {
            exitCode = a[0].ToInteger();
            return ScriptValue();
        });
        AddMethod(QStringLiteral("Function Setting(name As String) As String"), [](Args a) {
            if (a[0].ToText() == QLatin1String("missing"))
                throw KeyNotFoundException(QStringLiteral("no setting ") + a[0].ToText(), 4);
            return ScriptValue::FromText(QStringLiteral("value of ") + a[0].ToText());
        });
        // The engine has an Input of its own with one argument, so this overload with two adds to
        // a built-in rather than replacing it.
        AddMethod(QStringLiteral("Function Input(handle As Integer, prompt As String) As String"), [](Args a) {
            return ScriptValue::FromText(QStringLiteral("device %1: %2").arg(a[0].ToInteger()).arg(a[1].ToText()));
        });
        AddMethod(QStringLiteral("Function EngineState() As Integer"), [this](Args) {
            return ScriptValue::FromInteger(m_engine->State());
        });
        AddMethod(QStringLiteral("Function RunAgain() As Boolean"), [this](Args) {
            return ScriptValue::FromBoolean(m_engine->Run());
        });
        // Cancel only asks for the stop. The lambda still returns normally, and the engine ends
        // the run before the next statement.
        AddMethod(QStringLiteral("Sub StopMe()"), [this](Args) {
            m_engine->Cancel();
            return ScriptValue();
        });
        // The length is passed because the first byte is zero, which would end a C string, and
        // 0xff cannot occur in UTF-8.
        AddMethod(QStringLiteral("Function Bytes() As String"), [](Args) {
            return ScriptValue::FromBytes(QByteArray("\x00\xff\x80", 3));
        });
        AddMethod(QStringLiteral("Function ByteCount(data As String) As Integer"), [](Args a) {
            return ScriptValue::FromInteger(qint64(a[0].Bytes().size()));
        });
        // The return type is spelled out because a body that only throws would be deduced as void.
        AddMethod(QStringLiteral("Sub Crash()"), [](Args) -> ScriptValue { throw std::runtime_error("plain failure"); });
        AddMethod(QStringLiteral("Function Pick(a As Integer) As Integer"), [](Args a) { return a[0]; });
        // Leaves a gap between one and three arguments, so a call with two matches neither
        // overload.
        AddMethod(QStringLiteral("Function Pick(a As Integer, b As Integer, c As Integer) As Integer"), [](Args a) { return a[2]; });
    }
    QString ClassName() const override { return QStringLiteral("BundleLikeContext"); }

    QStringList calls;
    // Starts at 1 so that both results the tests look for, -1 and 0, are visible changes.
    qint64 exitCode = 1;

private:
    ScriptEngine *m_engine;
};

TEST(ScriptHostTest, ContextMethodsAreChosenByNameAndArgumentCount)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    engine.RunScript(QStringLiteral(
                         "Dim h As Integer = DictionaryCreate(-1)\n"
                         "Dim d As Dictionary = MakeTable(\"x\")\n"
                         "Dim h2 As Integer = dictionarycreate(h, d)\n"
                         "Print Str(h) + \"/\" + Str(h2)\n"
                         "Print Input(\"plain\")\n"
                         "Print Input(3, \"dev\")\n"
                         "Print Setting(\"url\")"),
                     &context);
    EXPECT_TRUE(engine.compileErrors.empty());
    EXPECT_TRUE(engine.runtimeErrors.empty());
    // The first call returned 0 for -1, so h is 0 in the second, which is written in lower case
    // and still finds the overload with two arguments.
    EXPECT_EQ(context.calls, (QStringList{QStringLiteral("create1:-1"), QStringLiteral("create2:0:x")}));
    // Input with one argument is the engine's own; with two, the context's.
    EXPECT_EQ(engine.prompts, QStringList{QStringLiteral("plain")});
    // h is 0 and h2 is 7. The empty second line is the engine's own Input, for which no answer was
    // queued.
    EXPECT_EQ(engine.printed, (QStringList{QStringLiteral("0/7"), QString(), QStringLiteral("device 3: dev"), QStringLiteral("value of url")}));
}

TEST(ScriptHostTest, CallFormsOfStoredScripts)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    // "ScriptComplete -1" is what the constant substitution makes of a call
    // with kSilentError: a call, not a subtraction.
    engine.RunScript(QStringLiteral("ScriptComplete -1"), &context);
    EXPECT_TRUE(engine.compileErrors.empty());
    EXPECT_EQ(context.exitCode, -1);
    // Three forms of the same call. The codes are 0, 1, 0, so a last form that did nothing would
    // leave 1 behind.
    engine.RunScript(QStringLiteral("ScriptComplete(0)\nCall ScriptComplete(1)\nScriptComplete 0"), &context);
    EXPECT_EQ(context.exitCode, 0);
    engine.RunScript(QStringLiteral("Dim n As Integer = EngineState\nDim m As Integer = EngineState()\nPrint Str(n + m)"), &context);
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("2")});
}

TEST(ScriptHostTest, WrongArgumentCountsAndObjectClasses)
{
    // A count above the largest overload is too many, below the smallest not enough, and one in a
    // gap gets a code of its own. A wrong object class is IncompatibleArguments in a call but
    // TypeMismatch in an assignment.
    struct Case {
        const char *source;
        long long code;
    } cases[] = {
        {"Dim h As Integer = DictionaryCreate(1, 2, 3)", ScriptErrors::TooManyArguments},
        {"Dim h As Integer = DictionaryCreate()", ScriptErrors::NotEnoughArguments},
        {"Print Setting()", ScriptErrors::NotEnoughArguments},
        {"Dim s As String = Input(1, 2, 3)", ScriptErrors::TooManyArguments},
        {"Dim h As Integer = DictionaryCreate(1, MakeJson())", ScriptErrors::IncompatibleArguments},
        {"Dim d As Dictionary = MakeJson()", ScriptErrors::TypeMismatch},
        {"Dim d As Dictionary = 5", ScriptErrors::TypeMismatch},
        {"Dim d As Dictionary\nPrint d.Count", ScriptErrors::UnknownName},
        // Overloads of one and three arguments, called with two.
        {"Print Str(Pick(1, 2))", ScriptErrors::WrongNumberOfArguments},
        {"Print Str(Pick(1, 2, 3, 4))", ScriptErrors::TooManyArguments},
    };
    for (const Case &c : cases) {
        ScriptTestEngine engine;
        BundleLikeContext context(&engine);
        engine.RunScript(QString::fromUtf8(c.source), &context);
        ASSERT_EQ(engine.compileErrors.size(), 1u) << c.source;
        EXPECT_EQ(engine.compileErrors.front().code, c.code) << c.source;
    }
}

TEST(ScriptHostTest, ObjectsComeBackAndCompareWithIsNil)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    engine.RunScript(QStringLiteral(
                         "Dim d As Dictionary = NoTable\n"
                         "If d Is Nil Then Print \"nil\"\n"
                         "d = MakeTable(\"y\")\n"
                         "If Not (d Is Nil) Then Print \"object\"\n"
                         "Dim e As Dictionary = d\n"
                         "Print Str(e Is d) + Str(MakeTable(\"y\") Is d)\n"
                         "Dim v As Variant = d\n"
                         "Print Str(VarType(v))\n"
                         "Dim h As Integer = DictionaryCreate(2, v)"),
                     &context);
    EXPECT_TRUE(engine.runtimeErrors.empty());
    // Is compares identity: e and d share one object, while a second MakeTable("y") with equal
    // contents is a different one. 9 is the VarType of an object.
    EXPECT_EQ(engine.printed, (QStringList{QStringLiteral("nil"), QStringLiteral("object"), QStringLiteral("TrueFalse"), QStringLiteral("9")}));
    EXPECT_EQ(context.calls.last(), QStringLiteral("create2:2:y"));
}

TEST(ScriptHostTest, BytesSurviveTheRoundTrip)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    engine.RunScript(QStringLiteral("Dim b As String = Bytes\nPrint Str(ByteCount(b + b))"), &context);
    // Three bytes joined to themselves make 6. Cutting at the zero byte or converting the invalid
    // bytes to text would give another count.
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("6")});
}

TEST(ScriptHostTest, ExceptionsOfContextMethodsAreScriptErrors)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    engine.RunScript(QStringLiteral(
                         "Try\n  Print Setting(\"missing\")\nCatch e As KeyNotFoundException\n  Print \"caught: \" + e.Message + Str(e.ErrorNumber)\nEnd Try\n"
                         "Try\n  Crash\nCatch e As RuntimeException\n  Print \"caught: \" + e.Message\nEnd Try\n"
                         "Sub Helper()\n  Print Setting(\"missing\")\nEnd Sub\n"
                         "Helper"),
                     &context);
    // The 4 is the error number set by the host. A std::runtime_error from a host function is
    // caught as RuntimeException, with its what() text as the message.
    EXPECT_EQ(engine.printed, (QStringList{QStringLiteral("caught: no setting missing4"), QStringLiteral("caught: plain failure")}));
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    EXPECT_EQ(engine.runtimeErrors.front().ClassName(), QStringLiteral("KeyNotFoundException"));
    EXPECT_EQ(engine.runtimeErrors.front().Message(), QStringLiteral("no setting missing"));
    // The host function itself has no entry: the trace starts at the procedure that called it.
    EXPECT_EQ(engine.runtimeErrors.front().Stack(), (QStringList{QStringLiteral("Helper"), QStringLiteral("Main")}));
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
}

TEST(ScriptHostTest, ContextCallsMayReenterTheEngine)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    engine.RunScript(QStringLiteral("Print Str(EngineState)\nPrint Str(RunAgain)\nPrint Str(EngineState)"), &context);
    // Inside the run the engine reports Running, and refuses a second run.
    EXPECT_EQ(engine.printed, (QStringList{QStringLiteral("1"), QStringLiteral("False"), QStringLiteral("1")}));
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);
}

TEST(ScriptHostTest, PrintAndInputEvents)
{
    ScriptTestEngine engine;
    // An empty answer is still an answer: b becomes an empty text, and the output is "first" + "|"
    // + "" + "|".
    engine.inputAnswers << QStringLiteral("first") << QString();
    engine.RunScript(QStringLiteral("Dim a As String = Input(\"One?\")\nDim b As String = Input(\"Two?\")\nPrint a + \"|\" + b + \"|\""));
    EXPECT_EQ(engine.prompts, (QStringList{QStringLiteral("One?"), QStringLiteral("Two?")}));
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("first||")});
}

TEST(ScriptHostTest, LineEndsOfEveryKindRunAlike)
{
    // Covers an If block and a continued line, both of which depend on where a line ends. "a" =
    // "A" holds because text comparison ignores case, and 1 + 2 is joined across the underscore.
    const QString lf = QStringLiteral("Dim s As String = \"a\"\nIf s = \"A\" Then\n  Print \"same\"\nEnd If\nPrint Str(1 + _\n 2)\n");
    for (const QString &eol : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        QString source = lf;
        source.replace(QLatin1Char('\n'), eol);
        ScriptTestEngine engine;
        EXPECT_EQ(engine.RunScript(source), QStringLiteral("same\n3")) << eol.size();
        EXPECT_TRUE(engine.compileErrors.empty());
    }
}

TEST(ScriptHostTest, PrecompileRunAndReset)
{
    ScriptTestEngine engine;
    EXPECT_EQ(engine.State(), ScriptEngine::Ready);
    engine.SetSource(QStringLiteral("Print \"ran\""));
    ASSERT_TRUE(engine.Precompile(0));
    EXPECT_TRUE(engine.Run());
    EXPECT_TRUE(engine.Run());
    // Run adds to the printed lines where RunScript starts them anew, so both runs show.
    EXPECT_EQ(engine.printed, (QStringList{QStringLiteral("ran"), QStringLiteral("ran")}));
    engine.Reset();
    EXPECT_EQ(engine.State(), ScriptEngine::Ready);

    engine.SetSource(QStringLiteral("Print \"a\"\nx = 1"));
    EXPECT_FALSE(engine.Precompile(0));
    EXPECT_FALSE(engine.Run());
    // Each attempt reports the error again; the script never runs.
    EXPECT_EQ(engine.compileErrors.size(), 2u);
    // Still the two lines from before Reset: the valid first statement printed nothing.
    EXPECT_EQ(engine.printed.size(), 2);
}

TEST(ScriptHostTest, CancelFromInsideStopsTheRunQuietly)
{
    ScriptTestEngine engine;
    BundleLikeContext context(&engine);
    // The statement right after the call that asked to stop never runs.
    engine.RunScript(QStringLiteral("Print \"before\"\nStopMe\nPrint \"after\"\nWhile True\nWend"), &context);
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("before")});
    // Unlike a limit, a cancel is no error: only the state and the result of Run tell of it.
    EXPECT_TRUE(engine.runtimeErrors.empty());
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
    // The next run is not affected.
    engine.RunScript(QStringLiteral("Print \"again\""), &context);
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);
}

// Lets a test wait, bounded, until a script reports from another thread.
class Signal {
public:
    // The count changes under the mutex, so a waiter cannot miss it between testing its condition
    // and going to sleep.
    void set()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_count++;
        m_cv.notify_all();
    }
    // True once set has been called count times in all, also if that was before the wait began.
    // False after 20 seconds, so a missing signal shows as a failure instead of an endless wait.
    bool waitFor(int count)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        return m_cv.wait_for(l, std::chrono::seconds(20), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
};

class SignalContext : public ScriptContextBase {
public:
    // Without proceed, Arrive only reports. With it, Arrive blocks the script until the expected
    // number of arrivals has been counted. The lambda refers to the signals without owning them,
    // so they must outlive the context.
    explicit SignalContext(Signal &arrived, Signal *proceed = nullptr, int expected = 0)
    {
        AddMethod(QStringLiteral("Sub Arrive()"), [&arrived, proceed, expected](Args) {
            arrived.set();
            // Both engines must be inside their runs at once to get past this.
            if (proceed && !proceed->waitFor(expected))
                throw RuntimeException(QStringLiteral("the other engine never ran"));
            return ScriptValue();
        });
    }
};

TEST(ScriptHostTest, CancelFromAnotherThread)
{
    Signal running;
    SignalContext context(running);
    ScriptTestEngine engine;
    engine.SetContext(&context);
    engine.SetSource(QStringLiteral("Arrive\nDim i As Integer\nWhile True\n  i = i + 1\nWend"));
    bool finished = false;
    std::thread worker([&] { finished = engine.Run(); });
    // Cancel has to come while the run is under way, since one sent to an idle engine is dropped.
    ASSERT_TRUE(running.waitFor(1));
    EXPECT_EQ(engine.State(), ScriptEngine::Running);
    engine.Cancel();
    worker.join();
    EXPECT_FALSE(finished);
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
    EXPECT_TRUE(engine.runtimeErrors.empty());
}

// A cancel that arrives while the run is busy outside a host call (here in
// its print event, as it may arrive from another thread during a long
// built-in over a large text) stops the run once the next built-in returns,
// not a whole tick chunk of statements later: a loop of slow built-ins would
// otherwise keep Cancel and Quit waiting for seconds.
TEST(ScriptHostTest, ACancelDuringTheRunStopsItAfterTheNextBuiltIn)
{
    struct CancelAtTenthPrint : ScriptTestEngine {
        void Print(const QString &text) override
        {
            ScriptTestEngine::Print(text);
            if (printed.size() == 10)
                Cancel();
        }
    } engine;
    engine.RunScript(QStringLiteral("Dim t As String\nFor i As Integer = 1 To 5000\n  Print \"p\"\n  t = Str(i)\nNext"));
    // Str(i) right after the tenth Print is the next built-in, so the run ends before an eleventh
    // line. Without that check the loop could go on towards 5000.
    EXPECT_EQ(engine.printed.size(), 10);
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
    EXPECT_TRUE(engine.runtimeErrors.empty());
}

// A cancel belongs to the run under way: asked for while the engine is idle,
// or while a script fails to compile, it must not stop the next run.
TEST(ScriptHostTest, ACancelDoesNotOutliveItsRun)
{
    struct CancellingEngine : ScriptTestEngine {
        bool CompilerError(const ScriptLocation &location, qint64 code, const QMap<QString, QString> &details) override
        {
            Cancel();
            return ScriptTestEngine::CompilerError(location, code, details);
        }
    } engine;
    engine.RunScript(QStringLiteral("Print \"first\""));
    engine.Cancel();  // idle, after a run
    EXPECT_EQ(engine.RunScript(QStringLiteral("Print \"second\"")), QStringLiteral("second"));
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);

    engine.RunScript(QStringLiteral("Print (")); // cancelled while its compile fails
    ASSERT_FALSE(engine.compileErrors.empty());
    EXPECT_EQ(engine.RunScript(QStringLiteral("Print \"third\"")), QStringLiteral("third"));
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);
}

TEST(ScriptHostTest, TheHostsCancelFlagStopsTheRun)
{
    // The engine gets only a pointer to the flag, so the flag is declared first and outlives it.
    std::atomic<bool> flag{false};
    Signal running;
    SignalContext context(running);
    ScriptTestEngine engine;
    engine.SetCancelFlag(&flag);
    engine.SetContext(&context);
    engine.SetSource(QStringLiteral("Arrive\nWhile True\nWend"));
    bool finished = true;
    std::thread worker([&] { finished = engine.Run(); });
    ASSERT_TRUE(running.waitFor(1));
    // Cancel is not called here: the running loop has to notice the flag by itself.
    flag.store(true);
    worker.join();
    EXPECT_FALSE(finished);
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
    EXPECT_TRUE(engine.runtimeErrors.empty());
    // Cleared by the host, the flag no longer stops anything.
    flag.store(false);
    EXPECT_EQ(engine.RunScript(QStringLiteral("Print \"again\"")), QStringLiteral("again"));
}

TEST(ScriptHostTest, InstructionBudget)
{
    ScriptTestEngine engine;
    engine.SetInstructionBudget(10000);
    engine.RunScript(QStringLiteral("Dim i As Integer\nWhile True\n  i = i + 1\nWend"));
    // In contrast to a cancel, running out is reported as an error.
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
    // A budget is not catchable: the script cannot go on past it.
    engine.RunScript(QStringLiteral("Try\n  While True\n  Wend\nCatch e\n  Print \"caught\"\nEnd Try"));
    EXPECT_TRUE(engine.printed.isEmpty());
    // A script within its budget completes.
    engine.RunScript(QStringLiteral("Dim t As Integer\nFor i As Integer = 1 To 1000\n  t = t + i\nNext\nPrint Str(t)"));
    // 1000 * 1001 / 2 = 500500. The two runs before used up their budgets, so this also shows that
    // each run starts with a full one.
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("500500")});
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);
}

TEST(ScriptHostTest, TwoEnginesRunAtOnceOnTwoThreads)
{
    Signal arrived;
    const QString source = QStringLiteral(
        "Function Fib(n As Integer) As Integer\n  If n < 2 Then Return n\n  Return Fib(n - 1) + Fib(n - 2)\nEnd Function\n"
        "Dim parts() As String\n"
        "Arrive\n"
        "For i As Integer = 1 To 15\n  parts.Append(Str(Fib(i)))\nNext\nPrint Join(parts, \",\")");
    // Both engines use one cache for the same source, so the cache and what it stores face two
    // threads at once.
    auto compileCache = std::make_shared<ScriptCompileCache>(8);
    QString results[2];
    std::thread threads[2];
    ScriptTestEngine engines[2];
    std::unique_ptr<SignalContext> contexts[2];
    for (int k = 0; k < 2; ++k) {
        // One signal serves as both the report and the gate: each script adds one and then waits
        // for a count of 2, so neither can finish before the other has started.
        contexts[k] = std::make_unique<SignalContext>(arrived, &arrived, 2);
        engines[k].SetCompileCache(compileCache);
        // k is captured by value because the loop changes it while the thread starts. Each thread
        // writes only its own slot, and the slots are read after the joins.
        threads[k] = std::thread([&, k] { results[k] = engines[k].RunScript(source, contexts[k].get()); });
    }
    for (auto &t : threads)
        t.join();
    const QString expected = QStringLiteral("1,1,2,3,5,8,13,21,34,55,89,144,233,377,610");
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(results[k], expected);
        EXPECT_TRUE(engines[k].runtimeErrors.empty());
    }
}

class OtherContext : public ScriptContextBase {
public:
    OtherContext()
    {
        AddMethod(QStringLiteral("Function SC_GetCounter() As Integer"), [](Args) { return ScriptValue::FromInteger(3); });
        AddMethod(QStringLiteral("Function SC_GetFieldStringValue(uid As String) As String"), [](Args a) {
            return ScriptValue::FromText(QStringLiteral("value of ") + a[0].ToText());
        });
        AddMethod(QStringLiteral("Sub SC_SetStyle(uid As String, style As String)"), [this](Args a) {
            calls << a[0].ToText() + QLatin1Char('=') + a[1].ToText();
            return ScriptValue();
        });
    }
    QStringList calls;
    QString ClassName() const override { return QStringLiteral("OtherContext"); }
};

TEST(ScriptHostTest, BandScriptTemplatesRunAsWritten)
{
    // The forms the script editor's templates insert.
    OtherContext context;
    ScriptTestEngine engine;
    // Covers a Sub called with parentheses but without Call, a function without parentheses inside
    // an expression, and an If with its statement on the same line.
    engine.RunScript(QStringLiteral("SC_SetStyle(\"title\",\"Bold\")\n"
                                    "If SC_GetCounter Mod 2 = 1 Then SC_SetStyle \"row\", \"Odd\"\n"
                                    "Print SC_GetFieldStringValue(\"f1\")"),
                     &context);
    EXPECT_TRUE(engine.compileErrors.empty());
    EXPECT_EQ(context.calls, (QStringList{QStringLiteral("title=Bold"), QStringLiteral("row=Odd")}));
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("value of f1")});
}

TEST(ScriptHostTest, CompileCacheReplaysErrorsAndKeysOnTheContext)
{
    auto cache = std::make_shared<ScriptCompileCache>(2);
    ScriptTestEngine first, second;
    first.SetCompileCache(cache);
    second.SetCompileCache(cache);
    first.RunScript(QStringLiteral("Print \"ok\"\nundefinedName = 1"));
    second.RunScript(QStringLiteral("Print \"ok\"\nundefinedName = 1"));
    // Both engines share one entry although the script does not compile: failures are stored too.
    EXPECT_EQ(cache->Count(), 1u);
    ASSERT_EQ(second.compileErrors.size(), 1u);
    EXPECT_EQ(second.compileErrors.front().code, ScriptErrors::UnknownName);
    EXPECT_EQ(second.compileErrors.front().line, 2);

    // The same text against a context that has the method compiles.
    OtherContext other;
    ScriptTestEngine third;
    third.SetCompileCache(cache);
    EXPECT_EQ(third.RunScript(QStringLiteral("Print Str(SC_GetCounter)"), &other), QStringLiteral("3"));
    second.RunScript(QStringLiteral("Print Str(SC_GetCounter)"));
    // Same text, no context: the cached success does not apply. The count is 1, not 2, because
    // RunScript dropped the earlier error.
    EXPECT_EQ(second.compileErrors.size(), 1u);
    // Three different pairs of text and context have been compiled, and the cache has room for 2.
    EXPECT_LE(cache->Count(), 2u);
}

TEST(ScriptHostTest, ContextDeclarationsAreChecked)
{
    ScriptContextBase context;
    auto noop = [](Args) { return ScriptValue(); };
    EXPECT_THROW(context.AddMethod(QStringLiteral("Function F(a As Integer)"), noop), std::invalid_argument);
    // The parameter lacks its As. The refused declaration leaves nothing behind, since a G with
    // one argument is accepted below.
    EXPECT_THROW(context.AddMethod(QStringLiteral("Sub G(a Integer)"), noop), std::invalid_argument);
    EXPECT_THROW(context.AddMethod(QStringLiteral("Sub Loop()"), noop), std::invalid_argument);
    context.AddMethod(QStringLiteral("Sub G(a As Integer)"), noop);
    // Overloads differ by argument count alone and names ignore case, so another parameter type
    // does not make this a new method.
    EXPECT_THROW(context.AddMethod(QStringLiteral("Sub g(b As String)"), noop), std::invalid_argument);
    context.AddMethod(QStringLiteral("Sub G(a As Integer, b As String)"), noop);
}

} // namespace

namespace {

TEST(ScriptHostTest, DeepRecursionOnASmallThreadStackIsAnError)
{
    ScriptTestEngine engine;
    // Set far out of reach, so that the native stack runs short first: 1 MiB has about one byte
    // for each of a million calls.
    engine.SetCallDepthLimit(1000000);
    // QThread rather than std::thread, which offers no way to choose the stack size.
    QThread *thread = QThread::create([&] {
        engine.RunScript(QStringLiteral("Function Down(n As Integer) As Integer\n  Return Down(n + 1) + 1\nEnd Function\nPrint Str(Down(0))"));
    });
    thread->setStackSize(1 << 20);
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(60000)));
    delete thread;
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    EXPECT_EQ(engine.runtimeErrors.front().ClassName(), QStringLiteral("StackOverflowException"));
}

} // namespace

namespace {

// A host whose error handler fails: the engine still ends its run.
class ThrowingHandlerEngine : public ScriptEngine {
protected:
    void RuntimeError(const ScriptRuntimeError &) override { throw std::runtime_error("handler failed"); }
};

TEST(ScriptHostTest, AFailingErrorHandlerStillEndsTheRun)
{
    ThrowingHandlerEngine engine;
    engine.SetSource(QStringLiteral("Raise New RuntimeException(\"x\")"));
    EXPECT_THROW(engine.Run(), std::runtime_error);
    // Not left at Running, where the engine would refuse the next run.
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
}

} // namespace

// A context whose methods hand back texts as large as asked for.
class TextSourceContext : public ScriptContextBase {
public:
    TextSourceContext()
    {
        AddMethod(QStringLiteral("Function Text(size As Integer) As String"), [](Args a) {
            return ScriptValue::FromBytes(std::string(size_t(a[0].ToInteger()), 'x'));
        });
    }
    QString ClassName() const override { return QStringLiteral("TextSourceContext"); }
};

TEST(ScriptHostTest, TextsOfContextMethodsCountAgainstTheMemoryLimit)
{
    ScriptTestEngine engine;
    TextSourceContext context;
    // 4,194,304 bytes: at one byte a character four texts of 1,000,000 fit, and keeping a fifth
    // would go past it.
    engine.SetMemoryLimit(4 << 20);
    // Each text alone fits; kept together they do not.
    const QString keep = QStringLiteral(
        "Dim parts() As String\n"
        "For i As Integer = 1 To 8\n"
        "  parts.Append(Text(1000000))\n"
        "Next\n"
        "Print \"kept all\"");
    engine.RunScript(keep, &context);
    EXPECT_TRUE(engine.printed.isEmpty());
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    EXPECT_EQ(engine.runtimeErrors[0].ClassName(), QStringLiteral("OutOfMemoryException"));
    // Released texts give their share back: the same amount, one at a time, fits.
    engine.RunScript(QStringLiteral("Dim n As Integer\nFor i As Integer = 1 To 8\n  n = n + Len(Text(1000000))\nNext\nPrint Str(n)"),
                     &context);
    EXPECT_TRUE(engine.runtimeErrors.empty());
    // 8 * 1,000,000 is almost twice the limit, which works only because the texts are released
    // along the way instead of piling up.
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("8000000")});
}

TEST(ScriptHostTest, ATimeLimitStopsARunLikeTheBudget)
{
    ScriptTestEngine engine;
    engine.SetTimeLimit(50);
    engine.RunScript(QStringLiteral("Try\n  While True\n  Wend\nCatch e\n  Print \"caught\"\nEnd Try"));
    // The Catch without a class does not get to run, so a script cannot outlast its limit.
    EXPECT_TRUE(engine.printed.isEmpty());
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    EXPECT_TRUE(engine.runtimeErrors[0].Message().contains(QStringLiteral("time limit")));
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
    // A short script within its limit completes.
    engine.SetTimeLimit(60'000);
    engine.RunScript(QStringLiteral("Dim t As Integer\nFor i As Integer = 1 To 1000\n  t = t + i\nNext\nPrint Str(t)"));
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("500500")});
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);
}

namespace {

// Hands out one host object the test watches: it goes when the script's last
// hold on it goes.
class WatchedObjectContext : public ScriptContextBase {
public:
    WatchedObjectContext()
    {
        AddMethod(QStringLiteral("Function Watched() As JSONItem"), [this](Args) {
            // The local pointer goes when the lambda returns, so from then on only the script's
            // values own the object.
            auto object = std::make_shared<int>(7);
            watched = object;
            // Needed beside the weak pointer, which also counts as expired if Watched was never
            // called.
            ++handedOut;
            return ScriptValue::FromObject(object, QStringLiteral("JSONItem"));
        });
    }
    QString ClassName() const override { return QStringLiteral("WatchedObjectContext"); }

    // Follows the last object handed out: in the row that calls Ring three times, that of the
    // third call.
    std::weak_ptr<int> watched;
    int handedOut = 0;
};

// In a ring each array is held by another or by itself, so counting holders alone would never free
// it; the ring has to be broken up when the run ends. The first row puts the object in a(0) and a
// itself in a(1), so a(1).Ubound reads a's own last index, 1. In the second a holds only b, hence
// 0.
struct RingCase {
    const char *name;
    const char *source;
    const char *printed;
};

// Arrays of Variants that hold one another, left behind however the run ends.
const RingCase kRingCases[] = {
    {"ItselfDirectly", "Dim a() As Variant\na.Append(Watched())\na.Append(a)\nPrint Str(a(1).Ubound)", "1"},
    {"ThroughAnother",
     "Dim a() As Variant\nDim b() As Variant\na.Append(b)\nb.Append(a)\nb.Append(Watched())\nPrint Str(a.Ubound)", "0"},
    {"MadeInAFunction",
     "Function Ring() As Integer\n  Dim a() As Variant\n  a.Append(Watched())\n  a.Append(a)\n  Return a.Ubound\nEnd Function\n"
     "For i As Integer = 1 To 3\n  Print Str(Ring())\nNext",
     "1\n1\n1"},
    {"EndedByAnError", "Dim a() As Variant\na.Append(a)\na.Append(Watched())\nPrint \"made\"\nRaise New IOException(\"gone\")",
     "made"},
    {"EndedByTheBudget", "Dim a() As Variant\na.Append(a)\na.Append(Watched())\nWhile True\nWend", ""},
};

class ScriptArrayRingTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(ScriptArrayRingTest, IsFreedWhenTheRunEnds)
{
    const RingCase &c = GetParam();
    ScriptTestEngine engine;
    WatchedObjectContext context;
    // Ends the row with the endless loop; the others finish far below it.
    engine.SetInstructionBudget(100000);
    engine.RunScript(QString::fromUtf8(c.source), &context);
    EXPECT_TRUE(engine.compileErrors.empty());
    EXPECT_EQ(engine.printed.join(QLatin1Char('\n')).toStdString(), c.printed);
    ASSERT_GT(context.handedOut, 0);
    // Engine and context are still alive here, so the object was freed by the end of the run and
    // not by a destructor.
    EXPECT_TRUE(context.watched.expired());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptArrayRingTest, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase> &info) { return std::string(info.param.name); });

} // namespace
