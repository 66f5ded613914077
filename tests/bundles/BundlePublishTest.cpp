/*
 * Drives bundle scripts from binding to outcome against HTTP servers on the local machine. The
 * fixture starts a server, installs a bundle, registers a manager for it with the engine and sets
 * two publish destinations. A test then sets the reply for a path, runs a hook or an inline
 * script, and compares what came back with the requests the server recorded and the log written
 * since a mark. Binding is shared state: the destinations use one bundle, so the latest bind
 * decides whose settings and cached lists apply. Marks and request counts are taken just before a
 * run, because both log and request list keep growing within a test.
 */
#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The fixture bundle "Publisher" installed in the data folder, publishing to
// a service the test runs on 127.0.0.1 over HTTPS.
class BundlePublishTest : public BundleTest {
protected:
    // Order matters here: the base set-up comes first because the engine and Folder are used
    // below, and the server must be running before its address goes into the targets.
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_TRUE(Server.Start()) << Server.Error().toStdString();
        // This default is static, so it applies to HTTP clients created deep inside the engine,
        // which the test can't reach. Without it they would have no reason to accept the test
        // server's certificate.
        HTTPClient::SetDefaultCAFile(Server.CAFile());
        const QString source = TestEnvironment::SourceFolder() + QStringLiteral("/bundles/fixtures/Publisher.tbbundle");
        const QString target = App().Engine->DataFolder() + QStringLiteral("/Bundles/Publisher.tbbundle");
        // QFile::copy creates no folders, so the hooks folder has to exist before the scripts are
        // copied into it. Copying also fails if the target file is already there, which the
        // assertion below would report.
        QDir().mkpath(target + QStringLiteral("/hooks"));
        for (const QString &file : {QStringLiteral("info.plist"), QStringLiteral("hooks/publish.script"),
                                    QStringLiteral("hooks/listjobs.script")})
            ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + file, target + QLatin1Char('/') + file)) << file.toStdString();
        // The manager is made after the copy, so the bundle is already on disk when the manager is
        // asked for it by name below.
        auto manager = std::make_unique<tbBundleManager>(Folder + QStringLiteral("/bin/tbDuzuzaririr"),
                                                         App().Engine->DataFolder());
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
        Manager = manager.get();
        App().Engine->BundleManager = std::move(manager);
        ASSERT_TRUE(Manager->Bundle(QStringLiteral("Publisher")));

        // The mapping key is a destination's name and tag joined by a colon, so "Office:Publisher"
        // gives activity 7 the job J-17 when publishing to Office. Activity 8 has no mapping,
        // which lets the publish test check an entry without a job.
        App().Engine->SetActivities(QStringLiteral(
            "[{\"id\":7,\"name\":\"Design\",\"publish\":true,\"mappings\":{\"Office:Publisher\":\"J-17\"}},"
            "{\"id\":8,\"name\":\"Admin\",\"publish\":false,\"mappings\":{}}]"));
        SetTargets(Server.BaseURL() + QStringLiteral("/api"));
    }

    // The default CA file is static and would outlive this fixture, so it is cleared for whichever
    // test runs next in the same process.
    void TearDown() override
    {
        HTTPClient::SetDefaultCAFile(QString());
        BundleTest::TearDown();
    }

    // Replaces both destinations, but the argument changes just Office's address; Home stays on
    // the fixture's server. The two differ in token and account, so a recorded request shows whose
    // settings it was sent with.
    void SetTargets(const QString &officeURL)
    {
        QJsonArray targets;
        targets.append(QJsonObject{{"name", "Office"}, {"tag", "Publisher"},
                                   {"settings", QJsonObject{{"baseURL", officeURL}, {"apiToken", "tok-office"},
                                                            {"account", "acme"}}}});
        targets.append(QJsonObject{{"name", "Home"}, {"tag", "Publisher"},
                                   {"settings", QJsonObject{{"baseURL", Server.BaseURL() + QStringLiteral("/api")},
                                                            {"apiToken", "tok-home"}, {"account", "family"}}}});
        App().Engine->SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    }

    // What the time-entry browser hands to a publish run.
    tbHookRun Week(const tbBundleRef &bundle)
    {
        // The columns join a time entry with its activity, so "id" occurs twice: 11 is the entry
        // and the later 7 its activity. The publish test expects id 12 for the second entry, not
        // 8, so the first "id" column must win.
        tbHookRun bind;
        bind.Records = std::make_shared<tbBundleRecords>(
            QStringList{"id", "dateTime", "duration", "activityId", "entry", "tag", "meta", "id", "name", "publish"},
            QList<QStringList>{{"11", "2026-12-14 09:00:00", "90", "7", "Logo draft", "", "", "7", "Design", "1"},
                               {"12", "2026-12-15 14:30:00", "30", "8", "Invoices", "", "", "8", "Admin", "0"}});
        bind.Params = std::make_shared<Dictionary>();
        bind.Params->SetValue(QStringLiteral("startDate"), QStringLiteral("2026-12-14"));
        bind.Params->SetValue(QStringLiteral("endDate"), QStringLiteral("2026-12-20"));
        // The settings are those bound at this moment, so the destination has to be bound before
        // this helper is called.
        bind.Settings = bundle->BoundSettings()->Clone();
        // One bundle serves several runs in a row. In the publish test the third case shows a
        // message box and the fourth must report none, so the flag can't carry over from the run
        // before.
        bind.ResetMsgBoxShown = true;
        return bind;
    }

    // Makes the destination current and returns its bundle, or null if the engine gives none or
    // one of another type. Some tests call it just for the switch and drop the result, since
    // bundles bound earlier follow the new destination too.
    tbBundleRef Bind(const QString &destination)
    {
        return std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(destination));
    }

    HTTPClientTestServer Server;
    // Not owned: the engine holds the manager, so this pointer is valid no longer than the engine
    // keeps that manager.
    tbBundleManager *Manager = nullptr;
};

TEST_F(BundlePublishTest, TheWeekIsPostedAndTheOutcomeReported)
{
    // A reply of 200 isn't enough for success: the script compares the accepted count with the two
    // entries sent, so "accepted":1 ends with exit code 1 and a message box. The 502 body isn't
    // JSON, so that run fails in the parser instead, with a log line and no message box.
    const struct {
        int status;
        const char *reply;
        qint64 exitCode;
        const char *printed;
        bool msgBox;
        const char *logged;
    } cases[] = {
        {200, "{\"accepted\":2}", 0, "accepted 2\n", false, nullptr},
        {200, "{\"accepted\":1}", 1, "", true, nullptr},
        {500, "{\"error\":\"database down\"}", 1, "", true, "] returned HTTP status 500"},
        {502, "<html>bad gateway</html>", 1, "", false, "Script could not parse JSON: "},
    };
    for (const auto &c : cases) {
        // Setting the same path again replaces the reply of the previous case.
        Server.Route(QStringLiteral("/api/entries"), c.status, QString::fromUtf8(c.reply));
        const auto bundle = Bind(QStringLiteral("Office"));
        ASSERT_TRUE(bundle);
        // Taken after the bind, so the log checks below cover this run and not the binding or
        // earlier cases.
        const auto mark = LogMark();
        const auto requestsBefore = Server.Requests().size();
        tbBundleThread thread(bundle, QStringLiteral("entry:publish"), false, QString(), Week(bundle));
        thread.start();
        // The outcome is read from this thread, so the run has to be over first.
        thread.wait();
        ASSERT_TRUE(thread.Complete());
        const tbHookOutcome out = thread.Outcome();
        // Ran means the hook was executed, not that it succeeded: the failing cases also end with
        // Ran and no script error, and differ just in the exit code.
        EXPECT_EQ(out.Status, tbHookStatus::Ran) << c.reply;
        EXPECT_FALSE(out.ScriptError) << LogFrom(mark).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(out.ExitCode, c.exitCode) << c.reply;
        EXPECT_EQ(out.Result.toStdString(), c.printed) << c.reply;
        EXPECT_EQ(out.MsgBoxShown, c.msgBox) << c.reply;

        const auto requests = Server.Requests();
        // Exactly one more request than before the run, so a 500 or 502 must not lead to a second
        // attempt that could post the week twice.
        ASSERT_EQ(requests.size(), requestsBefore + 1);
        const QJsonObject request = requests.last();
        EXPECT_EQ(request.value("method").toString(), QStringLiteral("POST"));
        EXPECT_EQ(request.value("path").toString(), QStringLiteral("/api/entries"));
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(headers.value("authorization").toString(), QStringLiteral("Bearer tok-office"));
        EXPECT_EQ(headers.value("content-type").toString(), QStringLiteral("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
        EXPECT_EQ(body.value("startDate").toString(), QStringLiteral("2026-12-14"));
        EXPECT_EQ(body.value("endDate").toString(), QStringLiteral("2026-12-20"));
        const QJsonArray entries = body.value("entries").toArray();
        // An assertion rather than an expectation, because the at() calls below need both elements
        // to exist.
        ASSERT_EQ(entries.size(), 2) << request.value("body").toString().toStdString();
        EXPECT_EQ(entries.at(0).toObject().value("job").toString(), QStringLiteral("J-17"));
        // QJsonValue::toInt gives 0 for a JSON string, so this also checks that the duration, held
        // as the text "90" in the records, is sent as a number.
        EXPECT_EQ(entries.at(0).toObject().value("duration").toInt(), 90);
        EXPECT_EQ(entries.at(0).toObject().value("text").toString(), QStringLiteral("Logo draft"));
        // Activity 8 has no mapping and is marked as not to be published, yet its entry is still
        // sent, with no job. The check passes for an empty job and for a missing one, as toString
        // gives an empty string for both.
        EXPECT_EQ(entries.at(1).toObject().value("job").toString(), QString());
        EXPECT_EQ(entries.at(1).toObject().value("id").toInt(), 12);

        const QStringList log = LogFrom(mark);
        const QString url = Server.BaseURL() + QStringLiteral("/api/entries");
        EXPECT_TRUE(log.contains(QStringLiteral("[Script] Publisher[entry:publish] BEGIN")));
        EXPECT_TRUE(log.contains(QStringLiteral("[Script] Sending POST request to: [") + url
                                 + QStringLiteral("] with timeout: 30")));
        EXPECT_TRUE(log.contains(QStringLiteral("Post Request = ") + url));
        EXPECT_TRUE(log.contains(QStringLiteral("Entries = 2")));
        EXPECT_TRUE(log.contains(QStringLiteral("[Script] Publisher[entry:publish] END")));
        if (c.logged) {
            EXPECT_TRUE(LogHas(QString::fromUtf8(c.logged), mark)) << c.logged;
        }
        // The token went out in the Authorization header checked above, but must not show up in
        // the log.
        EXPECT_FALSE(LogHas(QStringLiteral("tok-office"), mark));
    }
    // The text comes from the second case, where the service took 1 of the 2 entries.
    EXPECT_TRUE(UI->Dialogs().contains(QStringLiteral("MsgBox:The service accepted 1 of 2 entries.")));
}

TEST_F(BundlePublishTest, JobListsAreFetchedPerDestination)
{
    Server.Route(QStringLiteral("/api/jobs"), 200,
                 QStringLiteral("{\"jobs\":[{\"code\":\"J-17\",\"name\":\"Design work\"},"
                                "{\"code\":\"J-18\",\"name\":\"Admin\"}]}"));
    auto office = Bind(QStringLiteral("Office"));
    ASSERT_TRUE(office);
    // Reading the cache doesn't start a fetch: before the first run it is simply empty.
    EXPECT_EQ(office->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QString());
    const auto mark = LogMark();
    // The thread is created while Office is bound and started after Home is. The request below
    // must still carry Office's account and token, so a run has to keep the settings from its
    // creation and not look them up when it starts.
    auto fetch = std::make_shared<tbBundleThread>(office, QStringLiteral("entry:listJobs"), true, QString());
    // The next destination is bound before the first fetch even starts.
    auto home = Bind(QStringLiteral("Home"));
    fetch->start();
    fetch->wait();
    ASSERT_TRUE(fetch->Complete());
    EXPECT_EQ(fetch->Result(), QStringLiteral("J-17 Design work\nJ-18 Admin\n"));

    const QJsonObject request = Server.Requests().last();
    EXPECT_EQ(request.value("path").toString(), QStringLiteral("/api/jobs?account=acme"));
    EXPECT_EQ(request.value("headers").toObject().value("authorization").toString(), QStringLiteral("Bearer tok-office"));
    // The query string stays out of the log.
    EXPECT_TRUE(LogFrom(mark).contains(QStringLiteral("[Script] Sending GET request to: [") + Server.BaseURL()
                                       + QStringLiteral("/api/jobs] with timeout: 30")));
    EXPECT_FALSE(LogHas(QStringLiteral("acme"), mark));

    // Home is bound now: it has no list yet; Office's is remembered.
    EXPECT_EQ(home->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QString());
    // The cache is looked up for the destination bound now, even through the older pointer, so
    // Office has to be bound again before its list is visible.
    Bind(QStringLiteral("Office"));
    EXPECT_EQ(office->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()),
              QStringLiteral("J-17 Design work\nJ-18 Admin\n"));
}

TEST_F(BundlePublishTest, AnAccountTypedWithBlanksStillGetsItsJobList)
{
    // The route is given without a query string and still answers the request for
    // /api/jobs?account=...
    Server.Route(QStringLiteral("/api/jobs"), 200, QStringLiteral("{\"jobs\":[{\"code\":\"J-17\",\"name\":\"Design\"}]}"));
    QJsonArray targets;
    targets.append(QJsonObject{{"name", "Office"}, {"tag", "Publisher"},
                               {"settings", QJsonObject{{"baseURL", Server.BaseURL() + QStringLiteral("/api")},
                                                        {"apiToken", "tok"}, {"account", "Acme Corp 100%"}}}});
    App().Engine->SetPublishTargets(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    const auto office = Bind(QStringLiteral("Office"));
    ASSERT_TRUE(office);
    tbBundleThread fetch(office, QStringLiteral("entry:listJobs"), true, QString());
    fetch.start();
    fetch.wait();
    ASSERT_TRUE(fetch.Complete());
    EXPECT_EQ(fetch.Result().toStdString(), "J-17 Design\n");
    ASSERT_FALSE(Server.Requests().isEmpty());
    // The account must be percent-encoded before it joins the query: each blank becomes %20 and
    // the percent sign itself %25. Left bare, the blanks would make the address invalid.
    EXPECT_EQ(Server.Requests().last().value("path").toString().toStdString(), "/api/jobs?account=Acme%20Corp%20100%25");
}

TEST_F(BundlePublishTest, FailedJobListsAreNeitherCachedNorSilent)
{
    Server.Route(QStringLiteral("/api/jobs"), 503, QStringLiteral("busy"));
    auto office = Bind(QStringLiteral("Office"));
    const auto mark = LogMark();
    // Runs the hook directly, without a tbBundleThread, so the outcome is there when the call
    // returns.
    const tbHookOutcome out = office->Run(QStringLiteral("entry:listJobs"), true, QString());
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_TRUE(LogHas(QStringLiteral("] returned HTTP status 503"), mark));
    // The status is also kept on the bundle's status lines, apart from the log.
    EXPECT_TRUE(office->StatusLines().contains(QStringLiteral("HTTP Status = 503")));

    // The service is back: the list is asked for again, not taken from a cache.
    Server.Route(QStringLiteral("/api/jobs"), 200, QStringLiteral("{\"jobs\":[{\"code\":\"J-1\",\"name\":\"One\"}]}"));
    EXPECT_EQ(office->Run(QStringLiteral("entry:listJobs"), true, QString()).Result, QStringLiteral("J-1 One\n"));
    // One request for the 503 and one for the good reply. A cached failure would have left this at
    // 1.
    EXPECT_EQ(Server.Requests().size(), 2);

    // An unreachable service is a failed request, logged and on the status lines.
    Server.Stop();
    // Office's list is cached by now, so asking for it again might not reach the network. Home has
    // no list yet, so the run below has to try the stopped server.
    Bind(QStringLiteral("Home"));
    const auto later = LogMark();
    const tbHookOutcome down = office->Run(QStringLiteral("entry:listJobs"), true, QString());
    EXPECT_EQ(down.ExitCode, 1);
    EXPECT_TRUE(LogHas(QStringLiteral("] failed: "), later));
    // The failed fetch must leave Home without a cached list, and must not fall back to the one
    // held for Office.
    EXPECT_EQ(office->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QString());
}

TEST_F(BundlePublishTest, AJobListTheScriptReportsAsFailedIsAskedForAgain)
{
    // A page the service shows while it is down for maintenance: the request
    // went through, the script finds no list in it and says so.
    Server.Route(QStringLiteral("/api/jobs"), 200, QStringLiteral("<html>Back soon</html>"));
    auto office = Bind(QStringLiteral("Office"));
    const tbHookOutcome out = office->Run(QStringLiteral("entry:listJobs"), true, QString());
    // The transfer itself succeeded with status 200, so the failure is known just from the
    // script's exit code. Caching by HTTP status alone would keep this page as if it were a job
    // list.
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_EQ(out.Result, QString());
    EXPECT_EQ(office->StatusLines().last(), QStringLiteral("entry:listJobs failed"));

    Server.Route(QStringLiteral("/api/jobs"), 200, QStringLiteral("{\"jobs\":[{\"code\":\"J-1\",\"name\":\"One\"}]}"));
    const tbHookOutcome back = office->Run(QStringLiteral("entry:listJobs"), true, QString());
    EXPECT_EQ(back.Status, tbHookStatus::Ran);
    EXPECT_EQ(back.Result, QStringLiteral("J-1 One\n"));
    EXPECT_EQ(office->StatusLines().last(), QStringLiteral("entry:listJobs done"));
    // The second run reached the server, so the failed first one left nothing in the cache.
    EXPECT_EQ(Server.Requests().size(), 2);
}

TEST_F(BundlePublishTest, UnusableAddressesAndPlainHttp)
{
    // The scheme is one the Http object refuses, and the query holds a made-up key. The log has to
    // name the address without its query, as the two log checks below require.
    SetTargets(QStringLiteral("ftp://files.example.invalid/api?key=secret"));
    auto office = Bind(QStringLiteral("Office"));
    const auto mark = LogMark();
    const tbHookOutcome out = office->Run(QStringLiteral("entry:publish"), false, QString(), Week(office));
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_TRUE(LogFrom(mark).contains(QStringLiteral("Invalid resource provided to Http object:ftp://files.example.invalid/api")));
    EXPECT_FALSE(LogHas(QStringLiteral("secret"), mark));
    EXPECT_GE(Dialogs.Count(), 1);

    // With false the server speaks plain HTTP, which is accepted but logged with a warning.
    HTTPClientTestServer plain(false);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    plain.Route(QStringLiteral("/api/ping"), 200, QStringLiteral("pong"));
    auto bundle = MakeBundle(QStringLiteral("Plain"),
                             {{QStringLiteral("test:run"),
                               QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\n"
                                              "Print HttpDoGetRequest(h, \"ping\", 5) + HttpDoGetRequest(h, \"ping\", 5)\n"
                                              "HttpClose(h)\nPrint \"[\" + HttpDoGetRequest(h, \"ping\", 5) + \"]\"")}},
                             {{QStringLiteral("baseURL"), plain.BaseURL() + QStringLiteral("/api")}});
    const auto plainMark = LogMark();
    // The first Print joins two replies into "pongpong". The third request uses a handle that is
    // already closed and gives an empty string, printed as "[]", without ending the script.
    EXPECT_EQ(bundle->RunHook(QStringLiteral("test:run"), false, QString()), QStringLiteral("pongpong\n[]\n"));
    int warnings = 0;
    for (const QString &line : LogFrom(plainMark))
        warnings += line.contains(QStringLiteral("without encryption (http)")) ? 1 : 0;
    // Two requests go out over the one connection, but the warning about plain HTTP must appear
    // once and not per request.
    EXPECT_EQ(warnings, 1);
    // The request after HttpClose never reached the server.
    EXPECT_EQ(plain.Requests().size(), 2);
}

TEST_F(BundlePublishTest, AFailedTransferGivesTheScriptNoTextButAnErrorStatusGivesTheBody)
{
    // The reply breaks off after these 2000 characters, so the transfer counts as failed although
    // some text had arrived.
    Server.RoutePartial(QStringLiteral("/api/cut"), QString(2000, QLatin1Char('x')), 9000, false);
    Server.Route(QStringLiteral("/api/refused"), 422, QStringLiteral("{\"error\":\"date missing\"}"));
    auto bundle = MakeBundle(QStringLiteral("Cut"),
                             {{QStringLiteral("test:run"),
                               QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\n"
                                              "Print \"[\" + HttpDoGetRequest(h, \"cut\", 5) + \"]\"\n"
                                              "Print \"[\" + HttpDoGetRequest(h, \"refused\", 5) + \"]\"")}},
                             {{QStringLiteral("baseURL"), Server.BaseURL() + QStringLiteral("/api")}});
    const auto mark = LogMark();
    // The script must not mistake part of a reply for a whole one, so the cut transfer prints as
    // "[]". The 422 is a complete reply, and its body is passed on because it holds the service's
    // explanation.
    EXPECT_EQ(bundle->RunHook(QStringLiteral("test:run"), false, QString()),
              QStringLiteral("[]\n[{\"error\":\"date missing\"}]\n"));
    EXPECT_TRUE(LogHas(QStringLiteral("/api/cut] failed: "), mark));
    EXPECT_TRUE(LogHas(QStringLiteral("/api/refused] returned HTTP status 422"), mark));
}

TEST_F(BundlePublishTest, AFailedRunSaysWhy)
{
    Server.RoutePartial(QStringLiteral("/api/cut"), QString(2000, QLatin1Char('x')), 9000, false);
    Server.Route(QStringLiteral("/api/down"), 500, QStringLiteral("{\"error\":\"database down\"}"));
    Server.Route(QStringLiteral("/api/ok"), 200, QStringLiteral("{}"));
    const QString url = Server.BaseURL() + QStringLiteral("/api/");
    const QString open = QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\n");
    // The table fixes which cause wins. A raised or compile error comes before a failed request,
    // so the division by zero replaces the 500 ahead of it. Among failed requests the first one
    // counts, and a later good request doesn't clear it. A script that reports kError with no
    // failed request leaves the cause empty.
    const struct {
        const char *what;
        QString script;
        QString failure;
    } cases[] = {
        {"a clean run", open + "Call HttpDoGetRequest(h, \"ok\", 5)\nScriptComplete kNoError", QString()},
        {"an error the script reports itself", QStringLiteral("ScriptComplete kError"), QString()},
        {"an error raised", QStringLiteral("Raise New RuntimeException(\"no week today\")"),
         QStringLiteral("no week today")},
        {"a name never declared", QStringLiteral("undeclared = 1"),
         QStringLiteral("Script compiler error 11 at line 1 column 1: This item does not exist.")},
        {"a status of 500, then a good request",
         open + "Call HttpDoGetRequest(h, \"down\", 5)\nCall HttpDoGetRequest(h, \"ok\", 5)\nScriptComplete kError",
         QStringLiteral("GET request to [") + url + QStringLiteral("down] returned HTTP status 500")},
        {"a transfer cut off, then a status of 500",
         open + "Call HttpDoPostRequest(h, \"cut\", 5, \"text/plain\", \"x\")\nCall HttpDoGetRequest(h, \"down\", 5)",
         QStringLiteral("POST request to [") + url + QStringLiteral("cut] failed: ")},
        {"an error raised after a failed request", open + "Call HttpDoGetRequest(h, \"down\", 5)\nDim n As Integer = 1 \\ 0",
         QStringLiteral("Division by zero")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The address ends with "/api/" to build the expected texts; chopping one character gives
        // the setting "/api", to which a path such as "down" is joined with a slash.
        const tbHookOutcome out = RunScript(c.script, nullptr, {{QStringLiteral("baseURL"), url.chopped(1)}});
        EXPECT_EQ(out.BundleName, QStringLiteral("Test"));
        // The two kinds of expectation share one column: a text ending in ": " is just a prefix,
        // since the transfer error's own wording follows it. The rest, including the empty string,
        // must match whole.
        if (c.failure.endsWith(QStringLiteral(": ")))
            EXPECT_TRUE(out.Failure.startsWith(c.failure)) << out.Failure.toStdString();
        else
            EXPECT_EQ(out.Failure, c.failure);
    }
}

TEST_F(BundlePublishTest, ConnectionsAndHeadersEndWithTheRun)
{
    Server.Route(QStringLiteral("/api/echo"), 200, QStringLiteral("ok"));
    // A path that starts with a slash is still joined with another one, so "/echo" arrives as
    // /api//echo and needs its own route.
    Server.Route(QStringLiteral("/api//echo"), 200, QStringLiteral("ok"));
    auto bundle = MakeBundle(QStringLiteral("Conn"),
                             {{QStringLiteral("test:run"),
                               QStringLiteral("Dim h As Integer = HttpCreateFromSetting(5, \"baseURL\")\n"
                                              "HttpSetRequestHeader(h, \"X-Key\", \"one\")\n"
                                              "HttpSetRequestHeader(h, \"X-Key\", \"two\")\n"
                                              "Print Str(h) + HttpDoGetRequest(h, \"echo\", 0) + HttpDoGetRequest(h, \"/echo\", 0)\n"
                                              "Print Str(HttpCreateFromSetting(kAny, \"baseURL\"))")},
                              {QStringLiteral("test:again"), QStringLiteral("Print \"[\" + HttpDoGetRequest(5, \"echo\", 0) + \"]\"")}},
                             {{QStringLiteral("baseURL"), Server.BaseURL() + QStringLiteral("/api")}});
    // The script asks for connection number 5 and gets it, so the first line is "5" followed by
    // two "ok" replies. With kAny the next connection gets 0, the first free number, and not 6.
    EXPECT_EQ(bundle->RunHook(QStringLiteral("test:run"), false, QString()), QStringLiteral("5okok\n0\n"));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2);
    // Setting a header again replaces its value, and the header stays on the connection for the
    // second request too. The server records header names in lower case.
    EXPECT_EQ(requests.at(0).value("headers").toObject().value("x-key").toString(), QStringLiteral("two"));
    EXPECT_EQ(requests.at(1).value("headers").toObject().value("x-key").toString(), QStringLiteral("two"));
    EXPECT_EQ(requests.at(0).value("path").toString(), QStringLiteral("/api/echo"));
    EXPECT_EQ(requests.at(1).value("path").toString(), QStringLiteral("/api//echo"));
    // The connection and its headers are gone once the run ended.
    EXPECT_EQ(bundle->RunHook(QStringLiteral("test:again"), false, QString()), QStringLiteral("[]\n"));
    // Handle 5 was valid in the first run. The count stays at 2, so the second run gave an empty
    // string without sending a request.
    EXPECT_EQ(Server.Requests().size(), 2);
}

TEST_F(BundlePublishTest, TheLogShowsTheTimeoutTheRequestReallyGets)
{
    Server.Route(QStringLiteral("/api/ping"), 200, QStringLiteral("pong"));
    // Zero and negative values give 60 seconds, and values above 300 are cut to 300. The last one
    // is 2^32 + 30: narrowed to 32 bits before the check it would become 30, so the limit has to
    // be applied to the full value.
    const struct {
        const char *asked;
        const char *used;
    } cases[] = {
        { "30", "30" },
        { "300", "300" },
        { "0", "60" },
        { "-7", "60" },
        { "301", "300" },
        { "86400", "300" },
        { "4294967326", "300" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        const auto mark = LogMark();
        const tbHookOutcome out
            = RunScript(QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\n"
                                       "Print HttpDoGetRequest(h, \"ping\", %1)")
                            .arg(QString::fromUtf8(c.asked)),
                nullptr, { { QStringLiteral("baseURL"), Server.BaseURL() + QStringLiteral("/api") } });
        // The clamped values must still lead to a working request, not just to a tidy log line.
        EXPECT_EQ(out.Result, QStringLiteral("pong\n"));
        EXPECT_TRUE(LogFrom(mark).contains(QStringLiteral("[Script] Sending GET request to: [")
            + Server.BaseURL() + QStringLiteral("/api/ping] with timeout: ") + QString::fromUtf8(c.used)))
            << LogFrom(mark).join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(BundlePublishTest, ABlankAroundTheAddressIsNamedWhereTheAddressFails)
{
    Server.Route(QStringLiteral("/api/ping"), 200, QStringLiteral("pong"));
    const QString base = Server.BaseURL() + QStringLiteral("/api");
    const QString invalid = QStringLiteral("Invalid resource provided to Http object:");
    // Where the blank stands decides where the address fails. A leading one makes the address
    // invalid, so no connection is made, and the hint goes to the log while the run reports no
    // cause. A trailing one is accepted and ends up inside the path as "/api /ping", which has no
    // route, so the hint goes with the 404 into both the log and the cause.
    const struct {
        QString typed;
        QString logged; // a line of the log, whole
        QString failure; // the cause the run reports
    } cases[] = {
        { base, QString(), QString() },
        { QLatin1Char(' ') + base,
            invalid + QLatin1Char(' ') + base
                + QStringLiteral("\nThe setting \"baseURL\" has a blank before its address \"") + base
                + QStringLiteral("\"."),
            QString() },
        { QLatin1Char(' ') + base + QLatin1Char('\t'),
            invalid + QLatin1Char(' ') + base
                + QStringLiteral("\t\nThe setting \"baseURL\" has blanks before and after its address \"")
                + base + QStringLiteral("\"."),
            QString() },
        { base + QLatin1Char(' '),
            QStringLiteral("[Script] GET request to [") + base
                + QStringLiteral(" /ping] returned HTTP status 404 (the setting "
                                 "\"baseURL\" has a blank after its address \"")
                + base + QStringLiteral("\")"),
            QStringLiteral("GET request to [") + base
                + QStringLiteral(" /ping] returned HTTP status 404 (the setting "
                                 "\"baseURL\" has a blank after its address \"")
                + base + QStringLiteral("\")") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto mark = LogMark();
        // A refused address gives a negative handle. The script then skips the request, so the log
        // line about the address isn't followed by one about a failed request.
        const tbHookOutcome out
            = RunScript(QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\n"
                                       "If h >= 0 Then Print HttpDoGetRequest(h, \"ping\", 5)\n"),
                nullptr, { { QStringLiteral("baseURL"), c.typed } });
        const QStringList log = LogFrom(mark);
        EXPECT_EQ(out.Failure, c.failure);
        if (c.logged.isEmpty()) {
            EXPECT_EQ(out.Result, QStringLiteral("pong\n"));
            // A clean address must not bring up the hint.
            EXPECT_FALSE(LogHas(QStringLiteral("blank"), mark)) << log.join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_TRUE(log.contains(c.logged)) << log.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(BundlePublishTest, ARequestRedirectedToAnotherServerIsLoggedWithWhereItWent)
{
    // Neither server uses TLS, and the fixture's own server takes no part here. Both have to be
    // started before their addresses are put into the routes.
    HTTPClientTestServer first(false), second(false);
    ASSERT_TRUE(first.Start()) << first.Error().toStdString();
    ASSERT_TRUE(second.Start()) << second.Error().toStdString();
    // Status 307 tells the client to repeat the request with the same method and body, unlike 302,
    // after which clients commonly turn a POST into a GET. That is what lets the checks at the end
    // find the POST unchanged on the second server.
    first.Route(QStringLiteral("/api/old"), 307, QString(),
        { { QStringLiteral("Location"), second.BaseURL() + QStringLiteral("/v2/weeks?key=secret") } });
    first.Route(QStringLiteral("/api/here"), 200, QStringLiteral("here"));
    second.Route(QStringLiteral("/v2/weeks"), 200, QStringLiteral("moved"));
    const QString base = first.BaseURL() + QStringLiteral("/api");
    const struct {
        const char *path;
        const char *method;
        const char *reply;
        QString redirected; // the log line, or none
    } cases[] = {
        { "old", "GET", "moved",
            QStringLiteral("[Script] GET request to [") + base + QStringLiteral("/old] was redirected to [")
                + second.BaseURL() + QStringLiteral("/v2/weeks]") },
        { "old", "POST", "moved",
            QStringLiteral("[Script] POST request to [") + base + QStringLiteral("/old] was redirected to [")
                + second.BaseURL() + QStringLiteral("/v2/weeks]") },
        { "here", "GET", "here", QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // The script call is built from the row, with %1 standing for the path; the POST form
        // sends "{}" so that its body can be recognised after the redirect.
        const QString call = QString::fromUtf8(c.method) == QLatin1String("GET")
            ? QStringLiteral("HttpDoGetRequest(h, \"%1\", 5)").arg(QString::fromUtf8(c.path))
            : QStringLiteral("HttpDoPostRequest(h, \"%1\", 5, \"application/json\", \"{}\")")
                  .arg(QString::fromUtf8(c.path));
        const auto mark = LogMark();
        const tbHookOutcome out = RunScript(
            QStringLiteral("Dim h As Integer = HttpCreateFromSetting(kAny, \"baseURL\")\nPrint ") + call,
            nullptr, { { QStringLiteral("baseURL"), base } });
        // Getting "moved" means the script received the second server's reply, so the redirect was
        // followed without the script doing anything.
        EXPECT_EQ(out.Result.toStdString(), std::string(c.reply) + "\n");
        const QStringList log = LogFrom(mark);
        if (c.redirected.isEmpty())
            EXPECT_FALSE(LogHas(QStringLiteral("redirected"), mark))
                << log.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(log.contains(c.redirected)) << log.join(QLatin1Char('\n')).toStdString();
        // The Location header has a query, and the logged target must leave it out just as for
        // addresses taken from a setting.
        EXPECT_FALSE(LogHas(QStringLiteral("secret"), mark));
    }
    // The last case stays on the first server, so the second server's latest request is still the
    // redirected POST.
    EXPECT_EQ(second.Requests().last().value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(second.Requests().last().value("body").toString(), QStringLiteral("{}"));
}

}  // namespace
