/*
 * Checks how band scripts are compiled, run and stopped, and how their failures are reported. Band
 * wraps a script in a band with one text item whose starting text shows whether the script ran.
 * ScriptRow takes a context, the band, its fields and a row number: a compile error comes back as
 * an entry for the report, a run-time error goes only to LastError and the log, and a raised stop
 * flag leaves by ThreadEndException. The first tests cover the table that turns error codes into
 * sentences, including its first use by two threads at once. The runner is reused from row to row,
 * so several tests check what it keeps between calls.
 */
#include "reports/engine/ScriptMaster.h"

#include "platform/Localization.h"
#include "platform/RuntimeException.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintText.h"
#include "reports/engine/ScriptContext.h"
#include "reports/model/BandScriptMessages.h"
#include "reports/model/mStrings.h"
#include "script/ScriptErrors.h"

#include "reports/engine/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <thread>

using namespace DEZ_PrintKit;

namespace {

// A band with one text item, "out", that a script can write to. As the item starts as "untouched",
// any other text proves that some of the script ran.
struct Band {
    PrintBandRef band = std::make_shared<PrintBand>();
    std::shared_ptr<PrintText> out = std::make_shared<PrintText>();
    DictionaryRef fields = std::make_shared<Dictionary>();

    // Adding the item after SetScript is fine, since the script is compiled and run only when
    // ScriptRow is called. The default group field is empty, which is enough for bands other than
    // Break and Trailing.
    explicit Band(const QString &script, const QString &type = QStringLiteral("Body"), const QString &groupBy = QString())
    {
        band->BandType = type;
        band->GroupBy = groupBy;
        band->SetScript(script);
        out->SetUIDUnchecked(QStringLiteral("out"));
        out->Data = QStringLiteral("untouched");
        band->AppendItem(out);
    }
};

}  // namespace

// ---- compile-error texts ----

TEST(ScriptErrorTextTest, CodesGiveTheirSentencesAndEveryOtherCodeTheFallback)
{
    const QString fallback = mStrings::Unknown_Script_Error();
    // The cases below spell the fallback out in English, so this stops the test at once if another
    // language is in force.
    ASSERT_EQ(fallback, "Unknown Script Error");
    struct Case {
        qint64 code;
        const char *text;
    };
    // Codes 56 and 59 share a sentence, and 104 comes back with %1 and %2 still unfilled. The
    // fallback cases cover the gaps at 3, 4 and 87, both sides of the range 1 to 170, and the two
    // extremes of qint64.
    const Case cases[] = {
        {1, "Syntax does not make sense."},
        {2, "Type mismatch."},
        {5, "The parser's internal stack has overflowed."},
        {56, "This global variable has the same name as a global function. You must resolve this conflict."},
        {59, "This global variable has the same name as a global function. You must resolve this conflict."},
        {104, "There is no (%1) block to (%2) here."},
        {169, "'#pragma warning' requires a warning message."},
        {170, "'#pragma error' requires an error message."},
        {3, "Unknown Script Error"},
        {4, "Unknown Script Error"},
        {87, "Unknown Script Error"},
        {0, "Unknown Script Error"},
        {-1, "Unknown Script Error"},
        {171, "Unknown Script Error"},
        {std::numeric_limits<qint64>::max(), "Unknown Script Error"},
        {std::numeric_limits<qint64>::min(), "Unknown Script Error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptMaster::ErrorCodeToString(c.code), QString::fromUtf8(c.text)) << c.code;
}

// Codes 1 to 170 without the gaps 3, 4 and 87 make 167 rows. Fourteen pairs share a text, so 167 -
// 14 = 153 different texts must remain.
TEST(ScriptErrorTextTest, The167RowsEachHaveTheirOwnTextButForTheFourteenPairs)
{
    const qint64 pairs[][2] = {{36, 37},   {38, 39},   {41, 42},   {45, 46},   {50, 51},   {56, 59},   {57, 58},
                               {77, 85},   {83, 84},   {105, 106}, {107, 108}, {111, 112}, {152, 153}, {160, 161}};
    QSet<qint64> paired;
    for (const auto &p : pairs) {
        EXPECT_EQ(ScriptMaster::ErrorCodeToString(p[0]), ScriptMaster::ErrorCodeToString(p[1])) << p[0];
        // Only the second code of a pair is left out of the count; the first still adds the shared
        // text. Any further repeated sentence would bring the set below 153.
        paired << p[1];
    }
    QSet<QString> texts;
    int rows = 0;
    for (qint64 code = 1; code <= 170; ++code) {
        const QString text = ScriptMaster::ErrorCodeToString(code);
        if (code == 3 || code == 4 || code == 87) {
            EXPECT_EQ(text, "Unknown Script Error");
            continue;
        }
        ++rows;
        EXPECT_NE(text, "Unknown Script Error") << code;
        // The table must agree with BandScriptMessages row by row, which holds here as long as the
        // language has not changed since the table was built.
        EXPECT_EQ(text, BandScriptMessages::Text(code)) << code;
        if (!paired.contains(code))
            texts << text;
    }
    EXPECT_EQ(rows, 167);
    EXPECT_EQ(texts.size(), 153);
}

namespace {

// Exits 0 when both threads saw the same, complete table.
[[noreturn]] void firstCallsOnTwoThreads()
{
    std::atomic<int> ready{0};
    QStringList seen[2];
    auto caller = [&](int k) {
        ready.fetch_add(1);
        // Each thread waits until the other has arrived, so that their first calls come as close
        // together as possible. Without this the first thread could finish before the second
        // starts.
        while (ready.load() < 2) {
        }
        // Codes -2 to 172 take in two values past each end of the table, 175 in all. Each thread
        // writes to its own list, so the lists need no lock.
        for (qint64 code = -2; code <= 172; ++code)
            seen[k] << ScriptMaster::ErrorCodeToString(code);
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    bool ok = seen[0] == seen[1] && seen[0].size() == 175;
    // Index i holds code i - 2. This comparison has to come before the translations are installed,
    // because BandScriptMessages::Text follows the current language and the table does not.
    for (int i = 0; ok && i < seen[0].size(); ++i)
        ok = seen[0][i] == BandScriptMessages::Text(i - 2);
    Localization::SetTranslations({{QStringLiteral("de"),
                                    {{QStringLiteral("mStrings.Syntax_does_not_make_sen"), QStringLiteral("Unsinn.")},
                                     {QStringLiteral("mStrings.Unknown_Script_Error"), QStringLiteral("Unbekannt")}}}});
    Localization::SetCurrentLanguage(QStringLiteral("de"));
    // Without this check, the next one could pass merely because the translation had not been
    // installed.
    ok = ok && BandScriptMessages::Text(1) == "Unsinn.";  // the translation is there
    ok = ok && ScriptMaster::ErrorCodeToString(1) == "Syntax does not make sense.";
    // The fallback is looked up at the time of the call, so it follows the language change that
    // the rows ignore.
    ok = ok && ScriptMaster::ErrorCodeToString(3) == "Unbekannt";
    std::exit(ok ? 0 : 1);
}

}  // namespace

// The table is built by the first call of a process, so this runs in a child
// process of its own: two threads make the first calls at once, then a
// translation installed afterwards reaches the fallback but not the rows.
TEST(ScriptErrorTextDeathTest, FirstCallsOnTwoThreadsBuildOneTableInTheFirstLanguage)
{
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // a table already built by earlier tests, and the two threads would no longer make the first
    // calls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstCallsOnTwoThreads(), ::testing::ExitedWithCode(0), "");
}

// ---- compile errors, run-time errors, warnings ----

struct CompileCase {
    const char *name;
    const char *source;
    qint64 code;
    int line;
};

class ScriptMasterCompileTest : public ::testing::TestWithParam<CompileCase> {};

TEST_P(ScriptMasterCompileTest, EachCodeTheEngineReportsBecomesItsSentenceWithTheLine)
{
    // The same sentence must turn up in three places: alone in LastError, after the band type and
    // a line break in the returned entry, and after "Error: " on stderr.
    const CompileCase &c = GetParam();
    Band b(QString::fromUtf8(c.source));
    ScriptContext context;
    ScriptMaster runner;
    ::testing::internal::CaptureStderr();
    const QString entry = runner.ScriptRow(context, b.band, b.fields, 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const QString expected = ScriptMaster::ErrorCodeToString(c.code) + " Line (" + QString::number(c.line) + ")";
    EXPECT_EQ(runner.LastError, expected);
    EXPECT_EQ(entry, "Body\n" + expected);
    EXPECT_NE(log.find(("Error: " + expected).toStdString()), std::string::npos) << log;
    EXPECT_EQ(b.out->Data, "untouched") << "the script must not have run";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ScriptMasterCompileTest,
    ::testing::Values(
        CompileCase{"Syntax", "SC_SetTextItemValue(\"out\", \"x\")\nDim x As Integer = 1 $ 2", ScriptErrors::Syntax, 2},
        CompileCase{"TypeMismatch", "Dim x As Integer = \"a\"", ScriptErrors::TypeMismatch, 1},
        CompileCase{"TooComplex", "Dim x As Integer = " "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))", ScriptErrors::TooComplex, 1},
        CompileCase{"TooManyArguments", "SC_SetPicture(\"a\", \"b\", \"c\")", ScriptErrors::TooManyArguments, 1},
        CompileCase{"NotEnoughArguments", "// one\n// two\nSC_SetStyle(\"a\")", ScriptErrors::NotEnoughArguments, 3},
        CompileCase{"IncompatibleArguments", "Print Mid(\"a\", \"b\")", ScriptErrors::IncompatibleArguments, 1},
        CompileCase{"UnknownName", "SC_NoSuchCall(\"a\")", ScriptErrors::UnknownName, 1},
        CompileCase{"UndefinedOperator", "Print Str(1 + True)", ScriptErrors::UndefinedOperator, 1},
        CompileCase{"Redefined", "Dim x As Integer\nDim x As String", ScriptErrors::Redefined, 2},
        CompileCase{"Reserved", "Dim If As Integer", ScriptErrors::ReservedIdentifier, 1},
        CompileCase{"EndQuote", "SC_SetTextItemValue(\"out\", \"abc)", ScriptErrors::MissingEndQuote, 1},
        CompileCase{"IfWithoutCondition", "If Then\nEnd If", ScriptErrors::IfWithoutCondition, 1},
        CompileCase{"ThenExpected", "Dim x As Integer\nIf x = 1\nEnd If", ScriptErrors::ThenExpected, 2},
        CompileCase{"MissingEndIf", "If True Then\n  Print \"a\"", ScriptErrors::MissingEndIf, 1},
        CompileCase{"MissingEndSelect", "Select Case 1\nCase 1\n", ScriptErrors::MissingEndSelect, 1},
        CompileCase{"MissingNext", "For i As Integer = 1 To 2\n", ScriptErrors::MissingNext, 1},
        CompileCase{"MissingWend", "While True\n", ScriptErrors::MissingWend, 1},
        CompileCase{"MissingEndTry", "Try\nCatch\n", ScriptErrors::MissingEndTry, 1},
        CompileCase{"MissingLoop", "Do\n", ScriptErrors::MissingLoop, 1},
        CompileCase{"TooFewParentheses", "Print Str(1", ScriptErrors::TooFewParentheses, 1},
        CompileCase{"TooManyParentheses", "Print Str(1))", ScriptErrors::TooManyParentheses, 1},
        CompileCase{"Continue", "Continue", ScriptErrors::ContinueOutsideLoop, 1},
        CompileCase{"NoSuchBlock", "Print \"a\"\nNext", ScriptErrors::NoSuchBlock, 2},
        CompileCase{"Declare", "Declare Function getpid Lib \"libc\" () As Integer", ScriptErrors::DeclareNotAllowed, 1},
        CompileCase{"DeclareLib", "Declare Sub Foo Lib \"\" ()", ScriptErrors::DeclareLibNotAllowed, 1},
        CompileCase{"Ptr", "Dim p As Ptr", ScriptErrors::PtrNotAllowed, 1},
        CompileCase{"ElseIf", "If True Then\nElseIf Then\nEnd If", ScriptErrors::ElseIfWithoutCondition, 2},
        CompileCase{"Pair", "Dim p As Variant = 1 : 2", ScriptErrors::PairNotAllowed, 1},
        CompileCase{"GetTypeInfo", "Dim x As Variant = GetTypeInfo(Integer)", ScriptErrors::GetTypeInfoNotAllowed, 1},
        CompileCase{"ForWithoutCondition", "For\nNext", ScriptErrors::ForWithoutCondition, 1},
        CompileCase{"WhileWithoutCondition", "While\nWend", ScriptErrors::WhileWithoutCondition, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The group field is set on almost every band here, yet only Break and Trailing show it. The
// underscore stays even when the group field is empty, giving "Break_".
TEST(ScriptMasterTest, TheEntryNamesTheBandAndOnlyBreakAndTrailingAddTheirGroupField)
{
    struct Case {
        const char *type, *groupBy, *label;
    };
    const Case cases[] = {
        {"Body", "t.x", "Body"},           {"ReportHeader", "t.x", "ReportHeader"}, {"Header", "t.x", "Header"},
        {"Footer", "t.x", "Footer"},       {"ReportFooter", "t.x", "ReportFooter"}, {"Break", "t.x", "Break_t.x"},
        {"Break", "", "Break_"},           {"Trailing", "t.y", "Trailing_t.y"},
    };
    const QString script = QStringLiteral("SC_SetTextItemValue(\"out\", \"ran\")\n// a comment\nundefined_thing = 3");
    for (const Case &c : cases) {
        Band b(script, c.type, c.groupBy);
        ScriptContext context;
        ScriptMaster runner;
        ::testing::internal::CaptureStderr();
        const QString entry = runner.ScriptRow(context, b.band, b.fields, 1);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(entry, QString::fromLatin1(c.label) + "\n" + ScriptMaster::ErrorCodeToString(ScriptErrors::UnknownName)
                             + " Line (3)");
        EXPECT_EQ(b.out->Data, "untouched");
    }
}

// Sends 204 failing rows through one runner and expects three entries. What makes an entry
// distinct is its whole text: band label, sentence and line.
TEST(ScriptMasterTest, ARunOfManyFailingRowsGathersEachDistinctEntryOnceAndJoinsThem)
{
    // Assigning to a name that was not declared is a compile error, UnknownName, which gives three
    // of these bands the same sentence.
    Band body(QStringLiteral("x = 1"));
    Band otherBody(QStringLiteral("// first line\ny = 2"));  // same band type, same sentence, other line
    Band sameText(QStringLiteral("z = 1"));     // the same text as the first: one entry
    Band breakBand(QStringLiteral("Print Str(1"), QStringLiteral("Break"), QStringLiteral("t.g"));
    ScriptContext context;
    ScriptMaster runner;
    QStringList entries;
    ::testing::internal::CaptureStderr();
    // The same band fails 200 times with the same entry, and AddErrorEntry must keep it once.
    for (int row = 1; row <= 200; ++row)
        ScriptMaster::AddErrorEntry(entries, runner.ScriptRow(context, body.band, body.fields, row));
    ScriptMaster::AddErrorEntry(entries, runner.ScriptRow(context, breakBand.band, breakBand.fields, 1));
    // A cached compile replays its errors: LastError is this row's again.
    ScriptMaster::AddErrorEntry(entries, runner.ScriptRow(context, body.band, body.fields, 201));
    // The row before this one failed with TooFewParentheses. LastError naming UnknownName again
    // shows that a repeated failure updates it too.
    EXPECT_EQ(runner.LastError, ScriptMaster::ErrorCodeToString(ScriptErrors::UnknownName) + " Line (1)");
    ScriptMaster::AddErrorEntry(entries, runner.ScriptRow(context, otherBody.band, otherBody.fields, 1));
    ScriptMaster::AddErrorEntry(entries, runner.ScriptRow(context, sameText.band, sameText.fields, 1));
    const std::string log = ::testing::internal::GetCapturedStderr();
    const QString unknown = ScriptMaster::ErrorCodeToString(ScriptErrors::UnknownName);
    const QString parens = ScriptMaster::ErrorCodeToString(ScriptErrors::TooFewParentheses);
    ASSERT_EQ(entries.size(), 3) << entries.join("|").toStdString();
    // Entries keep the order in which they first came and are joined by a comma and a space after
    // one "Script Error: " prefix.
    EXPECT_EQ(ScriptMaster::ErrorMessage(entries),
              "Script Error: Body\n" + unknown + " Line (1), Break_t.g\n" + parens + " Line (1), Body\n" + unknown
                  + " Line (2)");
    // Every failing row wrote its line to the log.
    size_t count = 0;
    for (size_t at = log.find("Error: "); at != std::string::npos; at = log.find("Error: ", at + 1))
        ++count;
    // 200 rows of body, one of breakBand, one more of body, and one each of otherBody and sameText
    // make 204. Dropping repeated entries does not thin out the log.
    EXPECT_EQ(count, 204u);
    // With no entries the message is empty, without even the prefix, so a caller can test it for
    // emptiness.
    EXPECT_EQ(ScriptMaster::ErrorMessage({}), "");
}

TEST(ScriptMasterTest, ARunTimeErrorKeepsTheChangesBeforeItAndIsOnlyLoggedAndKept)
{
    // The array is declared without elements, so a(5) is out of bounds when the script runs,
    // though it compiles. The call before it has already changed the item, and that change is not
    // undone; the call after it is not reached.
    Band b(QStringLiteral("SC_SetTextItemValue(\"out\", \"before\")\n"
                          "Dim a() As Integer\n"
                          "a(5) = 1\n"
                          "SC_SetTextItemValue(\"out\", \"after\")"));
    ScriptContext context;
    ScriptMaster runner;
    ::testing::internal::CaptureStderr();
    const QString entry = runner.ScriptRow(context, b.band, b.fields, 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The empty return keeps a run-time error out of the report's entries. It can be seen only in
    // LastError and the log, and it carries no line number.
    EXPECT_EQ(entry, "");
    EXPECT_EQ(b.out->Data, "before");
    EXPECT_FALSE(runner.LastError.isEmpty());
    EXPECT_NE(log.find(("Error: " + runner.LastError).toStdString()), std::string::npos) << log;
    EXPECT_EQ(runner.LastError.indexOf("Line ("), -1);
    // A later good row leaves LastError alone: nothing clears it.
    const QString last = runner.LastError;
    Band good(QStringLiteral("SC_SetTextItemValue(\"out\", \"fine\")"));
    EXPECT_EQ(runner.ScriptRow(context, good.band, good.fields, 2), "");
    EXPECT_EQ(good.out->Data, "fine");
    // As a good row does not reset LastError, a caller must judge a row by the returned entry and
    // not by LastError.
    EXPECT_EQ(runner.LastError, last);
}

TEST(ScriptMasterTest, AnExceptionInsideTheScriptIsCaughtByItsOwnTry)
{
    // The same out-of-bounds write as in the test before, but handled by the script. It then
    // counts as no error at all: no entry, and LastError stays empty.
    Band b(QStringLiteral("Try\n  Dim a() As Integer\n  a(5) = 1\nCatch e As OutOfBoundsException\n"
                          "  SC_SetTextItemValue(\"out\", \"caught\")\nEnd Try"));
    ScriptContext context;
    ScriptMaster runner;
    EXPECT_EQ(runner.ScriptRow(context, b.band, b.fields, 1), "");
    EXPECT_EQ(b.out->Data, "caught");
    EXPECT_EQ(runner.LastError, "");
}

// ---- stopping ----

namespace {

// The band script context with one more call, so a test knows the script is
// under way before it stops it.
class SignallingContext : public ScriptContext {
public:
    // The callback holds this, so the context must stay in place for as long as a script may call
    // Started. The flag is atomic because the script's thread sets it while another thread reads
    // it.
    SignallingContext()
    {
        AddMethod(QStringLiteral("Sub Started()"), [this](std::span<const ScriptValue>) {
            started.store(true);
            return ScriptValue();
        });
    }
    std::atomic<bool> started{false};
};

}  // namespace

TEST(ScriptMasterTest, TheRunsStopFlagEndsAnEndlessScriptAlsoInsideTryWithThreadEnd)
{
    // Both scripts loop without end and without calling the context, so the stop has to be noticed
    // inside the loop itself. The second adds a Try that catches RuntimeException, which the stop
    // must pass through.
    const char *scripts[] = {
        "SC_SetTextItemValue(\"out\", \"started\")\nStarted\nWhile True\nWend",
        "SC_SetTextItemValue(\"out\", \"started\")\nStarted\nTry\n  Do\n  Loop\nCatch e As RuntimeException\n"
        "  SC_SetTextItemValue(\"out\", \"caught\")\nEnd Try",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        Band b(QString::fromLatin1(script));
        std::atomic<bool> stop{false};
        SignallingContext context;
        ScriptMaster runner;
        // The runner gets a pointer to the flag, so the flag has to live as long as scripts run;
        // here it is declared before the runner and destroyed after it.
        runner.SetStopFlag(&stop);
        // The wait for started ensures that the script is already running. A flag raised earlier
        // would end the row before its first line, and "out" would still be "untouched".
        std::thread killer([&] {
            while (!context.started.load())
                std::this_thread::yield();
            stop.store(true);
        });
        EXPECT_THROW(runner.ScriptRow(context, b.band, b.fields, 1), ThreadEndException);
        killer.join();
        // "caught" here would mean that the script's own Catch had taken the stop as an ordinary
        // exception. The empty LastError below shows that a stop is not recorded as an error
        // either.
        EXPECT_EQ(b.out->Data, "started");
        EXPECT_EQ(runner.LastError, "");
    }
}

// Uses one runner and one flag for three rows. The first runs normally, which shows that a flag
// that is set but still false does not disturb a script.
TEST(ScriptMasterTest, AStopBetweenRowsEndsTheNextRowBeforeItsScriptRuns)
{
    std::atomic<bool> stop{false};
    ScriptContext context;
    ScriptMaster runner;
    runner.SetStopFlag(&stop);
    Band first(QStringLiteral("SC_SetTextItemValue(\"out\", \"ran\")"));
    EXPECT_EQ(runner.ScriptRow(context, first.band, first.fields, 1), "");
    EXPECT_EQ(first.out->Data, "ran");
    stop.store(true);
    Band second(QStringLiteral("SC_SetTextItemValue(\"out\", \"ran\")"));
    // The script has no loop and would end quickly, so the flag must be looked at before its first
    // statement, not only during long runs.
    EXPECT_THROW(runner.ScriptRow(context, second.band, second.fields, 2), ThreadEndException);
    EXPECT_EQ(second.out->Data, "untouched");
    // A stopped compile failure is a stop too, not an error entry.
    Band failing(QStringLiteral("x = "));
    // The source "x = " cannot compile and would normally give an entry. With the flag raised
    // ScriptRow throws instead, so a cancelled run does not end with a script error in its report.
    EXPECT_THROW(runner.ScriptRow(context, failing.band, failing.fields, 3), ThreadEndException);
}
