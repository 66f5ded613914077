/*
 * These tests run small scripts through the hooks of a bundle and check what the caller gets back:
 * the printed result, the status, the exit code and the lines left in the log. Most tests have the
 * fixture write a script and a manifest into a fresh bundle folder, run the hook, and then compare
 * the outcome with the state the bundle keeps, such as its cache, status lines and bound settings.
 * The log is shared, so a test that must see the lines of one run takes a mark before it and reads
 * from there. Two tests put the run on a second thread and use a blocking user interface to hold
 * it at a known point.
 */
#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleScript.h"
#include "bundles/tbHookFile.h"
#include "platform/RuntimeException.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using BundleHookTest = BundleTest;

// Works on text alone, so it needs no bundle fixture. Matching ignores case and treats the
// underscore as part of a word: `KERROR` becomes 1, while `my_kError` and `kError_2` stay. Text
// inside strings and comments is replaced too. A `#declare` line is turned into a comment and its
// own name is replaced as well, so `#declare LIMIT 10` ends up as `// #declare 10 10`. A declared
// value may itself be a constant: `CODE` stands for `kError` and so becomes 1.
TEST(BundleScriptText, NamesAreReplacedAsWholeWordsOnly)
{
    const struct {
        const char *source;
        const char *prepared;
    } cases[] = {
        {"x = kError", "x = 1"},
        {"kErrorCount = KERROR + kerror", "kErrorCount = 1 + 1"},
        {"s = \"KERROR and kAny\"", "s = \"1 and -1\""},
        {"ScriptComplete kSilentError", "ScriptComplete -1"},
        {"ScriptComplete(kNoError) ' kNoError", "ScriptComplete(0) ' 0"},
        {"my_kError = kError_2", "my_kError = kError_2"},
        {"#declare LIMIT 10\nx = LIMIT + limit2 + Limit", "// #declare 10 10\nx = 10 + limit2 + 10"},
        {"  #DECLARE GREETING Hello there\nPrint GREETING", "  // #DECLARE Hello there Hello there\nPrint Hello there"},
        {"#declare CODE kError\nScriptComplete CODE", "// #declare 1 1\nScriptComplete 1"},
        {"x = 1 '#declare in a comment is no declaration", "x = 1 '#declare in a comment is no declaration"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tbBundleScript::Prepare(QString::fromUtf8(c.source)).toStdString(), c.prepared) << c.source;
    }
    // A declaration that gives no name is an error, not a line to pass over.
    EXPECT_THROW(tbBundleScript::Prepare(QStringLiteral("#declare\nx = 1")), RuntimeException);
}

// Parameters and settings differ in how they treat an empty value. A parameter that is present but
// empty stays empty, so the third line prints `[]`; a setting that is present but empty counts as
// missing and gives the default, 30. Setting names match without regard to case: `BASEurl` finds
// `baseURL`.
TEST_F(BundleHookTest, ParamsAndSettingsWithDefaults)
{
    tbBundleRef bundle;
    const QString script = QStringLiteral(
        "Print Param2(\"startDate\", \"x\")\n"
        "Print Param2(\"missing\", \"x\")\n"
        "Print \"[\" + Param2(\"empty\", \"x\") + \"]\"\n"
        "Print Setting2(\"emptySetting\", \"30\")\n"
        "Print Setting2(\"missingSetting\", \"30\")\n"
        "Print Setting(\"BASEurl\")\n");
    bundle = MakeBundle(QStringLiteral("Test"), {{QStringLiteral("test:run"), script}},
                        {{QStringLiteral("baseURL"), QStringLiteral("https://example.invalid")},
                         {QStringLiteral("emptySetting"), QString()}});
    // The parameters travel with this one run in the bind; the bundle itself is not changed to
    // hold them.
    tbHookRun bind;
    bind.Params = std::make_shared<Dictionary>();
    bind.Params->SetValue(QStringLiteral("startDate"), QStringLiteral("2026-12-14"));
    bind.Params->SetValue(QStringLiteral("empty"), QString());
    const tbHookOutcome out = bundle->Run(QStringLiteral("test:run"), false, QString(), bind);
    EXPECT_EQ(out.Status, tbHookStatus::Ran);
    EXPECT_FALSE(out.ScriptError) << LogFrom().join(QLatin1Char('\n')).toStdString();
    // One line for each Print, in script order, as Print ends its text with a newline.
    EXPECT_EQ(out.Result, QStringLiteral("2026-12-14\nx\n[]\n30\n30\nhttps://example.invalid\n"));
}

// With nothing to run, the third argument comes back unchanged as the result, so a caller can pass
// text through a hook that the bundle does not offer. The status tells this apart from a script
// that ran and printed the same text.
TEST_F(BundleHookTest, RunWithoutScriptGivesTheParamsBack)
{
    // After a clean run of another hook: a run that runs nothing has done
    // nothing, whatever the last run reported.
    const struct {
        const char *label;
        QList<QPair<QString, QString>> hooks;
    } cases[] = {
        {"no such hook", {{QStringLiteral("entry:listJobs"), QStringLiteral("clean.script")}}},
        {"hook without a path",
         {{QStringLiteral("entry:listJobs"), QStringLiteral("clean.script")}, {QStringLiteral("entry:publish"), QString()}}},
    };
    // A new bundle object per case reads the manifest just written, so the hooks of the case
    // before are gone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = Folder + QStringLiteral("/Test.tbbundle");
        WriteFile(folder + QStringLiteral("/clean.script"), QStringLiteral("ScriptComplete(kNoError)"));
        WriteFile(folder + QStringLiteral("/info.plist"), Manifest(QStringLiteral("Test"), {}, c.hooks));
        tbBundle bundle(folder + QStringLiteral("/info.plist"));
        // Leaves exit code 0 behind on the bundle. The 1 expected from the next run then proves
        // that the code was reset and not inherited.
        ASSERT_EQ(bundle.Run(QStringLiteral("entry:listJobs"), false, QString()).ExitCode, 0);
        const auto mark = LogMark();
        const tbHookOutcome out = bundle.Run(QStringLiteral("entry:publish"), true, QStringLiteral("abc"));
        EXPECT_EQ(out.Result, QStringLiteral("abc"));
        EXPECT_EQ(out.Status, tbHookStatus::NoScript);
        EXPECT_EQ(out.ExitCode, 1);
        EXPECT_TRUE(LogFrom(mark).isEmpty());
        // The run asked for caching, yet the text passed through must not be stored as if a script
        // had produced it.
        EXPECT_EQ(bundle.GetHookCache(QStringLiteral("entry:publish"), true, QStringLiteral("abc")), QString());
    }
}

// Separates the three places a run writes to. Print and PrintLn go to the result, Log goes to the
// log with the `[Script]` prefix, and the status lines hold the closing line but neither the note
// nor the BEGIN and END frame.
TEST_F(BundleHookTest, PrintedResultAndRunLines)
{
    tbBundleRef bundle;
    const auto mark = LogMark();
    const tbHookOutcome out = RunScript(QStringLiteral("Print \"a\"\nPrintLn(\"b\")\nLog(\"note\")\nPrint \"c\" + EOL()"),
                                        &bundle);
    // `c` is followed by two newlines: one from EOL() in the script and one that Print adds.
    EXPECT_EQ(out.Result, QStringLiteral("a\nb\nc\n\n"));
    EXPECT_EQ(LogFrom(mark), (QStringList{QStringLiteral("[Script] Test[test:run] BEGIN"), QStringLiteral("[Script] note"),
                                           QStringLiteral("test:run done"), QStringLiteral("[Script] Test[test:run] END")}));
    EXPECT_EQ(bundle->StatusLines(), QStringList{QStringLiteral("test:run done")});
    EXPECT_FALSE(bundle->Running());
}

// The last ScriptComplete of a run decides, so kError followed by kNoError gives 0. A script that
// reports nothing counts as an error with code 1, and other numbers, such as 2, pass through
// unchanged.
TEST_F(BundleHookTest, ExitCodesAreReportedPerRun)
{
    const struct {
        const char *script;
        qint64 exitCode;
    } cases[] = {
        {"ScriptComplete kError\nScriptComplete kNoError", 0},
        {"Print \"nothing reported\"", 1},
        {"ScriptComplete(kSilentError)", -1},
        {"ScriptComplete 2", 2},
    };
    // One bundle object runs each case in turn: nothing carries over.
    auto bundle = MakeBundle(QStringLiteral("Test"), {{QStringLiteral("test:run"), QString()}});
    // The file is rewritten under the same name before each run, which works because the script is
    // read again from disk every time and not kept by the bundle object. The name
    // `test_run.script` must match the one the manifest gives for `test:run`.
    for (const auto &c : cases) {
        WriteFile(bundle->BundleItem + QStringLiteral("/test_run.script"), QString::fromUtf8(c.script));
        const tbHookOutcome out = bundle->Run(QStringLiteral("test:run"), false, QString());
        EXPECT_EQ(out.ExitCode, c.exitCode) << c.script;
        // The bundle's own copy of the code must agree with the outcome returned to the caller.
        EXPECT_EQ(bundle->ExitCode.load(), c.exitCode) << c.script;
    }
}

// The same script can end as done or failed, depending on who asked. Without a call to
// ScriptComplete the exit code is 1: that is a failure when the code decides, but not for a caller
// that wants the printed text. An explicit kError fails in both modes, and kSilentError gives
// `stopped` instead of `failed`.
TEST_F(BundleHookTest, TheLastStatusLineSaysWhatTheCallerMakesOfTheRun)
{
    // A publish acts on the exit code; a job list on what the script printed.
    const QString never = QStringLiteral("the script ended without calling ScriptComplete");
    const QString missing = QStringLiteral("the script file \"test_run.script\" is missing");
    const struct {
        const char *script; // nullptr: the hook's file is missing
        bool exitCodeDecides;
        const char *status;
        // Filled when the error comes from silence or a missing file. It stays empty when the
        // script reported the code itself, as with `ScriptComplete 2`, because then there is no
        // default to explain.
        QString failure;
    } cases[] = {
        { "Print \"sent\"", true, "test:run failed", never },
        { nullptr, true, "test:run failed", missing },
        { "ScriptComplete kNoError", true, "test:run done", QString() },
        { "ScriptComplete kSilentError", true, "test:run stopped", QString() },
        { "ScriptComplete 2", true, "test:run failed", QString() },
        { "ScriptComplete kError", true, "test:run failed", QString() },
        { "Print \"J-1\"", false, "test:run done", QString() },
        { "Print \"J-1\"\nScriptComplete kError", false, "test:run failed", QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script ? c.script : "missing file");
        auto bundle = MakeBundle(
            QStringLiteral("Test"), { { QStringLiteral("test:run"), QString::fromUtf8(c.script) } });
        // The bundle is first built with an empty script, as a null source gives an empty string.
        // Removing the file afterwards leaves a manifest entry that points at nothing, which is
        // the case wanted here.
        if (!c.script) {
            ASSERT_TRUE(QFile::remove(bundle->BundleItem + QStringLiteral("/test_run.script")));
        }
        tbHookRun bind;
        bind.ExitCodeDecides = c.exitCodeDecides;
        const tbHookOutcome out = bundle->Run(QStringLiteral("test:run"), false, QString(), bind);
        EXPECT_EQ(out.Status, tbHookStatus::Ran);
        EXPECT_EQ(out.Failure, c.failure);
        const QStringList lines = bundle->StatusLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QString::fromLatin1(c.status));
        // The log the user is sent to says why.
        const QString why = QStringLiteral("[Script] Bundle Test for hook test:run: ") + c.failure
            + QStringLiteral(", which counts as an error (exit code 1).");
        // Checked in both directions: the explanation must be there when a reason is expected and
        // absent when it is not.
        EXPECT_EQ(lines.contains(why), !c.failure.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// The first two scripts fail while compiling, the third only once its line is executed. To the
// caller they look alike: the ScriptError flag, exit code 1, one message that points to the log,
// and a last status line that says failed. Only the log tells the two kinds apart.
TEST_F(BundleHookTest, CompileAndRuntimeErrorsAreLoggedReportedAndNotCached)
{
    const struct {
        const char *script;
        const char *logged;
    } cases[] = {
        {"Print \"partial\"\nDim x As Integer = \"text\" +* 2", "Script compiler error "},
        {"Print \"partial\"\nDim d As Integer = NoSuchOperation(1)", "Script compiler error "},
        {"Print \"partial\"\nDim b As Boolean = FirstRecord()", "Script runtime error "},
    };
    for (const auto &c : cases) {
        auto bundle = MakeBundle(QStringLiteral("Test"), {{QStringLiteral("test:run"), QString::fromUtf8(c.script)}});
        const auto mark = LogMark();
        const tbHookOutcome out = bundle->Run(QStringLiteral("test:run"), true, QString());
        EXPECT_TRUE(out.ScriptError) << c.script;
        EXPECT_TRUE(LogHas(QString::fromUtf8(c.logged), mark)) << c.script;
        const QStringList lines = bundle->StatusLines();
        // Asserted before the lines are indexed, since reading past the end of a QStringList is
        // not allowed.
        ASSERT_EQ(lines.size(), 2) << c.script;
        EXPECT_EQ(lines.at(0), QStringLiteral("[Script] [ScriptError] There were one or more errors running a script "
                                              "from bundle Test for hook test:run.\n\nSee application log for details "
                                              "on the error."));
        // A failed run does not say "done".
        EXPECT_EQ(lines.at(1), QStringLiteral("test:run failed"));
        // A failed run is not remembered: the next asks the script again.
        EXPECT_EQ(bundle->GetHookCache(QStringLiteral("test:run"), true, QString()), QString()) << c.script;
        EXPECT_EQ(bundle->ExitCode.load(), 1);
    }
}

TEST_F(BundleHookTest, ErrorLogLinesCarryPlaceAndStack)
{
    auto mark = LogMark();
    RunScript(QStringLiteral("Print \"ok\"\nDim x As Integer = )"));
    bool compiler = false;
    for (const QString &line : LogFrom(mark))
        compiler = compiler || (line.startsWith(QStringLiteral("Script compiler error ")) && line.contains(QStringLiteral(" at line 2 column ")));
    EXPECT_TRUE(compiler) << LogFrom(mark).join(QLatin1Char('\n')).toStdString();

    // A fresh mark keeps the compiler error of the first script out of the search for the runtime
    // error.
    mark = LogMark();
    RunScript(QStringLiteral("Sub Walk()\n  Dim b As Boolean = NextRecord()\nEnd Sub\nWalk()"));
    QString runtime;
    for (const QString &line : LogFrom(mark)) {
        if (line.startsWith(QStringLiteral("Script runtime error ")))
            runtime = line;
    }
    EXPECT_TRUE(runtime.contains(QStringLiteral(" at     "))) << runtime.toStdString();
    EXPECT_TRUE(runtime.contains(QStringLiteral("Walk"))) << runtime.toStdString();
    EXPECT_TRUE(runtime.endsWith(QStringLiteral("\n"))) << runtime.toStdString();
}

// The handle number from DictionaryCreate serves as a run counter. It starts at 0 and goes on
// counting across the runs of a bundle, so `Home 1` proves that the script ran a second time and a
// repeated `Office 0` proves that the cache answered.
TEST_F(BundleHookTest, CleanRunsAreCachedPerParamsAndDestination)
{
    auto bundle = MakeBundle(QStringLiteral("Test"),
                             {{QStringLiteral("entry:listJobs"),
                               QStringLiteral("Print Setting(\"publishTargetName\") + \" \" + Str(DictionaryCreate(kAny))")}});
    // Switches the destination the way a caller would: take the settings, change the target name
    // and bind them again. The target name is part of what a cached result is filed under.
    auto bind = [&](const QString &destination) {
        DictionaryRef settings = bundle->Settings();
        settings->SetValue(QStringLiteral("publishTargetName"), destination);
        bundle->BindSettings(settings);
    };
    bind(QStringLiteral("Office"));
    const QString office = bundle->RunHook(QStringLiteral("entry:listJobs"), true, QString());
    EXPECT_EQ(office, QStringLiteral("Office 0\n"));
    const auto mark = LogMark();
    EXPECT_EQ(bundle->RunHook(QStringLiteral("entry:listJobs"), true, QString()), office);
    // A cached answer leaves no BEGIN or END in the log, because no script was started.
    EXPECT_TRUE(LogFrom(mark).isEmpty());
    EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), office);
    // Both lookups miss: one asks without the cache flag, the other with a different parameter
    // text.
    EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), false, QString()), QString());
    EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QStringLiteral("other")), QString());

    // Another destination of the same bundle gets its own list.
    bind(QStringLiteral("Home"));
    EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QString());
    EXPECT_EQ(bundle->RunHook(QStringLiteral("entry:listJobs"), true, QString()), QStringLiteral("Home 1\n"));
    // Without the cache flag the script runs every time.
    EXPECT_EQ(bundle->RunHook(QStringLiteral("entry:listJobs"), false, QString()), QStringLiteral("Home 2\n"));
    // Going back finds the first list still stored. Neither the run for Home nor the uncached run
    // has replaced it; a new run would have printed `Office 3`.
    bind(QStringLiteral("Office"));
    EXPECT_EQ(bundle->RunHook(QStringLiteral("entry:listJobs"), true, QString()), office);
}

// Covers a relative path that climbs out, an absolute path, and one that first enters a subfolder
// and then climbs past the bundle. The outside file does exist, so a refusal cannot be mistaken
// for a missing file. A refused script hands the parameter text back with status Skipped, while a
// missing one counts as Ran and gives an empty result.
TEST_F(BundleHookTest, ScriptPathsThatLeaveTheBundleAreRefused)
{
    const QString outside = Folder + QStringLiteral("/outside.script");
    WriteFile(outside, QStringLiteral("Print \"escaped\""));
    for (const QString &path : {QStringLiteral("../outside.script"), outside, QStringLiteral("sub/../../outside.script")}) {
        const QString folder = Folder + QStringLiteral("/Escape.tbbundle");
        WriteFile(folder + QStringLiteral("/info.plist"),
                  Manifest(QStringLiteral("Escape"), {}, {{QStringLiteral("entry:publish"), path}}));
        tbBundle bundle(folder + QStringLiteral("/info.plist"));
        const auto mark = LogMark();
        const tbHookOutcome out = bundle.Run(QStringLiteral("entry:publish"), false, QStringLiteral("p"));
        EXPECT_EQ(out.Status, tbHookStatus::Skipped) << path.toStdString();
        EXPECT_EQ(out.Result, QStringLiteral("p"));
        EXPECT_TRUE(LogHas(QStringLiteral("Could not prepare the script of bundle 'Escape'"), mark));
        EXPECT_FALSE(bundle.Running());
    }
    // A script file that is missing runs as an empty script.
    auto missing = MakeBundle(QStringLiteral("Missing"), {});
    // Overwrites the manifest with one that names a file nobody wrote. A second bundle object is
    // needed to read it, since the first was built from the old manifest.
    WriteFile(missing->BundleItem + QStringLiteral("/info.plist"),
              Manifest(QStringLiteral("Missing"), {}, {{QStringLiteral("entry:publish"), QStringLiteral("gone.script")}}));
    tbBundle reloaded(missing->BundleItem + QStringLiteral("/info.plist"));
    const tbHookOutcome out = reloaded.Run(QStringLiteral("entry:publish"), false, QStringLiteral("p"));
    EXPECT_EQ(out.Status, tbHookStatus::Ran);
    EXPECT_EQ(out.Result, QString());
}

// The script calls its own hook while it is running. The inner call must return empty text and
// leave the outer run going, which is why the outer script can still print the brackets and report
// 0. The refusal is logged and also shown to the user.
TEST_F(BundleHookTest, AScriptCannotStartASecondRunOfItsBundle)
{
    tbBundleRef bundle;
    const tbHookOutcome out =
        RunScript(QStringLiteral("Print \"[\" + RunHook(\"test:run\", False, \"\") + \"]\"\nScriptComplete kNoError"), &bundle);
    EXPECT_EQ(out.Result, QStringLiteral("[]\n"));
    EXPECT_EQ(out.ExitCode, 0);
    EXPECT_TRUE(LogHas(QStringLiteral("Error: Script is already running for bundle 'Test', cannot run another one "
                                      "until complete.")));
    EXPECT_GE(Dialogs.Count(), 1);
    EXPECT_FALSE(bundle->Running());
}

// The live run is held inside its Input call while a second run is tried from the test's thread.
// The live script reads `who` after the question is answered, so if the refused run had put its
// own parameters in place, the result would be `typed intruder` instead of `typed live`.
TEST_F(BundleHookTest, ARunFromAnotherThreadIsRefusedWithoutDisturbingTheLiveRun)
{
    auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("typed"));
    tbBundleUI::SetCurrent(ui);
    auto bundle = MakeBundle(QStringLiteral("Test"),
                             {{QStringLiteral("test:run"), QStringLiteral("Print Input(\"Job?\") + \" \" + Param(\"who\")\n"
                                                                          "ScriptComplete kNoError")}});
    tbHookRun live;
    live.Params = std::make_shared<Dictionary>();
    live.Params->SetValue(QStringLiteral("who"), QStringLiteral("live"));
    tbHookOutcome first;
    std::thread runner([&] { first = bundle->Run(QStringLiteral("test:run"), false, QString(), live); });
    // Returns once the script is inside Input. Without this wait the second run could come first
    // and be the one that is accepted.
    ui->WaitEntered();

    tbHookRun intruder;
    intruder.Params = std::make_shared<Dictionary>();
    intruder.Params->SetValue(QStringLiteral("who"), QStringLiteral("intruder"));
    intruder.ResetMsgBoxShown = true;
    const tbHookOutcome second = bundle->Run(QStringLiteral("test:run"), false, QString(), intruder);
    // Must come before the join: the runner cannot finish until its Input call is answered.
    // `first` is read only after the join, when the other thread has stopped writing to it.
    ui->Release();
    runner.join();

    EXPECT_EQ(second.Status, tbHookStatus::Refused);
    EXPECT_EQ(second.Result, QString());
    EXPECT_EQ(first.Status, tbHookStatus::Ran);
    EXPECT_EQ(first.Result, QStringLiteral("typed live\n"));
    EXPECT_EQ(first.ExitCode, 0);
}

// The question is not answered here, so the cancel has to end the wait by itself. The endless loop
// after the question makes sure that the script is stopped as well: if it merely went on with an
// empty answer, the join would not return.
TEST_F(BundleHookTest, CancelEndsARunWaitingOnTheUser)
{
    auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("typed"));
    tbBundleUI::SetCurrent(ui);
    auto bundle = MakeBundle(QStringLiteral("Test"),
                             {{QStringLiteral("entry:listJobs"),
                               QStringLiteral("Dim s As String = Input(\"Job?\")\nWhile True\nWend")}});
    tbHookOutcome out;
    std::thread runner([&] { out = bundle->Run(QStringLiteral("entry:listJobs"), true, QString()); });
    ui->WaitEntered();
    bundle->Cancel();
    runner.join();
    EXPECT_EQ(out.Status, tbHookStatus::Ran);
    EXPECT_FALSE(bundle->Running());
    // A cancelled run is not a job list.
    EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QString());
}

// One answer is queued for two questions; the second Input finds none and gives the script an
// empty text. Each recorded dialog joins its kind, its title and its question with colons, and the
// title names the bundle that is asking.
TEST_F(BundleHookTest, InputAsksWithTheBundleName)
{
    UI->Answer(QStringLiteral("Acme"));
    const tbHookOutcome out = RunScript(QStringLiteral("Print Input(\"Customer?\")\nPrint \"[\" + Input(\"Again?\") + \"]\""));
    EXPECT_EQ(out.Result, QStringLiteral("Acme\n[]\n"));
    EXPECT_EQ(UI->Dialogs(), (QStringList{QStringLiteral("Input:Bundle named 'Test':Customer?"),
                                          QStringLiteral("Input:Bundle named 'Test':Again?")}));
}

// SetSettings replaces the settings seen by the script that calls it, while those bound to the
// bundle keep their values. The second run, with a new script in the same file, shows that the
// replacement ended with the first.
TEST_F(BundleHookTest, SetSettingsChangesOnlyTheRun)
{
    tbBundleRef bundle;
    const tbHookOutcome out = RunScript(
        QStringLiteral("Dim h As Integer = DictionaryCreate(kAny)\n"
                       "DictionarySetString(h, \"token\", \"replaced\")\n"
                       "SetSettings(DictionaryLookup(h))\n"
                       "Print Setting(\"token\")"),
        &bundle, {{QStringLiteral("token"), QStringLiteral("original")}});
    EXPECT_EQ(out.Result, QStringLiteral("replaced\n"));
    EXPECT_EQ(bundle->BoundSettings()->Value(QStringLiteral("token")).StringValue(), QStringLiteral("original"));
    WriteFile(bundle->BundleItem + QStringLiteral("/test_run.script"), QStringLiteral("Print Setting(\"token\")"));
    EXPECT_EQ(bundle->Run(QStringLiteral("test:run"), false, QString()).Result, QStringLiteral("original\n"));
}

}  // namespace

namespace {

using BundleHookFileTest = BundleTest;

// Tries every kind of path against a real folder, as the decision depends on what the file system
// holds and not on the name alone. Refused scripts hand the parameter text back, with status
// Skipped, exit code 1 and a reason in the log.
TEST_F(BundleHookFileTest, OnlyAPlainFileInsideTheBundleIsReadAsAScript)
{
    const QString outside = TestEnvironment::NewFolder(QStringLiteral("elsewhere"));
    WriteFile(outside + QStringLiteral("/evil.script"), QStringLiteral("Print \"escaped\""));
    const QString folder = Folder + QStringLiteral("/Files.tbbundle");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    WriteFile(folder + QStringLiteral("/good.script"), QStringLiteral("Print \"good\""));
    WriteFile(folder + QStringLiteral("/clean.script"), QStringLiteral("ScriptComplete(kNoError)"));
    WriteFile(folder + QStringLiteral("/sub/nested.script"), QStringLiteral("Print \"nested\""));
    QFile::link(outside + QStringLiteral("/evil.script"), folder + QStringLiteral("/link.script"));
    // Points to a good file in the same bundle and is refused all the same: being a link is
    // enough, wherever it leads.
    QFile::link(folder + QStringLiteral("/good.script"), folder + QStringLiteral("/inner-link.script"));
    // Reading from this device has no end, so a reader that followed the link and waited for the
    // end of the file would not come back.
    QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.script"));
    // Here the folder is the link and the script in it is a plain file. Looking at the last part
    // of the path would not catch this; the place it really lies in has to be compared with the
    // bundle.
    QFile::link(outside, folder + QStringLiteral("/away"));
    // Opening a FIFO for reading normally blocks until something opens it for writing. The check
    // must therefore come before such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.script")).constData(), 0600), 0);
    QFile big(folder + QStringLiteral("/big.script"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, paired with the file below that meets it exactly, so that an error
    // of one in the comparison shows up.
    ASSERT_TRUE(big.resize(tbHookFile::MaxSize + 1));
    big.close();
    QFile exact(folder + QStringLiteral("/exact.script"));
    ASSERT_TRUE(exact.open(QIODevice::WriteOnly));
    exact.write("Print \"exact\"\n");
    // Pads with spaces up to the limit. The Print line takes 14 bytes, so 1048562 spaces follow to
    // make 1048576, and the script still prints just `exact`.
    exact.write(QByteArray(tbHookFile::MaxSize - exact.size(), ' '));
    exact.close();

    const struct {
        const char *path;
        const char *result;  // null: refused
        const char *reason;
    } cases[] = {
        {"good.script", "good", nullptr},
        {"sub/nested.script", "nested", nullptr},
        {"exact.script", "exact", nullptr},
        {"link.script", nullptr, "is a symbolic link"},
        {"inner-link.script", nullptr, "is a symbolic link"},
        {"zero.script", nullptr, "is a symbolic link"},
        {"away/evil.script", nullptr, "lies outside the bundle"},
        {"fifo.script", nullptr, "is not a regular file"},
        {"sub", nullptr, "is not a regular file"},
        {"big.script", nullptr, "is larger than 1048576 bytes"},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        WriteFile(folder + QStringLiteral("/info.plist"),
                  Manifest(QStringLiteral("Files"), {},
                           {{QStringLiteral("entry:publish"), path},
                            {QStringLiteral("entry:listJobs"), QStringLiteral("clean.script")}}));
        tbBundle bundle(folder + QStringLiteral("/info.plist"));
        // A clean run first: a refused script must not inherit its success.
        ASSERT_EQ(bundle.Run(QStringLiteral("entry:listJobs"), false, QString()).ExitCode, 0);
        const auto mark = LogMark();
        const tbHookOutcome out = bundle.Run(QStringLiteral("entry:publish"), false, QStringLiteral("p"));
        // Accepted files end their checks here; what follows the continue applies to refused ones.
        if (c.result) {
            EXPECT_EQ(out.Status, tbHookStatus::Ran) << c.path;
            EXPECT_EQ(out.Result, QString::fromLatin1(c.result) + u'\n') << c.path;
            continue;
        }
        EXPECT_EQ(out.Status, tbHookStatus::Skipped) << c.path;
        EXPECT_EQ(out.Result, QStringLiteral("p")) << c.path;
        EXPECT_EQ(out.ExitCode, 1) << c.path;
        const QStringList lines = LogFrom(mark).filter(QStringLiteral("Could not prepare the script of bundle 'Files' for hook entry:publish"));
        // Exactly one line per refusal, and an assert because front() on an empty list is not
        // allowed.
        ASSERT_EQ(lines.size(), 1) << c.path;
        EXPECT_TRUE(lines.front().contains(QString::fromLatin1(c.reason))) << lines.front().toStdString();
        EXPECT_FALSE(bundle.Running());
    }
}

// Doubling one character 20 times gives 1048576 characters. The loop would store that text 2000
// times in a dictionary and 2000 times in a JSON object, about 4.2 billion characters in all, so
// the run has to be stopped partway.
TEST_F(BundleHookFileTest, TextsParkedInHandlesCountAgainstTheRunsMemory)
{
    // 1 MB of text stored again and again: without the count this grows
    // until the machine runs out.
    const QString script = QStringLiteral(
        "Dim s As String = \"x\"\n"
        "For i As Integer = 1 To 20\n  s = s + s\nNext\n"
        "Dim d As Integer = DictionaryCreate(kAny)\n"
        "Dim j As Integer = JsonCreate(kAny)\n"
        "For i As Integer = 1 To 2000\n"
        "  DictionarySetString(d, Str(i), s)\n"
        "  JsonSetString(j, Str(i), s)\n"
        "Next\n"
        "Print \"not reached\"\n");
    tbBundleRef bundle;
    const auto mark = LogMark();
    const tbHookOutcome out = RunScript(script, &bundle);
    EXPECT_TRUE(out.ScriptError);
    EXPECT_FALSE(out.Result.contains(QStringLiteral("not reached")));
    EXPECT_TRUE(LogHas(QStringLiteral("Script runtime error The script used more memory than it may"), mark))
        << LogFrom(mark).join(u'\n').toStdString();
    // What the handles hold stays with the bundle; the next run has an
    // allowance of its own.
    ASSERT_NE(bundle->DictionaryLookup(0), nullptr);
    // Handle 0 is the first dictionary the script created. Fewer than 2000 entries show that the
    // limit struck inside the loop and not after it.
    EXPECT_LT(bundle->DictionaryLookup(0)->Count(), 2000);
    // Adds a hook to the live bundle object instead of loading a new one, because the texts stored
    // by the failed run must still be held when the next script starts. If they counted against
    // it, this small script would fail too.
    bundle->Hooks->SetValue(QStringLiteral("test:again"), QStringLiteral("again.script"));
    WriteFile(bundle->BundleItem + QStringLiteral("/again.script"),
              QStringLiteral("Dim d As Integer = DictionaryCreate(kAny)\nDictionarySetString(d, \"k\", \"v\")\n"
                             "Print DictionaryGetString(d, \"k\")"));
    EXPECT_EQ(bundle->RunHook(QStringLiteral("test:again"), false, QString()), QStringLiteral("v\n"));
}

}  // namespace
