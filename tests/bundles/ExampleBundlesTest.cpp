// The example bundles the bundle author's guide ships (docs/examples), loaded
// from their folders as they stand and run against a service on 127.0.0.1,
// so the guide's examples keep working as the script API changes.

#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The path is worked out from the tests' source folder, because docs sits beside that folder. The
// tests read the examples where they ship, so editing an example changes what is tested here.
QString ExampleFolder(const QString &bundle)
{
    return TestEnvironment::SourceFolder() + QStringLiteral("/../docs/examples/") + bundle;
}

// Setting values as users type them, and how each must stand in a query:
// one value, whatever characters it holds.
const struct {
    // UTF-8 text, turned into a QString with fromUtf8 before it goes into a setting.
    const char *typed;
    // The percent-encoded UTF-8 expected on the wire. In "R&D" the ampersand becomes %26, since a
    // bare one would end the value and start another parameter. The ü of Zürich is the two bytes
    // C3 BC, so it becomes %C3%BC. The characters -._~ need no encoding and must come through
    // unchanged.
    const char *sent;
} kQueryValues[] = {
    { "acme", "acme" },
    { "R&D", "R%26D" },
    { "a+b=c", "a%2Bb%3Dc" },
    { "who?#top", "who%3F%23top" },
    { "Acme Corp 100%", "Acme%20Corp%20100%25" },
    { "sales/north", "sales%2Fnorth" },
    { "Z\u00fcrich", "Z%C3%BCrich" },
    { "\u6771\u4eac", "%E6%9D%B1%E4%BA%AC" },
    { "\U0001F600", "%F0%9F%98%80" },
    { "-._~", "-._~" },
    { "", "" },
};

// Adds a local HTTP server and the engine's data folder to the bundle fixture, so an installed
// example runs its real scripts against replies that a test chooses. A test routes a reply,
// installs a bundle, lets a manager find it under Data, runs a hook, then checks the outcome, the
// log, the dialogs and the request the server received. The order in SetUp matters: the base
// fixture creates the engine, and the data folder is read from that engine. googletest builds a
// new fixture for each test, so recorded requests and dialogs start out empty.
class ExampleBundlesTest : public BundleTest {
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        // A fatal failure here makes googletest skip the test body but still call TearDown, so
        // TearDown has to cope with a server that never started.
        ASSERT_TRUE(Server.Start()) << Server.Error().toStdString();
        // This default is static and outlives the fixture, which is why TearDown sets it back to a
        // null string; otherwise later tests in the process would inherit this server's file.
        HTTPClient::SetDefaultCAFile(Server.CAFile());
        Data = App().Engine->DataFolder();
    }

    void TearDown() override
    {
        HTTPClient::SetDefaultCAFile(QString());
        BundleTest::TearDown();
    }

    // Copies an example bundle into the data folder's "Bundles", every file as
    // it stands but for the texts of its manifest that `edits` swaps (an
    // address, a setting's value).
    void Install(const QString &bundle, const QList<QPair<QString, QString>> &edits = {})
    {
        // The ASSERT macros below return from Install alone. The calling test carries on with the
        // failure already recorded.
        const QString source = ExampleFolder(bundle);
        ASSERT_TRUE(QFileInfo(source + QStringLiteral("/info.plist")).isFile()) << source.toStdString();
        const QString target = Data + QStringLiteral("/Bundles/") + bundle;
        // Descends into subfolders, so scripts kept below the bundle's top level are copied to the
        // same relative place.
        QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
        int copied = 0;
        while (files.hasNext()) {
            const QString file = files.next();
            const QString relative = QDir(source).relativeFilePath(file);
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
            // Each file is decoded as UTF-8 here and encoded again by WriteFile, so the round trip
            // suits text files; bytes that are not valid UTF-8 would not survive it.
            QString text = QString::fromUtf8(in.readAll());
            for (const auto &edit : edits) {
                // Edits are meant for the manifest, so for another file the loop ends at the first
                // edit and the text is copied unchanged.
                if (relative != QLatin1String("info.plist"))
                    break;
                // Stops the test when an example's wording has moved on. Without this check the
                // replace would do nothing, and the script would run with the address or value it
                // ships with. Edits apply in list order, each to the result of the one before, and
                // each replaces all occurrences.
                ASSERT_TRUE(text.contains(edit.first)) << edit.first.toStdString();
                text.replace(edit.first, edit.second);
            }
            WriteFile(target + QLatin1Char('/') + relative, text);
            ++copied;
        }
        // A working bundle needs its manifest and at least one script.
        ASSERT_GE(copied, 2);
    }

    HTTPClientTestServer Server;
    QString Data;
};

// Publishes through a target named Office that is bound to the JSON Publisher bundle. SetUp
// installs the bundle, hands a manager to the engine, stores activities and targets, and then asks
// the engine for the target's bundle, so each step has what it needs from the one before. Tests
// that need other settings store new targets and fetch the bundle again.
class JsonPublisherExampleTest : public ExampleBundlesTest {
protected:
    void SetUp() override
    {
        ExampleBundlesTest::SetUp();
        Install(QStringLiteral("JsonPublisher.tbbundle"));
        auto manager = std::make_unique<tbBundleManager>(TestEnvironment::NewFolder(QStringLiteral("bin")) +
                                                             QStringLiteral("/tbDuzuzaririr"),
                                                         Data);
        // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The engine owns the manager from then on.
        Manager = manager.get();
        App().Engine->BundleManager = std::move(manager);
        // The lookup uses the bundle's name, which differs from its folder name,
        // JsonPublisher.tbbundle.
        ASSERT_TRUE(Manager->Bundle(QStringLiteral("JSON Publisher")));

        // The job pop-up stores the whole line the list printed.
        App().Engine->SetActivities(QStringLiteral(
            "[{\"id\":7,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:JSON Publisher\":\"J-17 Design work\"}},"
            "{\"id\":8,\"name\":\"Admin\",\"publish\":false,\"mappings\":{\"Office:JSON Publisher\":\"J-18 Admin\"}},"
            "{\"id\":9,\"name\":\"Reading\",\"publish\":true,\"mappings\":{}}]"));
        // Name and tag together form the key "Office:JSON Publisher" used in the activities'
        // mappings above. Changing one side alone would leave the activities without a job for
        // this target.
        QJsonArray targets;
        targets.append(QJsonObject{{"name", "Office"},
                                   {"tag", "JSON Publisher"},
                                   {"settings", QJsonObject{{"baseURL", Server.BaseURL() + QStringLiteral("/api")},
                                                            {"apiToken", "tok-office"},
                                                            {"account", "acme"}}}});
        App().Engine->SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
        // The cast yields null if the engine returns no bundle or one of another type, and the
        // assertion below catches both.
        Bundle = std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(QStringLiteral("Office")));
        ASSERT_TRUE(Bundle);
    }

    // A week as the entry browser hands it to the publish hook: durations in
    // hours, one entry per activity.
    tbHookRun Week()
    {
        // Each row follows the order of the ten column names. The name "id" occurs twice, first
        // for the entry and later for its activity, so entry 11 carries both 11 and 7. Of the four
        // rows, 12 belongs to an unpublished activity and 13 to one without a job, which leaves 11
        // and 14 to be sent.
        tbHookRun bind;
        bind.Records = std::make_shared<tbBundleRecords>(
            QStringList{"id", "dateTime", "duration", "activityId", "entry", "tag", "meta", "id", "name", "publish"},
            QList<QStringList>{{"11", "2026-12-14 09:00:00", "1.5", "7", "Logo draft", "", "", "7", "Design", "1"},
                               {"12", "2026-12-15 14:30:00", "0.25", "8", "Invoices", "", "", "8", "Admin", "0"},
                               {"13", "2026-12-16 10:00:00", "2", "9", "Papers", "", "", "9", "Reading", "1"},
                               {"14", "2026-12-17 08:15:00", "0.3333", "7", "Icons", "", "", "7", "Design", "1"}});
        bind.Params = std::make_shared<Dictionary>();
        bind.Params->SetValue(QStringLiteral("startDate"), QStringLiteral("2026-12-14"));
        bind.Params->SetValue(QStringLiteral("endDate"), QStringLiteral("2026-12-20"));
        // The run gets its own copy, so what happens to these settings during the run does not
        // reach the bundle's.
        bind.Settings = Bundle->BoundSettings()->Clone();
        bind.ResetMsgBoxShown = true;
        return bind;
    }

    // Waits without processing events. That works because the recording UI answers a dialog
    // directly on the thread that asks, under its own lock. The outcome is read after the wait,
    // when the thread has finished. EXPECT is used because googletest's ASSERT macros cannot
    // return from a function that has a result.
    tbHookOutcome Publish()
    {
        tbBundleThread thread(Bundle, QStringLiteral("entry:publish"), false, QString(), Week());
        thread.start();
        thread.wait();
        EXPECT_TRUE(thread.Complete());
        return thread.Outcome();
    }

    // Not owned; valid for as long as the engine keeps the manager.
    tbBundleManager *Manager = nullptr;
    tbBundleRef Bundle;
};

TEST_F(JsonPublisherExampleTest, ListsTheAccountsJobsOneLineEach)
{
    Server.Route(QStringLiteral("/api/jobs"), 200,
                 QStringLiteral("{\"jobs\":[{\"code\":\"J-17\",\"name\":\"Design work\"},"
                                "{\"code\":\"J-18\",\"name\":\"Admin\"}]}"));
    auto fetch = std::make_shared<tbBundleThread>(Bundle, QStringLiteral("entry:listJobs"), true, QString());
    fetch->start();
    fetch->wait();
    ASSERT_TRUE(fetch->Complete());
    const tbHookOutcome out = fetch->Outcome();
    EXPECT_FALSE(out.ScriptError);
    EXPECT_EQ(out.ExitCode, 0);
    // Each job becomes its code, a space, its name and a newline. The same line without the
    // newline is what an activity's mapping stores, as in "J-17 Design work".
    EXPECT_EQ(out.Result, QStringLiteral("J-17 Design work\nJ-18 Admin\n"));

    const QJsonObject request = Server.Requests().last();
    EXPECT_EQ(request.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(request.value("path").toString(), QStringLiteral("/api/jobs?account=acme"));
    // The token travels in a header, while the account is part of the query checked above.
    EXPECT_EQ(request.value("headers").toObject().value("authorization").toString(), QStringLiteral("Bearer tok-office"));

    // A reply that is no JSON is a failed list, not an empty one.
    Server.Route(QStringLiteral("/api/jobs"), 200, QStringLiteral("<html>maintenance</html>"));
    const tbHookOutcome broken = Bundle->Run(QStringLiteral("entry:listJobs"), false, QString());
    EXPECT_FALSE(broken.ScriptError);
    // Exit code 1 without a script error means the script noticed the bad reply and ended by
    // itself, rather than breaking on it.
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_EQ(broken.Result, QString());
}

TEST_F(JsonPublisherExampleTest, TheAccountIsOneValueOfTheJobListsQuery)
{
    // One route serves all the cases: it is matched without the query, while the recorded path
    // keeps it.
    Server.Route(
        QStringLiteral("/api/jobs"), 200, QStringLiteral("{\"jobs\":[{\"code\":\"J-1\",\"name\":\"One\"}]}"));
    for (const auto &c : kQueryValues) {
        SCOPED_TRACE(c.typed);
        QJsonArray targets;
        targets.append(QJsonObject { { "name", "Office" }, { "tag", "JSON Publisher" },
            { "settings",
                QJsonObject { { "baseURL", Server.BaseURL() + QStringLiteral("/api") }, { "apiToken", "tok" },
                    { "account", QString::fromUtf8(c.typed) } } } });
        App().Engine->SetPublishTargets(
            QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
        // Fetched again after each change of targets, so the run uses the settings just stored.
        Bundle
            = std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(QStringLiteral("Office")));
        ASSERT_TRUE(Bundle);
        const tbHookOutcome out = Bundle->Run(QStringLiteral("entry:listJobs"), false, QString());
        EXPECT_EQ(out.ExitCode, 0);
        EXPECT_EQ(out.Result, QStringLiteral("J-1 One\n"));
        // last() must not be called on an empty list, so a run that sent nothing has to stop here.
        ASSERT_FALSE(Server.Requests().isEmpty());
        // The query is compared as it was sent, still encoded: "a+b=c" must arrive as
        // account=a%2Bb%3Dc, and an empty account as a bare "account=".
        EXPECT_EQ(Server.Requests().last().value("path").toString().toStdString(),
            std::string("/api/jobs?account=") + c.sent);
    }
}

TEST_F(JsonPublisherExampleTest, AnUnusableAddressIsNotCalledMissing)
{
    // An empty address, one with another scheme, and one that is correct except for a leading
    // space. All three must be refused with the same status line.
    const struct {
        const char *typed;
    } cases[] = { { "" }, { "ftp://timesheets.example.com/api" }, { " https://timesheets.example.com/api" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QJsonArray targets;
        targets.append(QJsonObject { { "name", "Office" }, { "tag", "JSON Publisher" },
            { "settings", QJsonObject { { "baseURL", QString::fromUtf8(c.typed) } } } });
        App().Engine->SetPublishTargets(
            QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
        Bundle
            = std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(QStringLiteral("Office")));
        ASSERT_TRUE(Bundle);
        // On this thread: the box of the address waits for it.
        const tbHookOutcome out = Bundle->Run(QStringLiteral("entry:publish"), false, QString(), Week());
        EXPECT_EQ(out.ExitCode, 1);
        // The progress window's line agrees with the box that named the address.
        EXPECT_TRUE(Bundle->StatusLines().contains(
            QStringLiteral("[Script] The setting baseURL holds no http or https address")))
            << Bundle->StatusLines().join(QLatin1Char('|')).toStdString();
        // No request may go out in any of the cases. The server's list is never cleared between
        // them, so a stray request would also fail the cases that follow.
        EXPECT_TRUE(Server.Requests().isEmpty());
    }
}

TEST_F(JsonPublisherExampleTest, PostsThePublishedEntriesAsOneWeek)
{
    // The script compares the reply's "accepted" with the two entries it posted. Equal counts
    // succeed, a smaller count fails with a box, and a reply that is not JSON fails without one. A
    // null msgBox means no dialog is expected, but printed must never be null because it is
    // compared as a string.
    const struct {
        const char *reply;
        qint64 exitCode;
        const char *printed;
        const char *msgBox;
    } cases[] = {
        {"{\"accepted\":2}", 0, "Published 2 entries\n", nullptr},
        {"{\"accepted\":1}", 1, "", "MsgBox:The service took 1 of 2 entries."},
        {"not json", 1, "", nullptr},
    };
    for (const auto &c : cases) {
        Server.Route(QStringLiteral("/api/weeks"), 200, QString::fromUtf8(c.reply));
        // Dialogs pile up over the cases, so each case looks just at those added after this count.
        const auto before = UI->Dialogs().size();
        const tbHookOutcome out = Publish();
        // Ran says that the hook was carried out, whatever its exit code; the cases that exit with
        // 1 expect it too.
        EXPECT_EQ(out.Status, tbHookStatus::Ran) << c.reply;
        EXPECT_FALSE(out.ScriptError) << c.reply;
        EXPECT_EQ(out.ExitCode, c.exitCode) << c.reply;
        EXPECT_EQ(out.Result.toStdString(), c.printed) << c.reply;
        const QStringList dialogs = UI->Dialogs().mid(before);
        if (c.msgBox) {
            EXPECT_EQ(dialogs, QStringList{QString::fromUtf8(c.msgBox)}) << c.reply;
            EXPECT_TRUE(out.MsgBoxShown) << c.reply;
        } else {
            EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char('|')).toStdString();
        }

        const QJsonObject request = Server.Requests().last();
        EXPECT_EQ(request.value("method").toString(), QStringLiteral("POST"));
        EXPECT_EQ(request.value("path").toString(), QStringLiteral("/api/weeks"));
        EXPECT_EQ(request.value("headers").toObject().value("content-type").toString(),
                  QStringLiteral("application/json"));
        QJsonParseError error;
        const QJsonObject body =
            QJsonDocument::fromJson(request.value("body").toString().toUtf8(), &error).object();
        // A body that fails to parse would give an empty object, and the checks below would then
        // fail without showing the cause.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << request.value("body").toString().toStdString();
        EXPECT_EQ(body.value("account").toString(), QStringLiteral("acme"));
        EXPECT_EQ(body.value("startDate").toString(), QStringLiteral("2026-12-14"));
        EXPECT_EQ(body.value("endDate").toString(), QStringLiteral("2026-12-20"));
        // Admin is not published and Reading has no job for this destination.
        const QJsonArray entries = body.value("entries").toArray();
        // Fatal, because the checks below index both entries.
        ASSERT_EQ(entries.size(), 2);
        const QJsonObject first = entries.at(0).toObject();
        // The entry's own id, not the 7 of its activity, although the records have two columns of
        // that name.
        EXPECT_EQ(first.value("id").toInt(), 11);
        EXPECT_EQ(first.value("start").toString(), QStringLiteral("2026-12-14 09:00:00"));
        // 1.5 hours times 60.
        EXPECT_EQ(first.value("minutes").toInt(), 90);
        EXPECT_EQ(first.value("text").toString(), QStringLiteral("Logo draft"));
        // The mapping holds "J-17 Design work"; the code before the first space is what gets sent.
        EXPECT_EQ(first.value("job").toString(), QStringLiteral("J-17"));
        const QJsonObject second = entries.at(1).toObject();
        EXPECT_EQ(second.value("id").toInt(), 14);
        // 0.3333 hours is 19.998 minutes, so the script has to round; cutting off the fraction
        // would give 19.
        EXPECT_EQ(second.value("minutes").toInt(), 20);
    }
}

TEST_F(ExampleBundlesTest, StartupNoticeIsShownOrLoggedByItsLevel)
{
    // Points the manifest at the local server, so the script's request stays on this machine.
    Install(QStringLiteral("StartupNotice.tbbundle"),
        { { QStringLiteral("https://status.example.com"), Server.BaseURL() } });
    const struct {
        // Level 2 opens a box, level 1 writes to the log with the surrounding spaces trimmed, and
        // an empty notice logs that there is none. A null msgBox asserts that no box appeared,
        // whereas a null logged leaves the log unchecked.
        const char *reply;
        const char *msgBox;
        const char *logged;
    } cases[] = {
        {"{\"notice\":\"Timesheets are due Friday\",\"level\":2}", "MsgBox:Timesheets are due Friday", nullptr},
        {"{\"notice\":\" Coffee in room 4 \",\"level\":1}", nullptr, "[Script] Notice: Coffee in room 4"},
        {"{\"notice\":\"\"}", nullptr, "[Script] No notice today"},
    };
    for (const auto &c : cases) {
        Server.Route(QStringLiteral("/notice"), 200, QString::fromUtf8(c.reply));
        tbBundleManager manager(TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tbDuzuzaririr"), Data);
        ASSERT_EQ(manager.BundlesForHook(QStringLiteral("app:startup")).size(), 1u);
        // Taken after the manager is built and before the hook starts, so the log checks cover
        // this run and not the earlier cases.
        const auto mark = LogMark();
        const auto before = UI->Dialogs().size();
        manager.RunHookInBackground(QStringLiteral("app:startup"));
        // The hook runs in the background while this thread keeps processing events. Nothing below
        // may be read before it ends, and the manager is destroyed at the end of each pass.
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&manager] { return !manager.BackgroundHooksRunning(); }, 60000));

        EXPECT_TRUE(LogHas(QStringLiteral("[Script] Startup Notice[app:startup] END"), mark)) << c.reply;
        EXPECT_FALSE(LogHas(QStringLiteral("ScriptError"), mark)) << LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(manager.Bundle(QStringLiteral("Startup Notice"))->ExitCode.load(), 0) << c.reply;
        const QStringList dialogs = UI->Dialogs().mid(before);
        if (c.msgBox)
            EXPECT_EQ(dialogs, QStringList{QString::fromUtf8(c.msgBox)}) << c.reply;
        else
            EXPECT_TRUE(dialogs.isEmpty()) << c.reply;
        if (c.logged) {
            EXPECT_TRUE(LogHas(QString::fromUtf8(c.logged), mark)) << LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        }
        const QJsonObject request = Server.Requests().last();
        // The team comes from the manifest's own setting, which this test leaves as it ships.
        EXPECT_EQ(request.value("path").toString(), QStringLiteral("/notice?team=design"));
    }
}

TEST_F(ExampleBundlesTest, StartupNoticeAsksForItsTeamAsOneValue)
{
    Server.Route(QStringLiteral("/notice"), 200, QStringLiteral("{\"notice\":\"\"}"));
    for (const auto &c : kQueryValues) {
        SCOPED_TRACE(c.typed);
        // Installing again overwrites the previous copy. The text is read afresh from the example
        // each time, so both edits find their original wording. The value is escaped because it
        // lands in XML: "R&D" has to be written as R&amp;D to be read back as R&D.
        Install(QStringLiteral("StartupNotice.tbbundle"),
            { { QStringLiteral("https://status.example.com"), Server.BaseURL() },
                { QStringLiteral("<string>design</string>"),
                    QStringLiteral("<string>") + Escape(QString::fromUtf8(c.typed))
                        + QStringLiteral("</string>") } });
        // A new manager for each value, so the manifest just written is the one that gets loaded.
        tbBundleManager manager(
            TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tbDuzuzaririr"), Data);
        const auto before = Server.Requests().size();
        manager.RunHookInBackground(QStringLiteral("app:startup"));
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
            [&manager] { return !manager.BackgroundHooksRunning(); }, 60000));
        EXPECT_EQ(manager.Bundle(QStringLiteral("Startup Notice"))->ExitCode.load(), 0);
        // Exactly one request per start. This also guarantees that the last request belongs to
        // this case and not to the one before.
        ASSERT_EQ(Server.Requests().size(), before + 1);
        // An empty team asks for the script's default.
        EXPECT_EQ(Server.Requests().last().value("path").toString().toStdString(),
            std::string("/notice?team=") + (*c.typed ? c.sent : "all"));
    }
}

TEST_F(ExampleBundlesTest, StartupNoticeStaysQuietWhenTheServiceIsDown)
{
    Install(QStringLiteral("StartupNotice.tbbundle"),
        { { QStringLiteral("https://status.example.com"), Server.BaseURL() } });
    // An error status, as opposed to an empty notice, which ends with exit code 0 in the tests
    // above.
    Server.Route(QStringLiteral("/notice"), 503, QStringLiteral("busy"));
    tbBundleManager manager(TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tbDuzuzaririr"), Data);
    const auto mark = LogMark();
    manager.RunHookInBackground(QStringLiteral("app:startup"));
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&manager] { return !manager.BackgroundHooksRunning(); }, 60000));
    EXPECT_TRUE(LogHas(QStringLiteral("] returned HTTP status 503"), mark));
    // The failure shows in the exit code and in the log, but must not interrupt the user with a
    // box.
    EXPECT_EQ(manager.Bundle(QStringLiteral("Startup Notice"))->ExitCode.load(), -1);
    // The whole list can be checked here, since SetUp gives each test a new recorder and this test
    // runs the hook once.
    EXPECT_TRUE(UI->Dialogs().isEmpty());
}

}  // namespace
