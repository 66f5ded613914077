// The script engine against Lua 5.4 on the same four programs (the .lua
// files beside this one), and the compile time of a 50-line script. The Lua
// runs include starting the lua5.4 process (about a millisecond). Both sides
// are timed in CPU time (this thread's for the engine, the child's for Lua),
// which a loaded machine disturbs far less than wall time. Compare ratios
// from one run:
//   ./ScriptBench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true

#include "script/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace {

// Stands in for the engine's output and error handling: printed text and failures land in two
// fields, so runScript can judge a run after Run returns without anything reaching the console.
class BenchEngine : public ScriptEngine {
public:
    // Each Print overwrites the one before. The four timed programs print once, as their final
    // statement, so this holds their result.
    QString last;
    // Compile and runtime errors share this count; runScript rejects a run when it is not zero,
    // even if the printed text matches.
    int errors = 0;

protected:
    void Print(const QString &text) override { last = text; }
    bool CompilerError(const ScriptLocation &, qint64, const QMap<QString, QString> &) override
    {
        ++errors;
        return false;
    }
    void RuntimeError(const ScriptRuntimeError &) override { ++errors; }
};

// The result is 10000000 * 10000001 / 2 = 50000005000000, which does not fit in 32 bits, so the
// script's Integer must be wider than that.
const char *const kLoopSum =
    "Dim sum As Integer\n"
    "For i As Integer = 1 To 10000000\n"
    "  sum = sum + i\n"
    "Next\n"
    "Print Str(sum)\n";

// Plain double recursion, so the cost is nearly all calls: Fib(30) = 832040 takes 2,692,537 of
// them.
const char *const kFib =
    "Function Fib(n As Integer) As Integer\n"
    "  If n < 2 Then Return n\n"
    "  Return Fib(n - 1) + Fib(n - 2)\n"
    "End Function\n"
    "Print Str(Fib(30))\n";

// The same summing as kLoopSum with the addition moved into a function, and a tenth of the passes:
// 1000000 * 1000001 / 2 = 500000500000.
const char *const kCalls =
    "Function Add(a As Integer, b As Integer) As Integer\n"
    "  Return a + b\n"
    "End Function\n"
    "Dim sum As Integer\n"
    "For i As Integer = 1 To 1000000\n"
    "  sum = Add(sum, i)\n"
    "Next\n"
    "Print Str(sum)\n";

// The printed length is the digit count of 1 to 100000: 9 + 180 + 2700 + 36000 + 450000 + 6 =
// 488895. Changing the loop bound changes the text that BM_ScriptStringBuild expects.
const char *const kStringBuild =
    "Dim parts() As String\n"
    "For i As Integer = 1 To 100000\n"
    "  parts.Append(Str(i))\n"
    "Next\n"
    "Dim s As String = Join(parts, \"\")\n"
    "Print Str(Len(s))\n";

// Meaningful as a difference between two calls on the same thread; work done on other threads is
// not counted.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sums user and system time of children that have ended and been waited for. std::system waits, so
// a difference taken around it holds the whole run, including the shell that starts Lua.
double ChildrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void runScript(benchmark::State &state, const char *source, const char *expected)
{
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        // A new engine per iteration, so its construction and the script's compilation count in
        // the time. Its destruction does not, as it happens after SetIterationTime.
        BenchEngine engine;
        engine.SetMemoryLimit(int64_t(1) << 30);
        engine.SetSource(QString::fromUtf8(source));
        engine.Run();
        // Checked on every iteration, so a fast but wrong run ends the benchmark with an error
        // instead of giving a time.
        if (engine.errors || engine.last != QLatin1String(expected)) {
            state.SkipWithError("wrong result");
            return;
        }
        state.SetIterationTime(ThreadCpuSeconds() - start);
    }
}

void runLua(benchmark::State &state, const char *file)
{
    // __FILE__ may be relative to the build folder; the tests folder is not.
    const std::filesystem::path script = std::filesystem::path(TB_TESTS_DIR).parent_path() / "bench" / file;
    // The quotes keep a path with spaces in one argument, and the redirection keeps Lua's output
    // out of the benchmark report.
    const std::string command = "lua5.4 '" + script.string() + "' > /dev/null";
    for (auto _ : state) {
        const double start = ChildrenCpuSeconds();
        // Not zero when the shell cannot find lua5.4 as well as when the script itself fails.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("lua5.4 did not run");
            return;
        }
        state.SetIterationTime(ChildrenCpuSeconds() - start);
    }
}

void BM_ScriptLoopSum(benchmark::State &s) { runScript(s, kLoopSum, "50000005000000"); }
void BM_LuaLoopSum(benchmark::State &s) { runLua(s, "ScriptBenchLoopSum.lua"); }
void BM_ScriptFib30(benchmark::State &s) { runScript(s, kFib, "832040"); }
void BM_LuaFib30(benchmark::State &s) { runLua(s, "ScriptBenchFib.lua"); }
void BM_ScriptCalls(benchmark::State &s) { runScript(s, kCalls, "500000500000"); }
void BM_LuaCalls(benchmark::State &s) { runLua(s, "ScriptBenchCalls.lua"); }
void BM_ScriptStringBuild(benchmark::State &s) { runScript(s, kStringBuild, "488895"); }
void BM_LuaStringBuild(benchmark::State &s) { runLua(s, "ScriptBenchStringBuild.lua"); }

// A publishing hook of the usual size and shape.
const char *const kFiftyLines =
    "Const kTimeout = 30\n"
    "Function Pad(n As Integer, width As Integer) As String\n"
    "  Dim s As String = Str(n)\n"
    "  While Len(s) < width\n"
    "    s = \"0\" + s\n"
    "  Wend\n"
    "  Return s\n"
    "End Function\n"
    "Function Describe(minutes As Integer) As String\n"
    "  Dim hours As Integer = minutes \\ 60\n"
    "  Dim rest As Integer = minutes Mod 60\n"
    "  Return Pad(hours, 2) + \":\" + Pad(rest, 2)\n"
    "End Function\n"
    "Sub Report(label As String, value As String)\n"
    "  Print label + \" = \" + value\n"
    "End Sub\n"
    "Dim names() As String = Split(\"alpha,beta,gamma,delta\", \",\")\n"
    "Dim total As Integer\n"
    "Dim skipped As Integer = 0\n"
    "For i As Integer = 0 To names.Ubound\n"
    "  Dim name As String = Trim(names(i))\n"
    "  If name = \"\" Then\n"
    "    skipped = skipped + 1\n"
    "    Continue\n"
    "  ElseIf Left(name, 1) = \"g\" Then\n"
    "    Report(\"special\", Uppercase(name))\n"
    "  Else\n"
    "    Report(\"plain\", name)\n"
    "  End If\n"
    "  total = total + Len(name) * 15\n"
    "Next\n"
    "Select Case total\n"
    "Case 0\n"
    "  Print \"nothing\"\n"
    "Case 1 To 100\n"
    "  Print \"little\"\n"
    "Case Else\n"
    "  Print \"much: \" + Describe(total)\n"
    "End Select\n"
    "Try\n"
    "  Dim parts() As String\n"
    "  parts.Append(Describe(total))\n"
    "  parts.Append(Str(kTimeout))\n"
    "  Report(\"joined\", Join(parts, \";\"))\n"
    "Catch e As RuntimeException\n"
    "  Print \"failed: \" + e.Message\n"
    "Finally\n"
    "  Print \"skipped \" + Str(skipped)\n"
    "End Try\n";

// One engine serves all iterations, so its construction stays outside the measurement; the script
// is compiled but not run.
void BM_ScriptCompile50Lines(benchmark::State &state)
{
    BenchEngine engine;
    const QString source = QString::fromUtf8(kFiftyLines);
    for (auto _ : state) {
        // Emptying the source first means the engine is never handed the same text twice in a row.
        engine.SetSource(QString());
        engine.SetSource(source);
        if (!engine.Precompile(0)) {
            state.SkipWithError("does not compile");
            return;
        }
    }
}

} // namespace

// UseManualTime makes the library report the values given to SetIterationTime; a benchmark
// registered with it must set one in every completed iteration.
BENCHMARK(BM_ScriptLoopSum)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LuaLoopSum)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScriptFib30)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LuaFib30)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScriptCalls)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LuaCalls)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScriptStringBuild)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LuaStringBuild)->Unit(benchmark::kMillisecond)->UseManualTime();
// No manual time here: the library's own clock covers the loop body, and microseconds suit a
// single compilation.
BENCHMARK(BM_ScriptCompile50Lines)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
