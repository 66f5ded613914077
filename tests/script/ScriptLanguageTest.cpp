/*
 * Runs a table of small scripts through the script engine and compares what each one prints with
 * the text its row expects. The suite instantiation at the end turns each row into a test of its
 * own, and the shared test body reads its row through GetParam. Each test builds a new
 * ScriptTestEngine, so printed lines, errors and queued answers never pass from one script to
 * another. The body reports recorded errors before it compares the output, so a failing row shows
 * its cause next to the wrong text. Covering a further language rule takes only a new row.
 */
#include "script/ScriptTestEngine.h"

#include <gtest/gtest.h>

namespace {

// The rows fill this struct by position, so the order of the fields matters: swapping source and
// printed would still compile, since all three have the same type. The pointers refer to string
// literals, which live as long as the program, so copying a row into the test suite is cheap and
// leaves nothing to free.
struct LanguageCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique, not empty and
    // made of ASCII letters, digits or underscores. A row can be run alone by it: Precedence is
    // Scripts/ScriptLanguageTest.PrintsExpectedOutput/Precedence.
    const char *name;
    const char *source;
    // Lines are parted by \n with none after the last, as RunScript joins them. Many rows chain
    // several Str results into one line, so the digits run together: 890 in StringBuiltins is 8
    // for "world", 9 for the "o" searched from position 9, and 0 for text that isn't found. In
    // ChrAsc the literal is split after \xa4 because a hex escape takes in every hex digit that
    // follows; the digits 97 and 8364 would otherwise become part of it.
    const char *printed;
};

// Scripts and what they print, one Print per line.
const LanguageCase kCases[] = {
    {"IntegerArithmetic", "Print Str(7 + 3 * 2 - 1)\nPrint Str(7 \\ 2)\nPrint Str(-7 \\ 2)\nPrint Str(7 Mod 3)\nPrint Str(-7 Mod 3)", "12\n3\n-3\n1\n-1"},
    {"DivisionGivesDouble", "Print Str(7 / 2)\nPrint Str(6 / 3)\nPrint Str(2 ^ 10)\nPrint Str(-2 ^ 2)", "3.5\n2\n1024\n-4"},
    {"Precedence", "Print Str(1 + 2 * 3 ^ 2)\nPrint Str((1 + 2) * 3)\nPrint Str(10 - 4 - 3)\nPrint Str(2 + 7 Mod 4)", "19\n9\n3\n5"},
    {"IntegerIs64Bit", "Dim a As Integer = 4000000000\nPrint Str(a * 4)\nPrint Str(&hFF + &h10)", "16000000000\n271"},
    {"IntegerOverflowWraps", "Dim a As Integer = 9223372036854775807\nPrint Str(a + 1)", "-9223372036854775808"},
    {"DoubleToIntegerTruncates", "Dim i As Integer = 2.9\nDim j As Integer = -2.9\nPrint Str(i)\nPrint Str(j)", "2\n-2"},
    {"MixedArithmetic", "Dim d As Double = 1\nPrint Str(d / 4 + 2)\nPrint Str(0.1 + 0.2)", "2.25\n0.30000000000000004"},
    {"StringConcatenation", "Dim s As String = \"ab\"\ns = s + \"cd\"\nPrint s + \"!\"", "abcd!"},
    {"QuoteInString", "Print \"say \"\"hi\"\"\"", "say \"hi\""},
    {"StringComparisonIgnoresCase", "Print Str(\"abc\" = \"ABC\")\nPrint Str(\"a\" < \"B\")\nPrint Str(\"b\" <> \"B\")", "True\nTrue\nFalse"},
    {"BooleanLogic", "Print Str(True And Not False)\nPrint Str(False Or True)\nPrint Str(True Xor True)", "True\nTrue\nFalse"},
    {"BitwiseOnIntegers", "Print Str(12 And 10)\nPrint Str(12 Or 3)\nPrint Str(12 Xor 10)\nPrint Str(Not 0)", "8\n15\n6\n-1"},
    {"ShortCircuit", "Function Loud(b As Boolean) As Boolean\n  Print \"called\"\n  Return b\nEnd Function\nIf False And Loud(True) Then Print \"no\"\nIf True Or Loud(True) Then Print \"yes\"", "yes"},
    {"CaseInsensitiveNames", "DIM Count AS INTEGER = 2\ncount = COUNT + 1\nprint str(Count)", "3"},
    {"CommentsAndContinuation", "' a comment\n// another\nRem and one more\nDim x As Integer = 1 + _\n  2 ' trailing\nPrint Str(x) // done", "3"},
    {"SeveralNamesPerDim", "Dim a, b As Integer\nDim s As String = \"x\", t As Double = 1.5\nb = 4\nPrint Str(a + b) + s + Str(t)", "4x1.5"},
    {"VarInfersType", "Var n = 41\nVar s = \"z\"\nn = n + 1\nPrint Str(n) + s", "42z"},
    {"Constants", "Const kLimit = 3\nConst kName As String = \"n\"\nFor i As Integer = 1 To kLimit\n  Print kName + Str(i)\nNext", "n1\nn2\nn3"},
    {"SingleLineIf", "Dim x As Integer = 5\nIf x > 3 Then Print \"big\" Else Print \"small\"\nIf x > 9 Then Print \"huge\"", "big"},
    {"BlockIf", "For i As Integer = 1 To 4\n  If i = 1 Then\n    Print \"one\"\n  ElseIf i = 2 Then\n    Print \"two\"\n  ElseIf i = 3 Then\n    Print \"three\"\n  Else\n    Print \"many\"\n  End If\nNext", "one\ntwo\nthree\nmany"},
    {"SelectCase", "Sub Kind(n As Integer)\n  Select Case n\n  Case 1, 2\n    Print \"small\"\n  Case 5 To 9\n    Print \"mid\"\n  Case Is >= 100\n    Print \"huge\"\n  Case Else\n    Print \"other\"\n  End Select\nEnd Sub\nKind 2\nKind 7\nKind 150\nKind 50", "small\nmid\nhuge\nother"},
    {"SelectCaseStringsIgnoreCase", "Select Case \"Apple\"\nCase \"APPLE\"\n  Print \"fruit\"\nCase Else\n  Print \"no\"\nEnd Select", "fruit"},
    {"ForStepDown", "For i As Integer = 10 To 1 Step -3\n  Print Str(i)\nNext i", "10\n7\n4\n1"},
    {"ForDouble", "For d As Double = 0 To 1 Step 0.25\n  Print Str(d)\nNext", "0\n0.25\n0.5\n0.75\n1"},
    {"ForNotEntered", "For i As Integer = 5 To 1\n  Print \"never\"\nNext\nPrint \"after\"", "after"},
    {"ForEach", "Dim names() As String = Split(\"a b c\")\nFor Each n As String In names\n  Print n\nNext", "a\nb\nc"},
    {"WhileWend", "Dim i As Integer\nWhile i < 3\n  i = i + 1\nWend\nPrint Str(i)", "3"},
    {"DoLoopForms", "Dim i As Integer\nDo Until i = 2\n  i = i + 1\nLoop\nDo\n  i = i + 10\nLoop While i < 30\nDo While i > 100\nLoop\nDo\n  i = i - 1\nLoop Until i < 30\nPrint Str(i)", "29"},
    {"ExitAndContinue", "For i As Integer = 1 To 10\n  If i Mod 2 = 0 Then Continue\n  If i > 7 Then Exit For\n  Print Str(i)\nNext", "1\n3\n5\n7"},
    {"ExitOuterLoop", "For i As Integer = 1 To 3\n  While True\n    If i = 2 Then Exit For\n    Exit While\n  Wend\n  Print Str(i)\nNext\nPrint \"out\"", "1\nout"},
    {"ContinueDo", "Dim i As Integer\nDo\n  i = i + 1\n  If i < 3 Then Continue Do\n  Print Str(i)\nLoop Until i >= 4", "3\n4"},
    {"Recursion", "Function Fact(n As Integer) As Integer\n  If n <= 1 Then Return 1\n  Return n * Fact(n - 1)\nEnd Function\nPrint Str(Fact(20))", "2432902008176640000"},
    {"CallBeforeDefinition", "Greet(\"you\")\nSub Greet(who As String)\n  Print \"hi \" + who\nEnd Sub", "hi you"},
    {"SubCallForms", "Sub Show(a As Integer, Optional b As Integer = 7)\n  Print Str(a) + \"/\" + Str(b)\nEnd Sub\nShow 1\nShow(2, 3)\nShow -4, 5\nCall Show(6)", "1/7\n2/3\n-4/5\n6/7"},
    {"ByRefAndByVal", "Sub Change(ByRef a As Integer, ByVal b As Integer)\n  a = a + 1\n  b = b + 1\nEnd Sub\nDim x As Integer = 1\nDim y As Integer = 1\nChange x, y\nPrint Str(x) + Str(y)", "21"},
    {"ByRefArrayElement", "Sub Twice(ByRef v As Integer)\n  v = v * 2\nEnd Sub\nDim a(2) As Integer\na(1) = 21\nTwice a(1)\nPrint Str(a(1))", "42"},
    {"FunctionWithoutReturnGivesDefault", "Function Nothing() As Integer\nEnd Function\nFunction NoText() As String\nEnd Function\nPrint Str(Nothing) + \"[\" + NoText + \"]\"", "0[]"},
    {"ExitSub", "Sub Early(n As Integer)\n  If n > 0 Then Exit Sub\n  Print \"zero\"\nEnd Sub\nEarly 1\nEarly 0", "zero"},
    {"ReturnEndsTopLevel", "Print \"a\"\nReturn\nPrint \"b\"", "a"},
    {"ArraysAreZeroBased", "Dim a(2) As Integer\nPrint Str(a.Ubound) + Str(Ubound(a))\na(0) = 5\na(2) = 7\nPrint Str(a(0) + a(2))", "22\n12"},
    {"ArrayMethods", "Dim a() As String\nPrint Str(a.Ubound)\na.Append(\"x\")\na.Add(\"z\")\na.Insert(1, \"y\")\nPrint Join(a, \",\")\nPrint Str(a.IndexOf(\"Z\"))\na.Remove(0)\nPrint Join(a, \",\") + Str(a.IndexOf(\"q\"))", "-1\nx,y,z\n2\ny,z-1"},
    {"ArraysAreShared", "Dim a() As Integer\nDim b() As Integer\nb = a\nb.Append(3)\nPrint Str(a.Ubound) + Str(a(0))", "03"},
    {"Redim", "Dim a(1) As Integer\na(1) = 9\nRedim a(3)\nPrint Str(a.Ubound) + Str(a(1)) + Str(a(3))\nRedim a(-1)\nPrint Str(a.Ubound)", "390\n-1"},
    {"ArrayParameter", "Function Total(values() As Integer) As Integer\n  Dim t As Integer\n  For Each v As Integer In values\n    t = t + v\n  Next\n  Return t\nEnd Function\nDim a() As Integer\na.Append(4)\na.Append(5)\nPrint Str(Total(a))", "9"},
    {"TryCatch", "Try\n  Dim a(1) As Integer\n  a(5) = 1\n  Print \"not here\"\nCatch e As OutOfBoundsException\n  Print \"caught \" + e.Message\nEnd Try", "caught Index out of bounds"},
    {"CatchOrderAndFinally", "Try\n  Raise New NilObjectException(\"gone\")\nCatch e As OutOfBoundsException\n  Print \"wrong\"\nCatch e As RuntimeException\n  Print \"runtime \" + e.Message\nFinally\n  Print \"finally\"\nEnd Try", "runtime gone\nfinally"},
    {"FinallyAfterReturn", "Function F() As Integer\n  Try\n    Return 1\n  Finally\n    Print \"cleanup\"\n  End Try\nEnd Function\nPrint Str(F)", "cleanup\n1"},
    {"FinallyRunsOnExitFor", "For i As Integer = 1 To 3\n  Try\n    If i = 2 Then Exit For\n  Finally\n    Print \"fin\" + Str(i)\n  End Try\nNext", "fin1\nfin2"},
    {"ContinueThroughFinally", "For i As Integer = 1 To 2\n  Try\n    Continue\n  Finally\n    Print Str(i)\n  End Try\n  Print \"never\"\nNext", "1\n2"},
    {"ReturnFromCatch", "Function Safe() As String\n  Try\n    Raise New IOException(\"disk\")\n  Catch e As IOException\n    Return \"recovered \" + e.Message\n  End Try\n  Return \"no\"\nEnd Function\nPrint Safe", "recovered disk"},
    {"ExceptionPassesThroughFinallyOfCallee", "Sub Inner()\n  Try\n    Raise New RuntimeException(\"deep\")\n  Finally\n    Print \"inner cleanup\"\n  End Try\nEnd Sub\nTry\n  Inner\nCatch e\n  Print \"outer \" + e.Message\nEnd Try", "inner cleanup\nouter deep"},
    {"ExitLoopFromSelect", "For i As Integer = 1 To 5\n  Select Case i\n  Case 3\n    Exit For\n  Case Else\n    Print Str(i)\n  End Select\nNext", "1\n2"},
    {"RecoverAndGoOn", "Dim a() As Integer\nFor i As Integer = 0 To 2\n  Try\n    Print Str(a(i))\n  Catch e As OutOfBoundsException\n    a.Append(i * 10)\n    Print \"added\"\n  End Try\nNext", "added\nadded\nadded"},
    {"RaiseCustomMessage", "Try\n  Dim ex As New RuntimeException\n  ex.Message = \"custom\"\n  ex.ErrorNumber = 7\n  Raise ex\nCatch err\n  Print err.Message + Str(err.ErrorNumber)\nEnd Try", "custom7"},
    {"ExceptionFromNestedCall", "Sub Inner()\n  Dim z As Integer = 0\n  Print Str(1 \\ z)\nEnd Sub\nTry\n  Inner\nCatch e As DivisionByZeroException\n  Print \"div\"\nEnd Try", "div"},
    {"VariantOperations", "Dim v As Variant = 5\nDim w As Variant = \"7\"\nPrint Str(v + 2) + Str(VarType(v)) + Str(VarType(w))\nv = 2.5\nPrint Str(v * 2)\nDim i As Integer = w\nPrint Str(i + 1)", "738\n5\n8"},
    {"VariantTextMeetsNumber", "Dim v As Variant = \"3\"\nPrint Str(v * 2) + Str(v = 3) + Str(v + \"x\")", "6True3x"},
    {"VarTypeNumbers", "Dim a() As String\nDim b() As Integer\nDim n As Variant\nPrint Str(VarType(1)) + \",\" + Str(VarType(1.5)) + \",\" + Str(VarType(\"s\")) + \",\" + Str(VarType(True)) + \",\" + Str(VarType(&c102030)) + \",\" + Str(VarType(n)) + \",\" + Str(VarType(a)) + \",\" + Str(VarType(b))", "3,5,8,11,16,0,4104,4099"},
    {"ColorLiterals", "Dim c As Color = &cFF0000\nDim d As Color = &cFF000080\nPrint Str(c = &cFF0000) + Str(c = d)", "TrueFalse"},
    {"NilComparisons", "Dim a() As Integer\nDim v As Variant\nPrint Str(v Is Nil) + Str(a Is Nil)\nDim b(0) As Integer\na = b\nPrint Str(a Is b)", "TrueFalse\nTrue"},
    {"StringBuiltins", "Dim s As String = \"Hello, World\"\nPrint Str(Len(s)) + \"|\" + Left(s, 5) + \"|\" + Right(s, 5) + \"|\" + Mid(s, 8) + \"|\" + Mid(s, 8, 3)\nPrint Str(InStr(s, \"world\")) + Str(InStr(9, s, \"o\")) + Str(InStr(s, \"xyz\"))\nPrint Uppercase(s) + Lowercase(\"ABC\")", "12|Hello|World|World|Wor\n890\nHELLO, WORLDabc"},
    {"ReplaceAndTrim", "Print Replace(\"a-b-c\", \"-\", \"+\") + \"|\" + ReplaceAll(\"a-B-b\", \"b\", \"x\") + \"|\" + Trim(\"  x  \") + \"|\" + LTrim(\" y \") + \"|\" + RTrim(\" z \") + \"|\"", "a+b-c|a-x-x|x|y | z|"},
    {"Fields", "Dim s As String = \"one;two;;four\"\nPrint Str(CountFields(s, \";\")) + NthField(s, \";\", 2) + \"[\" + NthField(s, \";\", 3) + \"]\" + NthField(s, \";\", 4) + \"[\" + NthField(s, \";\", 9) + \"]\"", "4two[]four[]"},
    {"EmptyTextIsOneField", "Print Str(CountFields(\"\", \",\")) + \"[\" + NthField(\"\", \",\", 1) + \"]\"", "1[]"},
    {"SplitJoin", "Dim parts() As String = Split(\"a,b,c\", \",\")\nPrint Str(parts.Ubound) + Join(parts, \"+\") + Str(Split(\"\", \",\").Ubound)", "2a+b+c-1"},
    {"ChrAsc", "Print Chr(65) + Chr(228) + Str(Asc(\"a\")) + Str(Asc(Chr(8364)))", "A\xc3\xa4" "978364"},
    {"UnicodeLengthCountsCharacters", "Dim s As String = \"gr\xc3\xbc\xc3\x9f\"\nPrint Str(Len(s)) + Left(s, 3) + Str(InStr(s, \"\xc3\x9f\"))", "4gr\xc3\xbc" "4"},
    {"NumberConversions", "Print Str(Val(\"2.0.9\")) + \",\" + Str(Val(\"12pt\")) + \",\" + Str(Val(\"abc\")) + \",\" + Str(CDbl(\"1.5\")) + \",\" + CStr(60.0) + \",\" + CStr(True)", "2,12,0,1.5,60,True"},
    {"Format", "Print Format(3.14159, \"#0.00\") + \"|\" + Format(0.5, \"##.0\") + \"|\" + Format(-3, \"-#\") + \"|\" + Format(1234567.891, \"#,##0.0\") + \"|\" + Format(0.256, \"0%\")", "3.14|.5|-3|1,234,567.9|26%"},
    {"MathBuiltins", "Print Str(Abs(-3)) + Str(Abs(-2.5)) + \"|\" + Str(Round(2.5)) + Str(Floor(-1.5)) + Str(Ceiling(1.2)) + \"|\" + Str(Min(3, 1, 2)) + Str(Max(1.5, 2)) + Str(Sqrt(16))", "32.5|3-22|124"},
    {"EndOfLine", "Dim s As String = \"a\" + EndOfLine + \"b\"\nPrint Str(Len(s)) + Str(CountFields(s, EndOfLine))", "32"},
    {"MethodCallOnValues", "Dim s As String = \"  padded \"\nPrint s.Trim.Uppercase + Str(s.Len)", "PADDED9"},
    {"BlockScopes", "For i As Integer = 1 To 2\n  Dim inner As Integer = i * 10\n  Print Str(inner)\nNext\nFor i As Integer = 3 To 3\n  Dim inner As String = \"again\"\n  Print inner\nNext", "10\n20\nagain"},
    {"DimInLoopResets", "For i As Integer = 1 To 2\n  Dim n As Integer\n  n = n + 1\n  Print Str(n)\nNext", "1\n1"},
    {"Input", "Dim a As String = Input(\"Name?\")\nPrint \"got \" + a", "got Ada"},
};

// Carries no state of its own and only ties the suite to its row type. Anything a script needs
// beforehand is set up in the test body, the same way for every row.
class ScriptLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

// The checks don't stop the test at the first failure, so one run can show the error, the output
// difference and the end state together. For rows with Finally the order of the lines is the
// point: in FinallyAfterReturn the function prints "cleanup" before its result reaches the
// caller's Print, which gives "cleanup" and then 1.
TEST_P(ScriptLanguageTest, PrintsExpectedOutput)
{
    const LanguageCase &c = GetParam();
    // A local engine keeps the rows independent of their order. RunScript empties the printed
    // lines and errors but not inputAnswers, so a shared engine would pile up an unused answer for
    // nearly every row.
    ScriptTestEngine engine;
    // Has to be queued before the run, because the engine takes answers while the script executes.
    // Only the Input row asks for one and prints "got Ada"; the other rows leave it unused. A
    // script that asked twice would get an empty string the second time.
    engine.inputAnswers << QStringLiteral("Ada");
    // Decoding as UTF-8 matters for the rows that count characters: the six bytes in
    // UnicodeLengthCountsCharacters become four characters, so Len gives 4. No context is passed,
    // so the scripts run with a null one.
    const QString printed = engine.RunScript(QString::fromUtf8(c.source));
    // The position refers to the script text in the row, not to this source file.
    for (const auto &e : engine.compileErrors)
        ADD_FAILURE() << "compile error " << e.code << " at " << e.line << ":" << e.column;
    // Rows such as TryCatch raise exceptions on purpose and must still pass, so an exception the
    // script catches must not be reported to the engine's RuntimeError.
    for (const auto &e : engine.runtimeErrors)
        ADD_FAILURE() << "runtime error " << e.ClassName().toStdString() << ": " << e.Message().toStdString();
    // Both sides are compared as UTF-8 bytes. A traced case is DoLoopForms: i counts to 2, grows
    // by 10 to 12, 22 and 32, skips the loop that needs more than 100, then drops to 31, 30 and
    // 29, where the last loop ends and 29 is printed.
    EXPECT_EQ(printed.toStdString(), std::string(c.printed));
    // Correct text alone isn't enough, since a script could print everything and still end badly.
    // An early Return at top level, as in ReturnEndsTopLevel, also has to count as complete.
    EXPECT_EQ(engine.State(), ScriptEngine::Complete);
}

// The lambda names each test after its row. Without it GoogleTest would number them, and inserting
// a row would shift the names of all later ones.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.name); });

} // namespace
