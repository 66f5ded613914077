/*
 * Tests how bundle folders on disk become loaded bundles and how hooks then run across them. The
 * first tests feed manifest text to single tbBundle objects and look at the name, settings and
 * hooks that come out. The registry tests write bundles into an install root and a data folder
 * first and construct tbBundleManager afterwards, because its constructor does the scan. A log
 * mark taken just before an action limits the checks to the lines that action wrote. The hook
 * tests run bundles through the manager, first on the calling thread, then in the background,
 * where the test has to process events until the runs are over.
 */
#include "bundles/BundleTestSupport.h"
#include "bundles/plist/plist.h"
#include "bundles/tbBundleManager.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

namespace {

using BundleManifestTest = BundleTest;

// Inserts the entries as they are, without escaping, so a caller has to pass well-formed XML.
// Ending the entries with a newline keeps the closing tag on a line of its own.
QString Plist(const QString &entries)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n") + entries
        + QStringLiteral("</dict>\n</plist>\n");
}

// Writes each manifest to its own folder, constructs a tbBundle from it directly, without a
// manager, and compares what was taken over. A bundle loads only if its name is a text that is not
// empty; wrong types in settings or hooks cost just those entries, not the bundle.
TEST_F(BundleManifestTest, ManifestsBecomeBundles)
{
    const struct {
        const char *label;
        QString text;
        const char *name;
        bool loaded;
        // Entries expected in the bound settings. In the full case baseURL and limit make 2, while
        // the nested dictionary is left out; settings given as plain text yield 0.
        int settings;
        // True only where the hook's value is a text. The case with a dictionary under
        // entry:publish still loads its bundle but has no such hook.
        bool hasPublish;
    } cases[] = {
        {"name only", Plist(QStringLiteral("<key>name</key><string>Sync</string>\n")), "Sync", true, 0, false},
        {"empty name", Plist(QStringLiteral("<key>name</key><string></string>\n")), "", false, 0, false},
        {"no name", Plist(QStringLiteral("<key>uuid</key><string>u</string>\n")), "", false, 0, false},
        {"name is a dictionary", Plist(QStringLiteral("<key>name</key><dict><key>a</key><string>b</string></dict>\n")),
         "", false, 0, false},
        // The property-list reader takes a "<dict>" that shares its line.
        {"dict shares its line",
         QStringLiteral("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n<key>name</key><string>X</string>\n"
                        "</dict>\n</plist>\n"),
         "X", true, 0, false},
        {"settings and hooks",
         Plist(QStringLiteral("<key>name</key><string>Sync</string>\n<key>settings</key><dict>\n"
                              "<key>baseURL</key><string>https://x</string>\n<key>limit</key><integer>30</integer>\n"
                              "<key>nested</key><dict><key>a</key><string>b</string></dict>\n</dict>\n"
                              "<key>hooks</key><dict>\n<key>entry:publish</key><string>p.script</string>\n"
                              "</dict>\n")),
         "Sync", true, 2, true},
        {"hook given as a dictionary",
         Plist(QStringLiteral("<key>name</key><string>Sync</string>\n<key>hooks</key><dict>\n"
                              "<key>entry:publish</key><dict><key>a</key><string>b</string></dict>\n</dict>\n")),
         "Sync", true, 0, false},
        {"settings given as text",
         Plist(QStringLiteral("<key>name</key><string>Sync</string>\n<key>settings</key><string>x</string>\n")), "Sync",
         true, 0, false},
        {"not a property list", QStringLiteral("name = Sync\n"), "", false, 0, false},
    };
    for (const auto &c : cases) {
        // The label doubles as the folder name, so labels must differ from each other and be valid
        // in a path.
        const QString folder = Folder + QStringLiteral("/") + QString::fromUtf8(c.label) + QStringLiteral(".tbbundle");
        WriteFile(folder + QStringLiteral("/info.plist"), c.text);
        tbBundle bundle(folder + QStringLiteral("/info.plist"));
        // For a manifest that fails to load the name is expected to be empty, not a leftover or a
        // placeholder.
        EXPECT_EQ(bundle.Name().toStdString(), c.name) << c.label;
        EXPECT_EQ(bundle.Loaded, c.loaded) << c.label;
        EXPECT_EQ(bundle.BoundSettings()->Count(), c.settings) << c.label;
        // Asked for in a different case than the manifest's entry:publish, so this also holds hook
        // lookup to ignoring case.
        EXPECT_EQ(bundle.HasHook(QStringLiteral("ENTRY:Publish")), c.hasPublish) << c.label;
        // This and the next two checks are the state before a run, and they hold for bundles that
        // failed to load as well: one device, exit code 1 and no params.
        EXPECT_EQ(bundle.Devices.size(), 1u) << c.label;
        EXPECT_EQ(bundle.ExitCode.load(), 1) << c.label;
        EXPECT_EQ(bundle.Params->Count(), 0) << c.label;
    }
    // Opens the manifest that the loop left on disk under this label. The integer 30 comes back as
    // text, and LIMIT finds the key written as limit.
    tbBundle typed(Folder + QStringLiteral("/settings and hooks.tbbundle/info.plist"));
    EXPECT_EQ(typed.Setting(QStringLiteral("LIMIT")), QStringLiteral("30"));
}

// Settings() has to build a new dictionary from the manifest at each call. If two callers shared
// one, the user name of the first destination would show up in the second, and a setting it
// removed would stay gone.
TEST_F(BundleManifestTest, BindingStartsFromTheManifestDefaults)
{
    // No hooks and two settings. The null default of userName matters: the key must be present
    // even though it has no value.
    auto bundle = MakeBundle(QStringLiteral("Sync"), {}, {{QStringLiteral("project"), QStringLiteral("default")},
                                                           {QStringLiteral("userName"), QString()}});
    // A first destination removes one setting and adds its own.
    DictionaryRef first = bundle->Settings();
    first->Remove(QStringLiteral("project"));
    first->SetValue(QStringLiteral("userName"), QStringLiteral("alice-secret"));
    first->SetValue(QStringLiteral("publishTargetName"), QStringLiteral("A"));
    // The next binding sees only the manifest's values.
    DictionaryRef second = bundle->Settings();
    // Back to project and userName, which makes 2: the removed key has returned and the added one
    // is gone.
    EXPECT_EQ(second->Count(), 2);
    EXPECT_EQ(second->Value(QStringLiteral("project")).StringValue(), QStringLiteral("default"));
    // QString compares null and empty as equal, so this accepts either form of the missing default
    // but not the first destination's name.
    EXPECT_EQ(second->Value(QStringLiteral("userName")).StringValue(), QString());
    EXPECT_FALSE(second->HasKey(QStringLiteral("publishTargetName")));
}

// Gives each test the three places the manager searches, in search order: the share folder of the
// install root, SharedSupport beside the executable, and the data folder. The Bundles folders
// themselves are not made here, so a test that writes no bundle finds none of them.
class BundleRegistryTest : public BundleTest {
protected:
    // <root>/bin/tbDuzuzaririr, with <root>/share/tbDuzuzaririr and the data folder.
    void SetUp() override
    {
        BundleTest::SetUp();
        Root = TestEnvironment::NewFolder(QStringLiteral("install root"));
        QDir().mkpath(Root + QStringLiteral("/bin"));
        // The executable is not created here; the tests hand over only its path, from which the
        // manager works out the first two places.
        AppFile = Root + QStringLiteral("/bin/tbDuzuzaririr");
        Shared = Root + QStringLiteral("/share/tbDuzuzaririr/Bundles");
        Beside = Root + QStringLiteral("/bin/SharedSupport/Bundles");
        Data = TestEnvironment::NewFolder(QStringLiteral("data"));
    }

    // Shared and Beside already end in /Bundles, but Data is the data folder itself, as the
    // manager expects it. Tests that write bundles there have to append /Bundles.
    QString Root, AppFile, Shared, Beside, Data;
};

// Without any Bundles folder the manager still logs one numbered check for each place and ends up
// with an empty list, and running a hook returns an empty text.
TEST_F(BundleRegistryTest, NoBundleFoldersAnywhere)
{
    const auto mark = LogMark();
    tbBundleManager manager(AppFile, Data);
    const QStringList log = LogFrom(mark);
    // Has to be an ASSERT, because the checks below read three lines by index.
    ASSERT_EQ(log.size(), 3);
    // The logged path is the parent of the Bundles folder, in the escaped form that ShellPath
    // returns.
    EXPECT_EQ(log.at(0), QStringLiteral("1/3 Check for Bundles folder at ")
                             + tbBundleManager::ShellPath(Root + QStringLiteral("/share/tbDuzuzaririr")));
    EXPECT_TRUE(log.at(0).contains(QStringLiteral("install\\ root"))) << log.at(0).toStdString();
    EXPECT_TRUE(log.at(1).startsWith(QStringLiteral("2/3 Check for Bundles folder at ")));
    EXPECT_TRUE(log.at(2).startsWith(QStringLiteral("3/3 Check for Bundles folder at ")));
    EXPECT_TRUE(manager.Bundles.empty());
    EXPECT_EQ(manager.RunHook(QStringLiteral("app:startup"), false), QString());

    // An empty data path does not drop the third step; its line says instead that there was
    // nothing to check.
    tbBundleManager noData(AppFile, QString());
    EXPECT_TRUE(LogHas(QStringLiteral("3/3 No appDataItem to check")));
}

// Names are compared without regard to case, and the later place wins. Alpha is loaded from the
// share folder, then unloaded when ALPHA turns up in the data folder. The newcomer goes to the end
// of the list, not into the old slot, which gives Beta, Gamma, ALPHA.
TEST_F(BundleRegistryTest, LaterPlacesReplaceEarlierBundlesOfTheSameName)
{
    WriteBundle(Shared, QStringLiteral("Alpha.tbbundle"), QStringLiteral("Alpha"), {});
    // The suffix counts in any mix of case, as here and in Gamma.TbBundle, while Other.bundle
    // below is not picked up.
    WriteBundle(Shared, QStringLiteral("Beta.TBBUNDLE"), QStringLiteral("Beta"), {});
    WriteBundle(Beside, QStringLiteral("Gamma.TbBundle"), QStringLiteral("Gamma"), {});
    WriteBundle(Beside, QStringLiteral("Other.bundle"), QStringLiteral("Other"), {});
    // A folder without a manifest and, next, a plain file with the right suffix. Both are passed
    // over without a log line, unlike Nameless.tbbundle, which has a manifest and is reported.
    QDir().mkpath(Beside + QStringLiteral("/Empty.tbbundle"));
    WriteFile(Beside + QStringLiteral("/plain.tbbundle"), QStringLiteral("not a folder"));
    WriteBundle(Data + QStringLiteral("/Bundles"), QStringLiteral("Replacement.tbbundle"), QStringLiteral("ALPHA"), {});
    WriteBundle(Data + QStringLiteral("/Bundles"), QStringLiteral("Nameless.tbbundle"), QString(), {});

    const auto mark = LogMark();
    tbBundleManager manager(AppFile, Data);
    QStringList names;
    for (const auto &bundle : manager.Bundles)
        names.append(bundle->Name());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("ALPHA")}));
    // BundleItem is the bundle's folder, not its info.plist, and shows that the replacement is the
    // one found under the name.
    EXPECT_EQ(manager.Bundle(QStringLiteral("alpha"))->BundleItem, Data + QStringLiteral("/Bundles/Replacement.tbbundle"));
    // A lookup by an empty name must not turn up the bundle that failed for want of a name.
    EXPECT_EQ(manager.BundleNamed(QString()), nullptr);
    EXPECT_EQ(manager.BundleNamed(QStringLiteral("Other")), nullptr);

    const QStringList log = LogFrom(mark);
    const QString alphaPath = tbBundleManager::ShellPath(Shared + QStringLiteral("/Alpha.tbbundle"));
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded bundle: Alpha from ") + alphaPath));
    // The unload line names the folder of the bundle that was replaced, not of the one that took
    // its place.
    EXPECT_TRUE(log.contains(QStringLiteral("Unload bundle: Alpha from ") + alphaPath));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to load bundle: ")
        + tbBundleManager::ShellPath(Data + QStringLiteral("/Bundles/Nameless.tbbundle"))
        + QStringLiteral(" (info.plist has no \"name\")")));
    EXPECT_FALSE(LogHas(QStringLiteral("Empty.tbbundle"), mark));
    EXPECT_FALSE(LogHas(QStringLiteral("plain.tbbundle"), mark));
}

// The line names the bundle folder, as it always has, and then what is wrong
// with its manifest: the one place a bundle's writer learns it.
TEST_F(BundleRegistryTest, ABundleThatCannotLoadSaysWhyInItsLogLine)
{
    // Everything goes into the data folder, so a single scan meets all the faulty bundles and one
    // of them cannot keep the others from being reported.
    const QString bundles = Data + QStringLiteral("/Bundles");
    const auto manifest = [](const QString &entries) {
        return QStringLiteral("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n") + entries
            + QStringLiteral("</dict>\n</plist>\n");
    };
    // Manifests are bytes, not text, so that they can hold a damaged binary list: the 8 characters
    // of bplist00 and 3 more bytes make the explicit length 11. The last case is one byte longer
    // than MaxFileSize, the smallest size that must be refused.
    const struct {
        const char *folder;
        QByteArray manifest; // none: info.plist is a folder
        const char *why; // the reason with its ")", or the start of one the reader words
    } cases[] = {
        { "No name", manifest(QStringLiteral("<key>uuid</key><string>u</string>\n")).toUtf8(),
            "info.plist has no \"name\")" },
        { "Empty name", manifest(QStringLiteral("<key>name</key><string></string>\n")).toUtf8(),
            "the \"name\" in info.plist is empty)" },
        { "Name as a dictionary",
            manifest(QStringLiteral("<key>name</key><dict><key>a</key><string>b</string></dict>\n")).toUtf8(),
            "the \"name\" in info.plist is a <dict>, not a text)" },
        { "Name as an array",
            manifest(QStringLiteral("<key>name</key><array><string>b</string></array>\n")).toUtf8(),
            "the \"name\" in info.plist is a <array>, not a text)" },
        { "Not XML", QByteArray("name = Sync\n"), "info.plist is not a property list: " },
        { "Cut off",
            QByteArray("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>name</key><string>X"),
            "info.plist is not a property list: " },
        { "Broken binary", QByteArray("bplist00\x01\x02\x03", 11),
            "info.plist is not a readable binary property list: " },
        { "Manifest is a folder", QByteArray(), "info.plist is not a file)" },
        { "Too large", QByteArray(int(plist::MaxFileSize) + 1, ' '),
            "info.plist is larger than a property list may be (8 MiB))" },
    };
    for (const auto &c : cases) {
        const QString folder
            = bundles + QLatin1Char('/') + QString::fromLatin1(c.folder) + QStringLiteral(".tbbundle");
        // Only the default-constructed QByteArray is null. That case gets a folder where
        // info.plist is expected, so the path exists but is no file.
        if (c.manifest.isNull()) {
            QDir().mkpath(folder + QStringLiteral("/info.plist"));
            continue;
        }
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/info.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes go out unchanged. The file is closed when it leaves scope at the end of this
        // turn, so the manager later finds the whole content on disk.
        file.write(c.manifest);
    }
    // Stays empty when the test runs as root, and the last check is then left out.
    QString locked;
    if (geteuid() != 0) {
        // Root reads the file all the same.
        locked = bundles + QStringLiteral("/Unreadable.tbbundle");
        WriteFile(locked + QStringLiteral("/info.plist"),
            manifest(QStringLiteral("<key>name</key><string>U</string>\n")));
        // With only write permission left the manifest can still be found, but opening it for
        // reading fails.
        QFile::setPermissions(locked + QStringLiteral("/info.plist"), QFileDevice::WriteOwner);
    }

    const auto mark = LogMark();
    tbBundleManager manager(AppFile, Data);
    EXPECT_TRUE(manager.Bundles.empty());
    const QStringList log = LogFrom(mark);
    // Returns what follows the opening parenthesis in the log line about this folder. An empty
    // text comes back if there is no such line or more than one, so a bundle reported twice fails
    // its check too.
    const auto lineFor = [&log](const QString &folder) {
        const QString start = QStringLiteral("Unable to load bundle: ") + tbBundleManager::ShellPath(folder)
            + QStringLiteral(" (");
        const QStringList lines = log.filter(start);
        return lines.size() == 1 && lines.front().startsWith(start) ? lines.front().mid(start.size())
                                                                    : QString();
    };
    for (const auto &c : cases) {
        const QString why = lineFor(
            bundles + QLatin1Char('/') + QString::fromLatin1(c.folder) + QStringLiteral(".tbbundle"));
        const QString expected = QString::fromUtf8(c.why);
        // An expected text that ends in a parenthesis is complete and is compared as a whole. The
        // others are only the start of a reason.
        if (expected.endsWith(QLatin1Char(')'))) {
            EXPECT_EQ(why, expected) << c.folder;
            continue;
        }
        // The reader's own words follow.
        EXPECT_TRUE(why.startsWith(expected)) << c.folder << ": " << why.toStdString();
        EXPECT_TRUE(why.endsWith(QLatin1Char(')'))) << c.folder << ": " << why.toStdString();
        // One character beyond the expected start would be just the closing parenthesis, so the
        // line has to be longer than that to prove that the reader gave a reason.
        EXPECT_GT(why.size(), expected.size() + 1) << c.folder << ": " << why.toStdString();
    }
    if (!locked.isEmpty()) {
        EXPECT_EQ(lineFor(locked), QStringLiteral("info.plist cannot be read: Permission denied)"));
    }
}

// RunHook goes through the bundles on the calling thread in the order A, B, C. B fails before its
// script starts, which is logged and must not keep C from running.
TEST_F(BundleRegistryTest, StartupRunsEveryBundleInTurnAndSurvivesAFailingOne)
{
    const QString data = Data + QStringLiteral("/Bundles");
    WriteBundle(data, QStringLiteral("A.tbbundle"), QStringLiteral("A"),
                {{QStringLiteral("app:startup"), QStringLiteral("Print \"a\" + Param(\"x\")\n")}});
    // No name after #declare: this one cannot be prepared.
    WriteBundle(data, QStringLiteral("B.tbbundle"), QStringLiteral("B"),
                {{QStringLiteral("app:startup"), QStringLiteral("#declare\nPrint \"b\"\n")}});
    WriteBundle(data, QStringLiteral("C.tbbundle"), QStringLiteral("C"),
                {{QStringLiteral("app:startup"), QStringLiteral("Print \"c\"\n")}});
    WriteBundle(data, QStringLiteral("D.tbbundle"), QStringLiteral("D"), {});
    tbBundleManager manager(AppFile, Data);
    // A, B and C; D has no hooks and is not counted. B is included, since its script is found to
    // be faulty only when it is prepared.
    ASSERT_EQ(manager.BundlesForHook(QStringLiteral("APP:STARTUP")).size(), 3u);

    const auto mark = LogMark();
    // The result is the output of the last bundle alone, not all outputs joined: the text that A
    // printed is not part of it.
    EXPECT_EQ(manager.RunHook(QStringLiteral("app:startup"), false), QStringLiteral("c\n"));
    EXPECT_TRUE(LogHas(QStringLiteral("[Script] A[app:startup] BEGIN"), mark));
    EXPECT_TRUE(LogHas(QStringLiteral("Could not prepare the script of bundle 'B' for hook app:startup"), mark));
    EXPECT_TRUE(LogHas(QStringLiteral("[Script] C[app:startup] END"), mark));
    // A failed preparation must not leave the bundle marked as running.
    EXPECT_FALSE(manager.Bundle(QStringLiteral("B"))->Running());
}

// The output of A is handed to B as the params of its run. B asks for a param called x, which the
// text "from A" does not define, so Trim gives an empty text and B prints "B got |".
TEST_F(BundleRegistryTest, ChainedHooksHandEachResultToTheNextBundle)
{
    const QString data = Data + QStringLiteral("/Bundles");
    WriteBundle(data, QStringLiteral("A.tbbundle"), QStringLiteral("A"),
                {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"from A\"\n")}});
    WriteBundle(data, QStringLiteral("B.tbbundle"), QStringLiteral("B"),
                {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"B got \" + Trim(Param(\"x\")) + \"|\"\n")}});
    tbBundleManager manager(AppFile, Data);
    // Params are named values; the chained text arrives as the run's params.
    auto b = manager.Bundle(QStringLiteral("B"));
    EXPECT_EQ(manager.RunHook(QStringLiteral("entry:listJobs"), false), QStringLiteral("B got |\n"));
    // On B, LastResult is the text it was handed, which is A's output, and not what B printed
    // itself.
    EXPECT_EQ(b->LastResult, QStringLiteral("from A\n"));
}

// Lets queued events run until the background runs are over (or a minute).
// Bounded by time, not by turns: with no event queued a turn returns at once,
// and a count of turns ran out before a hook's thread had finished.
void RunBackground(tbBundleManager &manager)
{
    // The wait can also end at its limit of 60000 ms, so a caller has to ask
    // BackgroundHooksRunning again before it relies on the runs being over.
    TestEnvironment::ProcessEventsUntil([&manager] { return !manager.BackgroundHooksRunning(); }, 60000);
}

// The background run has to keep the order of the foreground run: A ends before B is tried, B's
// failure is logged, and C begins only after that.
TEST_F(BundleRegistryTest, StartupHooksRunInTheBackgroundOneBundleAfterTheOther)
{
    const QString data = Data + QStringLiteral("/Bundles");
    WriteBundle(data, QStringLiteral("A.tbbundle"), QStringLiteral("A"),
                {{QStringLiteral("app:startup"), QStringLiteral("Print \"a\"\n")}});
    WriteBundle(data, QStringLiteral("B.tbbundle"), QStringLiteral("B"),
                {{QStringLiteral("app:startup"), QStringLiteral("#declare\nPrint \"b\"\n")}});
    WriteBundle(data, QStringLiteral("C.tbbundle"), QStringLiteral("C"),
                {{QStringLiteral("app:startup"), QStringLiteral("Print \"c got \" + Trim(Param(\"x\"))\n")}});
    tbBundleManager manager(AppFile, Data);
    const auto mark = LogMark();
    manager.RunHookInBackground(QStringLiteral("app:startup"));
    // True as soon as the call returns, before any event has been processed.
    EXPECT_TRUE(manager.BackgroundHooksRunning());
    RunBackground(manager);
    ASSERT_FALSE(manager.BackgroundHooksRunning());

    const QStringList log = LogFrom(mark);
    // Index of the first line with this text, or -1. A missing line cannot slip through the
    // comparisons below: aBegin must be at least 0 and each later index must exceed the one before
    // it.
    const auto at = [&log](const QString &text) {
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log.at(i).contains(text))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype aBegin = at(QStringLiteral("[Script] A[app:startup] BEGIN"));
    const qsizetype aEnd = at(QStringLiteral("[Script] A[app:startup] END"));
    const qsizetype b = at(QStringLiteral("Could not prepare the script of bundle 'B' for hook app:startup"));
    const qsizetype cBegin = at(QStringLiteral("[Script] C[app:startup] BEGIN"));
    ASSERT_GE(aBegin, 0);
    EXPECT_LT(aBegin, aEnd);
    EXPECT_LT(aEnd, b);
    EXPECT_LT(b, cBegin);
    EXPECT_LT(cBegin, at(QStringLiteral("[Script] C[app:startup] END")));
    // B produced nothing to pass on, so what C receives is still the output of A.
    EXPECT_EQ(manager.Bundle(QStringLiteral("C"))->LastResult, QStringLiteral("a\n"));
}

// A's loop can end only by being cancelled, and C stands behind it in the chain. The cancel has to
// stop A and also drop the step that would have started C.
TEST_F(BundleRegistryTest, CancellingTheBackgroundHooksStopsTheRunUnderWayAndStartsNoOther)
{
    const QString data = Data + QStringLiteral("/Bundles");
    // A hook that never ends by itself, as a loop of requests to a silent peer.
    WriteBundle(data, QStringLiteral("A.tbbundle"), QStringLiteral("A"),
                {{QStringLiteral("app:startup"), QStringLiteral("Dim n As Integer\nWhile True\n  n = n + 1\nWend\n")}});
    WriteBundle(data, QStringLiteral("C.tbbundle"), QStringLiteral("C"),
                {{QStringLiteral("app:startup"), QStringLiteral("Print \"c\"\n")}});
    tbBundleManager manager(AppFile, Data);
    const auto mark = LogMark();
    manager.RunHookInBackground(QStringLiteral("app:startup"));
    // The caller goes on while the hook runs.
    for (int i = 0; i < 2000 && !LogHas(QStringLiteral("[Script] A[app:startup] BEGIN"), mark); ++i)
        QThread::msleep(5);
    // The loop above waits up to 2000 times 5 ms, about 10 seconds; this tells a hook that began
    // from a wait that ran out.
    ASSERT_TRUE(LogHas(QStringLiteral("[Script] A[app:startup] BEGIN"), mark));
    // Handling events while the script is looping must not make the run count as finished.
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.BackgroundHooksRunning());
    EXPECT_TRUE(manager.Bundle(QStringLiteral("A"))->Running());

    manager.CancelBackgroundHooks();
    // No event is processed between the cancel and these two checks, so the run has to be over by
    // the time CancelBackgroundHooks returns.
    EXPECT_FALSE(manager.BackgroundHooksRunning());
    EXPECT_FALSE(manager.Bundle(QStringLiteral("A"))->Running());
    RunBackground(manager);
    // RunBackground has its condition met from the start, so this turn makes sure that events
    // still queued by the cancelled run are handled before the log is searched for C.
    QCoreApplication::processEvents();
    EXPECT_FALSE(LogHas(QStringLiteral("[Script] C[app:startup] BEGIN"), mark));
}

}  // namespace
