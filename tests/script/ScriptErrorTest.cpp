/*
 * Runs small scripts that are meant to fail and checks how the engine reports it. Two tables drive
 * the parameterised tests: one holds scripts rejected at compile time, the other scripts that
 * compile and then end with an uncaught runtime error. A test gives its row's source to a new
 * engine and compares the errors, the printed lines and the final state that the engine recorded.
 * The last tests lower the memory and call depth limits and check which exception a script gets.
 */
#include "script/ScriptErrors.h"
#include "script/ScriptTestEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CompileCase {
    const char *name;
    // A std::string rather than a literal because two rows build their text at run time: 200
    // nested parentheses and a chain of 1000 additions.
    std::string source;
    long long code;
    int line;
    int column;  // 0: not checked
    // Only the keys listed here are compared. Extra details from the engine go unnoticed, and a
    // missing one reads as an empty text, which differs from the expected values in the table.
    QMap<QString, QString> details;
};

// Built on the first call, so the rows that join strings do not depend on the order in which
// globals are initialised. The reference stays valid because the vector is static.
const std::vector<CompileCase> &compileCases()
{
    static const std::vector<CompileCase> cases = {
        {"AssignTextToInteger", "Dim x As Integer = \"a\"", ScriptErrors::TypeMismatch, 1, 20,
         {{"FirstType", "Integer"}, {"SecondType", "String"}}},
        {"AssignIntegerToText", "Dim s As String\ns = 5", ScriptErrors::TypeMismatch, 2, 5, {{"FirstType", "String"}, {"SecondType", "Integer"}}},
        {"SubUsedAsValue", "Sub S()\nEnd Sub\nDim x As Integer = S()", ScriptErrors::TypeMismatch, 3, 0, {}},
        {"MissingCloseParenthesis", "Print Str(1", ScriptErrors::TooFewParentheses, 1, 12, {}},
        {"ExtraCloseParenthesis", "Print Str(1))", ScriptErrors::TooManyParentheses, 1, 13, {}},
        {"UnknownVariable", "x = 1", ScriptErrors::UnknownName, 1, 1, {}},
        {"UnknownFunction", "Print Frobnicate(2)", ScriptErrors::UnknownName, 1, 7, {}},
        {"UnknownType", "Dim d As Gadget", ScriptErrors::UnknownName, 1, 10, {}},
        {"UnknownMember", "Dim a() As Integer\nPrint Str(a.Frobnicate)", ScriptErrors::UnknownName, 2, 13, {}},
        {"DuplicateVariable", "Dim x As Integer\nDim x As String", ScriptErrors::Redefined, 2, 5, {{"Path", "x"}}},
        {"DuplicateConstant", "Const k = 1\nConst K = 2", ScriptErrors::Redefined, 2, 7, {{"Path", "k"}}},
        {"DuplicateProcedure", "Sub A()\nEnd Sub\nSub a()\nEnd Sub", ScriptErrors::Redefined, 3, 5, {{"Path", "A"}}},
        {"ReservedName", "Dim If As Integer", ScriptErrors::ReservedIdentifier, 1, 5, {{"Identifier", "If"}}},
        {"MissingEndQuote", "Print \"abc", ScriptErrors::MissingEndQuote, 1, 7, {}},
        {"IfWithoutCondition", "If Then\nEnd If", ScriptErrors::IfWithoutCondition, 1, 4, {}},
        {"IfWithoutThen", "Dim x As Integer\nIf x = 1\nEnd If", ScriptErrors::ThenExpected, 2, 9, {}},
        {"IfWithoutEnd", "If True Then\n  Print \"a\"", ScriptErrors::MissingEndIf, 1, 1, {}},
        {"IfClosedByOuterNext", "For i As Integer = 1 To 2\n  If True Then\nNext", ScriptErrors::MissingEndIf, 2, 3, {}},
        {"SelectWithoutEnd", "Select Case 1\nCase 1\n  Print \"a\"", ScriptErrors::MissingEndSelect, 1, 1, {}},
        {"ForWithoutNext", "For i As Integer = 1 To 2\n  Print \"a\"", ScriptErrors::MissingNext, 1, 1, {}},
        {"WhileWithoutWend", "While True\n", ScriptErrors::MissingWend, 1, 1, {}},
        {"TryWithoutEnd", "Try\n  Print \"a\"\nCatch\n", ScriptErrors::MissingEndTry, 1, 1, {}},
        {"DoWithoutLoop", "Do\n", ScriptErrors::MissingLoop, 1, 1, {}},
        {"ContinueOutsideLoop", "Continue", ScriptErrors::ContinueOutsideLoop, 1, 1, {}},
        {"ExitForOutsideFor", "While False\n  Exit For\nWend", ScriptErrors::NoSuchBlock, 2, 3, {{"BlockType", "For"}, {"Reason", "exit"}}},
        {"StrayNext", "Print \"a\"\nNext", ScriptErrors::NoSuchBlock, 2, 1, {{"BlockType", "For"}, {"Reason", "end"}}},
        {"StrayEndIf", "End If", ScriptErrors::NoSuchBlock, 1, 1, {{"BlockType", "If"}, {"Reason", "end"}}},
        {"StrayElse", "Else", ScriptErrors::NoSuchBlock, 1, 1, {{"BlockType", "If"}, {"Reason", "continue"}}},
        {"ElseIfWithoutCondition", "If True Then\nElseIf Then\nEnd If", ScriptErrors::ElseIfWithoutCondition, 2, 8, {}},
        {"ForWithoutCondition", "For\nNext", ScriptErrors::ForWithoutCondition, 1, 4, {}},
        {"WhileWithoutCondition", "While\nWend", ScriptErrors::WhileWithoutCondition, 1, 6, {}},
        {"Declare", "Declare Function getpid Lib \"libc\" () As Integer", ScriptErrors::DeclareNotAllowed, 1, 1, {}},
        {"DeclareIntoRuntime", "Declare Sub Foo Lib \"\" ()", ScriptErrors::DeclareLibNotAllowed, 1, 1, {}},
        {"PtrType", "Dim p As Ptr", ScriptErrors::PtrNotAllowed, 1, 10, {}},
        {"GetTypeInfo", "Dim x As Variant = GetTypeInfo(Integer)", ScriptErrors::GetTypeInfoNotAllowed, 1, 20, {}},
        {"PairOperator", "Dim p As Variant = 1 : 2", ScriptErrors::PairNotAllowed, 1, 22, {}},
        {"UndefinedOperator", "Print Str(1 + True)", ScriptErrors::UndefinedOperator, 1, 13, {}},
        {"TextMinusText", "Print \"a\" - \"b\"", ScriptErrors::UndefinedOperator, 1, 11, {}},
        {"NotEnoughArguments", "Print Left(\"a\")", ScriptErrors::NotEnoughArguments, 1, 7, {}},
        {"TooManyArguments", "Print Left(\"a\", 1, 2)", ScriptErrors::TooManyArguments, 1, 7, {}},
        {"TooManyArgumentsToSub", "Sub F(a As Integer)\nEnd Sub\nF 1, 2", ScriptErrors::TooManyArguments, 3, 1, {}},
        {"TooFewArgumentsToSub", "Sub F(a As Integer, b As Integer)\nEnd Sub\nF 1", ScriptErrors::NotEnoughArguments, 3, 1, {}},
        {"IncompatibleArgument", "Print Mid(\"a\", \"b\")", ScriptErrors::IncompatibleArguments, 1, 16, {}},
        {"ByRefNeedsVariable", "Sub F(ByRef a As Integer)\nEnd Sub\nF 1 + 2", ScriptErrors::IncompatibleArguments, 3, 3, {}},
        {"NestingTooDeep", "Print Str(" + std::string(200, '(') + "1" + std::string(200, ')') + ")", ScriptErrors::TooComplex, 1, 0, {}},
        {"ChainTooLong", "Dim x As Integer = 1" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += " + 1"; return s; }(),
         ScriptErrors::TooComplex, 1, 0, {}},
        {"ProcedureInsideProcedure", "Sub A()\n  Sub B()\n  End Sub\nEnd Sub", ScriptErrors::Syntax, 2, 3, {}},
        {"GarbageCharacter", "Dim x As Integer = 1 $ 2", ScriptErrors::Syntax, 1, 22, {}},
        {"ReturnValueFromSub", "Sub F()\n  Return 1\nEnd Sub", ScriptErrors::Syntax, 2, 10, {}},
        {"CrLfLineNumbers", "Dim a As Integer\r\n\r\nDim b As Integer\r\nb = c\r\n", ScriptErrors::UnknownName, 4, 5, {}},
        {"CrLineNumbers", "Dim a As Integer\r\rDim b As Integer\rb = c\r", ScriptErrors::UnknownName, 4, 5, {}},
        {"ContinuedLinesKeepNumbers", "Dim a As Integer = 1 + _\n  2\nb = 3", ScriptErrors::UnknownName, 3, 1, {}},
        // A "#declare" line after preparation: a comment that keeps the line count.
        {"PreparedDeclareLine", "// #declare 10 10\nDim x As Integer = 10\ny = 10", ScriptErrors::UnknownName, 3, 1, {}},
        {"ColumnsCountCharacters", "Dim s As String = \"\xc3\xa4\xc3\xb6\" + q", ScriptErrors::UnknownName, 1, 26, {}},
    };
    return cases;
}

class ScriptCompileErrorTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(ScriptCompileErrorTest, ReportsCodeLineAndDetails)
{
    const CompileCase &c = GetParam();
    ScriptTestEngine engine;
    engine.RunScript(QString::fromStdString(c.source));
    // The assertion ends the test on an empty list, where front() would be undefined.
    ASSERT_EQ(engine.compileErrors.size(), 1u);
    const auto &e = engine.compileErrors.front();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.line, c.line);
    if (c.column) {
        EXPECT_EQ(e.column, c.column);
    }
    for (auto it = c.details.begin(); it != c.details.end(); ++it)
        EXPECT_EQ(e.details.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    // The StrayNext row shows the point: its first line is a valid Print and the fault is on the
    // second, so an empty output proves that nothing runs before the whole script has compiled.
    EXPECT_TRUE(engine.printed.isEmpty()) << "a script that does not compile must not run";
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCompileErrorTest, ::testing::ValuesIn(compileCases()),
                         [](const ::testing::TestParamInfo<CompileCase> &info) { return std::string(info.param.name); });

struct RuntimeCase {
    const char *name;
    const char *source;
    const char *className;
    const char *message;     // nullptr: not checked
    // Compared in each row, 0 included. The two Variant mismatches expect 13, and the raised
    // KeyNotFoundException the 5 given in its constructor.
    int errorNumber;
    // Innermost procedure first and the script's top level, "Main", last. Empty means not checked,
    // as in the endless recursion, where the length depends on the depth limit.
    QStringList stack;
    const char *printed;     // what the script printed before it failed
};

// The last field shows how far a script got: the first row prints "a", fails on a(2) and never
// reaches "b". In the nested calls z is never assigned and so is 0, and the division unwinds
// through Inner, Outer and Main. An exception raised in a Catch replaces the first one, but
// Finally still prints "f" before the run ends with "b". A Catch for another class lets the
// exception pass, so "wrong" is not printed.
const RuntimeCase kRuntimeCases[] = {
    {"IndexOutOfBounds", "Print \"a\"\nDim a(1) As Integer\na(2) = 1\nPrint \"b\"", "OutOfBoundsException", nullptr, 0, {"Main"}, "a"},
    {"NegativeIndex", "Dim a() As Integer\nPrint Str(a(-1))", "OutOfBoundsException", nullptr, 0, {"Main"}, ""},
    {"DivisionByZeroInNestedCalls",
     "Sub Inner()\n  Dim z As Integer\n  Print Str(1 \\ z)\nEnd Sub\nSub Outer()\n  Inner\nEnd Sub\nOuter",
     "DivisionByZeroException", nullptr, 0, {"Inner", "Outer", "Main"}, ""},
    {"ModByZero", "Dim z As Integer\nPrint Str(5 Mod z)", "DivisionByZeroException", nullptr, 0, {"Main"}, ""},
    {"VariantTypeMismatch", "Dim v As Variant = \"x\"\nDim b As Boolean = v", "TypeMismatchException", nullptr, 13, {"Main"}, ""},
    {"VariantArithmeticMismatch", "Dim v As Variant = True\nPrint Str(v + 1)", "TypeMismatchException", nullptr, 13, {"Main"}, ""},
    {"NilArray", "Dim b() As Integer = Nil\nPrint Str(b(0))", "NilObjectException", nullptr, 0, {"Main"}, ""},
    {"NilArrayAppend", "Dim b() As Integer = Nil\nb.Append(1)", "NilObjectException", nullptr, 0, {"Main"}, ""},
    {"EndlessRecursion", "Function F(n As Integer) As Integer\n  Return F(n + 1)\nEnd Function\nPrint Str(F(1))",
     "StackOverflowException", nullptr, 0, {}, ""},
    {"UncaughtRaise", "Raise New KeyNotFoundException(\"missing key\", 5)", "KeyNotFoundException", "missing key", 5, {"Main"}, ""},
    {"DoubleOutOfIntegerRange", "Dim d As Double = 1e300\nDim i As Integer = d", "OutOfBoundsException", nullptr, 0, {"Main"}, ""},
    {"NaNToInteger", "Dim d As Double = Sqrt(-1)\nDim i As Integer = d", "OutOfBoundsException", nullptr, 0, {"Main"}, ""},
    {"RaiseInCatchRunsFinally", "Try\n  Raise New RuntimeException(\"a\")\nCatch e\n  Raise New IOException(\"b\")\nFinally\n  Print \"f\"\nEnd Try",
     "IOException", "b", 0, {"Main"}, "f"},
    {"UncaughtBySpecificCatch", "Try\n  Dim a() As Integer\n  a.Remove(0)\nCatch e As NilObjectException\n  Print \"wrong\"\nEnd Try",
     "OutOfBoundsException", nullptr, 0, {"Main"}, ""},
    {"MidStartsAtOne", "Print Mid(\"abc\", 0)", "OutOfBoundsException", nullptr, 0, {"Main"}, ""},
    {"ChrOutOfRange", "Print Chr(-1)", "OutOfBoundsException", nullptr, 0, {"Main"}, ""},
};

class ScriptRuntimeErrorTest : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(ScriptRuntimeErrorTest, EndsTheRunWithTheError)
{
    const RuntimeCase &c = GetParam();
    ScriptTestEngine engine;
    engine.RunScript(QString::fromUtf8(c.source));
    EXPECT_TRUE(engine.compileErrors.empty());
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    const ScriptRuntimeError &e = engine.runtimeErrors.front();
    EXPECT_EQ(e.ClassName().toStdString(), c.className);
    if (c.message) {
        EXPECT_EQ(e.Message().toStdString(), c.message);
    }
    // Checked even where the row names no text: a host needs something to show for each error.
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_EQ(e.ErrorNumber(), c.errorNumber);
    if (!c.stack.isEmpty()) {
        EXPECT_EQ(e.Stack(), c.stack);
    }
    // Joined with newlines so that several printed lines fit in the row's one string; no output
    // joins to an empty string.
    EXPECT_EQ(engine.printed.join(QLatin1Char('\n')).toStdString(), c.printed);
    EXPECT_EQ(engine.State(), ScriptEngine::Aborted);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRuntimeErrorTest, ::testing::ValuesIn(kRuntimeCases),
                         [](const ::testing::TestParamInfo<RuntimeCase> &info) { return std::string(info.param.name); });

// The string doubles each round and the array keeps each size. After 20 doublings s alone would
// have 2^20 characters, as many as the cap, so the loop ends after few rounds although its
// condition never turns false.
TEST(ScriptLimitTest, MemoryCapEndsARunThatGrowsWithoutBound)
{
    ScriptTestEngine engine;
    engine.SetMemoryLimit(1 << 20);
    engine.RunScript(QStringLiteral("Dim s As String = \"x\"\nDim keep() As String\nWhile True\n  keep.Append(s)\n  s = s + s\nWend"));
    ASSERT_EQ(engine.runtimeErrors.size(), 1u);
    EXPECT_EQ(engine.runtimeErrors.front().ClassName(), QStringLiteral("OutOfMemoryException"));

    // A catch cannot hold on to the memory: the next run starts afresh.
    engine.RunScript(QStringLiteral("Dim s As String = \"x\"\nFor i As Integer = 1 To 10\n  s = s + s\nNext\nPrint Str(Len(s))"));
    // Empty because RunScript drops what the previous run recorded; the same engine held one error
    // a moment ago.
    EXPECT_TRUE(engine.runtimeErrors.empty());
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("1024")});
}

TEST(ScriptLimitTest, LargeValuesCountTowardsTheCap)
{
    // Each source reaches the limit by another way: Dim, Redim, Join and ReplaceAll. In the Join
    // case 5000 parts and 4999 separators make 9999 copies of s. In the last one s is "ab" doubled
    // 12 times, 8192 characters with 4096 times "a"; replacing each by s gives 4096 * 8192 + 4096
    // = 33,558,528 characters, while the cap is 1,048,576.
    const char *scripts[] = {
        "Dim a(10000000) As Integer",
        "Dim a(10) As Integer\nRedim a(10000000)",
        "Dim s As String = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
        "Dim parts() As String\nFor i As Integer = 1 To 5000\n  parts.Append(s)\nNext\nDim j As String = Join(parts, s)",
        "Dim s As String = \"ab\"\nFor i As Integer = 1 To 12\n  s = s + s\nNext\nDim r As String = ReplaceAll(s, \"a\", s)",
    };
    for (const char *source : scripts) {
        ScriptTestEngine engine;
        engine.SetMemoryLimit(1 << 20);
        engine.RunScript(QString::fromUtf8(source));
        ASSERT_EQ(engine.runtimeErrors.size(), 1u) << source;
        EXPECT_EQ(engine.runtimeErrors.front().ClassName(), QStringLiteral("OutOfMemoryException")) << source;
    }
}

// Unlike the instruction budget or the time limit, this limit raises an exception that a script
// can catch and go on from.
TEST(ScriptLimitTest, CallDepthLimitIsCatchable)
{
    ScriptTestEngine engine;
    engine.SetCallDepthLimit(50);
    engine.RunScript(QStringLiteral("Function Depth(n As Integer) As Integer\n  Return Depth(n + 1)\nEnd Function\n"
                                    "Try\n  Print Str(Depth(0))\nCatch e As StackOverflowException\n  Print \"too deep\"\nEnd Try"));
    EXPECT_TRUE(engine.runtimeErrors.empty());
    // Only the Catch prints: Depth(0) never returns, so the Print around it has no value to show.
    EXPECT_EQ(engine.printed, QStringList{QStringLiteral("too deep")});
}

} // namespace
