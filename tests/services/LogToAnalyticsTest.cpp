/*
 * These tests queue hits on a LogToAnalytics sender, let its thread post them to a local HTTPS
 * test server, and compare the bodies the server received with the lines the recording host was
 * given. Hits added before Run form one batch, so tests that depend on order queue first and start
 * the thread afterwards. The host's switches and counters are shared between the test and the
 * sender's thread, and the tests wait on those counters or on log lines instead of sleeping. The
 * encoder, the reply cleaner and the URL builder are static and are checked by tables without a
 * thread.
 */
#include "services/AnalyticsFakes.h"

#include "core/app/BuildSettings.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"
#include "services/LogToAnalytics.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The client id of FixedIdentity's inputs and the application name
// "tbDuzuzaririr", as an independent SHA-1 and Base64 give it.
const QString kClientID = QStringLiteral("7C1zcxT5+2dkMhAS7A5iOfxuzYE=");

// Runs the text through the sender's own encoder as the value of the one-letter key "x" and cuts
// off the leading "x=", so "a b" becomes "x=a+b" and then "a+b". Expected bodies built with it
// therefore follow FormEncode; the literal tables further down are what pin the encoding itself.
QString Encoded(const QString &text)
{
    auto hit = std::make_shared<Dictionary>();
    hit->SetValue(QStringLiteral("x"), text);
    return QString::fromLatin1(LogToAnalytics::FormEncode(hit).mid(2));
}

// The eight fields every hit of FixedIdentity's computer starts with, encoded.
QString CommonBody()
{
    // The property id, locale and version depend on the build and the machine, so they are encoded
    // here at run time. The client id is written out already encoded: its "+" is %2B and its
    // closing "=" is %3D.
    return QStringLiteral("v=1&tid=") + Encoded(BuildSettings::AnalyticsPropertyID())
        + QStringLiteral("&cid=7C1zcxT5%2B2dkMhAS7A5iOfxuzYE%3D&ul=") + Encoded(QLocale::system().name())
        + QStringLiteral("&an=tbDuzuzaririr&av=") + Encoded(BuildSettings::ShortVersion())
        + QStringLiteral("&cd1=12&cd2=production");
}

QString CommonParams()
{
    // The same eight fields in the same order as CommonBody, but in the log's form: name="value"
    // pairs parted by blanks, with the values not percent-encoded. A field added to the common
    // ones has to be added to both helpers.
    return QStringLiteral("v=\"1\" tid=\"") + BuildSettings::AnalyticsPropertyID()
        + QStringLiteral("\" cid=\"") + kClientID + QStringLiteral("\" ul=\"") + QLocale::system().name()
        + QStringLiteral("\" an=\"tbDuzuzaririr\" av=\"") + BuildSettings::ShortVersion()
        + QStringLiteral("\" cd1=\"12\" cd2=\"production\"");
}

// A form body read back the way a service decodes it.
QList<QPair<QString, QString>> Decode(const QByteArray &body)
{
    QList<QPair<QString, QString>> pairs;
    for (const QByteArray &pair : body.split('&')) {
        // The first "=" parts name from value. An "=" inside a value arrives as %3D, so it cannot
        // be taken for the separator.
        const qsizetype equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            // Plus signs must become blanks before the percent codes are resolved. The other way
            // round, "1%2B1" would turn into "1+1" and then wrongly into "1 1".
            part.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        };
        pairs.append({ decode(pair.left(equals)), decode(pair.mid(equals + 1)) });
    }
    return pairs;
}

// Gives each test its own server, host and identity. Members are destroyed in reverse order of
// declaration, so a sender made inside a test body is gone before any of them.
class AnalyticsTest : public ::testing::Test {
protected:
    // The server has to be running before its CA file and address are used, and a failed assertion
    // here keeps the test body from running. The reply holds a CR LF on purpose: in the log it
    // must show up as two blanks, "ok  fine".
    void SetUp() override
    {
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        server.Route(QStringLiteral("/collect"), 200, QStringLiteral("ok\r\nfine"));
        HTTPClient::SetDefaultCAFile(server.CAFile());
        host = std::make_shared<RecordingAnalyticsHost>();
    }
    // The CA file is a static setting of HTTPClient that outlives the fixture, so it is set back
    // here even after a test that switched it.
    void TearDown() override { HTTPClient::SetDefaultCAFile(QString()); }

    QString Host() const { return server.BaseURL().mid(QStringLiteral("https://").size()); }

    // The sender shares the fixture's host, which is how a test can flip switches and read
    // counters while the thread runs. Turns of 20 ms keep the waits short.
    std::unique_ptr<LogToAnalytics> MakeSender(const QString &collectHost)
    {
        auto sender = std::make_unique<LogToAnalytics>(host, collectHost);
        sender->SetTurnMilliseconds(20);
        return sender;
    }

    std::unique_ptr<LogToAnalytics> MakeSender() { return MakeSender(Host()); }

    FixedIdentity identity;
    HTTPClientTestServer server;
    std::shared_ptr<RecordingAnalyticsHost> host;
};

struct HitCase {
    const char *name;
    std::function<void(LogToAnalytics &)> call;
    QString tail; // the body after the common fields
};

TEST_F(AnalyticsTest, EachBuilderPostsItsFieldsInOrderAfterTheCommonOnes)
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // AddEvent takes action, category, value and label, while the body carries category, action,
    // label and value. An empty label or value leaves its field out, but an empty category or
    // action is still sent. Timings are given in seconds and posted times 1000: 2 becomes 2000,
    // and 9223372036854775 becomes 9223372036854775000, which just fits a signed 64-bit number.
    const QList<HitCase> cases = {
        { "event",
            [](LogToAnalytics &s) { s.AddEvent("Day Select", "App", "3", "ScreenshotBrowser-ListBox"); },
            "&t=event&ec=App&ea=Day+Select&el=ScreenshotBrowser-ListBox&ev=3" },
        { "empty event", [](LogToAnalytics &s) { s.AddEvent("", "", "", ""); }, "&t=event&ec=&ea=" },
        { "no value", [](LogToAnalytics &s) { s.AddEvent("Next", "App", "", "ScreenshotBrowser-Button"); },
            "&t=event&ec=App&ea=Next&el=ScreenshotBrowser-Button" },
        { "value not a number", [](LogToAnalytics &s) { s.AddEvent("Width", "App", "abc", ""); },
            "&t=event&ec=App&ea=Width&ev=abc" },
        { "page view", [](LogToAnalytics &s) { s.AddPageView("Screenshot Browser"); },
            "&t=pageview&dp=" + Encoded(exe) + "%2FScreenshot+Browser" },
        { "timing", [](LogToAnalytics &s) { s.AddTiming("Load", "Prefs", 2, ""); },
            "&t=timing&utc=Load&utv=Prefs&utt=2000" },
        { "zero timing", [](LogToAnalytics &s) { s.AddTiming("Load", "Prefs", 0, "x y"); },
            "&t=timing&utc=Load&utv=Prefs&utt=0&utl=x+y" },
        { "negative timing", [](LogToAnalytics &s) { s.AddTiming("c", "v", -3, ""); },
            "&t=timing&utc=c&utv=v&utt=-3000" },
        { "64-bit timing", [](LogToAnalytics &s) { s.AddTiming("c", "v", Q_INT64_C(9223372036854775), ""); },
            "&t=timing&utc=c&utv=v&utt=9223372036854775000" },
    };
    auto sender = MakeSender();
    // All queued before the thread starts: one batch, posted in queue order.
    for (const HitCase &c : cases)
        c.call(*sender);
    sender->Run();
    // A hit's line is written after its reply has come, so once there are as many lines as cases
    // the server has recorded every request.
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), int(cases.size())));

    const QList<QJsonObject> requests = server.Requests();
    // Must stop the test on a mismatch, since the loop below uses the same index for requests and
    // cases.
    ASSERT_EQ(requests.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QJsonObject &request = requests[i];
        EXPECT_EQ(request.value("method").toString(), QStringLiteral("POST"));
        EXPECT_EQ(request.value("path").toString(), QStringLiteral("/collect"));
        EXPECT_EQ(request.value("headers").toObject().value("content-type").toString(),
            QStringLiteral("application/x-www-form-urlencoded"));
        EXPECT_EQ(request.value("body").toString(), CommonBody() + cases[i].tail);
    }
    // The client id: 28 characters of Base64 ending in "=".
    EXPECT_EQ(sender->UserID(), kClientID);
    // A SHA-1 has 20 bytes, which is six groups of three and two bytes over. Base64 makes that
    // seven groups of four characters, the last one padded with a single "=".
    EXPECT_EQ(sender->UserID().size(), 28);

    // Each reply is logged with its hit's parameters and the reply's line ends
    // turned into blanks.
    const QStringList lines = host->Lines();
    EXPECT_EQ(lines.first(),
        QStringLiteral("GA: ") + CommonParams()
            + QStringLiteral(" t=\"event\" ec=\"App\" ea=\"Day Select\" "
                             "el=\"ScreenshotBrowser-ListBox\" ev=\"3\"; result: ok  fine"));
    // Exactly one line per hit: neither the start of the thread nor the end of the batch writes
    // anything of its own.
    EXPECT_EQ(lines.size(), cases.size());
}

TEST_F(AnalyticsTest, QuotesInAValueAreEscapedInTheLogLine)
{
    // Backslashes are escaped as well as quotes. Otherwise a value ending in a backslash would
    // seem to escape the quote that closes it.
    auto sender = MakeSender();
    sender->AddEvent(QStringLiteral("say \"hi\" \\o/"), QStringLiteral("App"), QString(), QString());
    sender->Run();
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 1));
    EXPECT_TRUE(host->Lines().first().endsWith(
        QStringLiteral(" t=\"event\" ec=\"App\" ea=\"say \\\"hi\\\" \\\\o/\"; result: ok  fine")))
        << host->Lines().first().toStdString();
}

struct EncodingCase {
    const char *name;
    QString value;
    QByteArray encoded;
};

// Checks the encoder against literals, then decodes its output again, so an error in the table and
// one in the encoder would have to agree to go unnoticed.
TEST(AnalyticsForm, ValuesAreEncodedByteForByte)
{
    // Five characters repeated 2048 times make 10240, and each group of five grows to nine encoded
    // bytes, 18432 in all.
    QString tenKB;
    QByteArray tenKBEncoded;
    for (int i = 0; i < 2048; ++i) {
        tenKB += QStringLiteral("a b&=");
        tenKBEncoded += "a+b%26%3D";
    }
    // A blank becomes "+", which is why a real plus has to become %2B. Other characters outside
    // the unreserved set are encoded per UTF-8 byte with upper-case hex digits, so the euro sign
    // takes three codes.
    const QList<EncodingCase> cases = {
        { "unreserved", "AZaz09-._~", "AZaz09-._~" },
        { "ampersand and equals", "a&b=c", "a%26b%3Dc" },
        { "plus and percent", "1+1=2 100%", "1%2B1%3D2+100%25" },
        { "reserved", "/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A" },
        { "non-ASCII", QString::fromUtf8("Zürich €"), "Z%C3%BCrich+%E2%82%AC" },
        { "outside the BMP", QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80" },
        { "control characters", QString::fromUtf8("a\tb\nc\r\x01\x7F"), "a%09b%0Ac%0D%01%7F" },
        { "quote and backslash", "\"\\", "%22%5C" },
        { "10 KB", tenKB, tenKBEncoded },
        { "empty", "", "" },
    };
    for (const EncodingCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto hit = std::make_shared<Dictionary>();
        // The key holds a blank to show that names are encoded like values. The second key shows
        // that the "&" still follows when the first value is empty, giving "k+y=&z=1".
        hit->SetValue(QStringLiteral("k y"), c.value);
        hit->SetValue(QStringLiteral("z"), QStringLiteral("1"));
        EXPECT_EQ(LogToAnalytics::FormEncode(hit), QByteArray("k+y=") + c.encoded + "&z=1");
        // What a service reads back is what was given.
        const auto decoded = Decode(LogToAnalytics::FormEncode(hit));
        // An "&" left unencoded in the value would show here as a third pair.
        ASSERT_EQ(decoded.size(), 2);
        EXPECT_EQ(decoded[0].first, QStringLiteral("k y"));
        EXPECT_EQ(decoded[0].second, c.value);
    }
    EXPECT_EQ(LogToAnalytics::FormEncode(std::make_shared<Dictionary>()), QByteArray());
}

TEST_F(AnalyticsTest, AwkwardValuesReachTheServiceUnchanged)
{
    // The same kind of value as in the table above, but sent through the queue, the thread and the
    // HTTP client, with over 10 KB of text so that a length limit along the way would show.
    const QString awkward = QString::fromUtf8("a&b=c+d%e Zürich \x01\t\n") + QString(10240, QLatin1Char('x'));
    auto sender = MakeSender();
    sender->AddEvent(awkward, QStringLiteral("App"), QStringLiteral("1+1"), QStringLiteral("100%"));
    sender->Run();
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 1));
    const QStringList bodies = server.Bodies();
    ASSERT_EQ(bodies.size(), 1);
    const auto pairs = Decode(bodies[0].toUtf8());
    QStringList names;
    for (const auto &pair : pairs)
        names.append(pair.first);
    EXPECT_EQ(names,
        (QStringList { "v", "tid", "cid", "ul", "an", "av", "cd1", "cd2", "t", "ec", "ea", "el", "ev" }));
    // Counting from zero, the common fields take 0 to 7, then come t at 8, ec at 9, ea at 10, el
    // at 11 and ev at 12. The check on the names above guards these positions.
    EXPECT_EQ(pairs[10].second, awkward);
    EXPECT_EQ(pairs[11].second, QStringLiteral("100%"));
    EXPECT_EQ(pairs[12].second, QStringLiteral("1+1"));
}

struct ReplyCase {
    const char *name;
    QByteArray body;
    QString logged;
};

TEST(AnalyticsReply, OnlyPrintableTextIsLoggedAndItIsCapped)
{
    const QByteArray gif
        = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000"
                              "010001000002024401003b");
    const QByteArray big(10240, 'y');
    // CR, LF and form feed each become one blank, so CR LF gives two, while a tab stays. A run of
    // unprintable or invalid bytes shrinks to a single "?", as with \xFF\xFE. Of the 10240 letters
    // 200 are kept and the full size is added; a reply of exactly 200 gets no such note. The NUL
    // case passes its length, 9, because the literal would otherwise end at the NUL.
    const QList<ReplyCase> cases = {
        { "line ends", "one\r\ntwo\nthree\rfour\ffive\tsix", "one  two three four five\tsix" },
        { "GIF", gif, "GIF89a?!?,?D?;" },
        { "invalid UTF-8", QByteArray("ok \xC3( \xFF\xFE end"), "ok ?( ? end" },
        { "NUL and escape", QByteArray("a\0b\x1b[31mc", 9), "a?b?[31mc" },
        { "UTF-8", QByteArray("Z\xC3\xBCrich \xF0\x9F\x98\x80"),
            QString::fromUtf8("Zürich \xF0\x9F\x98\x80") },
        { "10 KB", big, QString(200, QLatin1Char('y')) + QStringLiteral("... (10240 bytes)") },
        { "exactly the cap", QByteArray(200, 'z'), QString(200, QLatin1Char('z')) },
        { "empty", QByteArray(), QString() },
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogToAnalytics::CleanReply(c.body), c.logged);
    }
}

TEST_F(AnalyticsTest, ABinaryReplyIsLoggedPrintable)
{
    // Replaces the reply set in SetUp. The length of 13 is given because the bytes contain NULs;
    // the seven bytes after "GIF89a" come out as one "?".
    server.RouteBytes(QStringLiteral("/collect"), 200, QByteArray("GIF89a\x01\x00\x01\x00\x80\xff\xfe", 13));
    auto sender = MakeSender();
    sender->AddPageView(QStringLiteral("Log"));
    sender->Run();
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 1));
    EXPECT_TRUE(host->Lines().first().endsWith(QStringLiteral("; result: GIF89a?")))
        << host->Lines().first().toStdString();
}

TEST_F(AnalyticsTest, WithAnalyticsOffNothingIsPostedAndOneLineIsWritten)
{
    // Covers three phases with one sender: off, on, and off again. The line about disabled
    // analytics may appear once over all of them, not once per phase.
    host->enabled = false;
    auto sender = MakeSender();
    sender->Run();
    for (int i = 0; i < 10; ++i)
        sender->AddEvent(QStringLiteral("Off"), QStringLiteral("App"), QString::number(i), QString());
    // The host is asked once for each hit, so ten questions mean that all ten hits have been taken
    // from the queue. Turning analytics on any earlier could let one of them out.
    ASSERT_TRUE(RecordingAnalyticsHost::WaitFor(host->enabledAsked, 10));
    EXPECT_EQ(host->Lines(), QStringList { QStringLiteral("App analytics disabled") });

    // Turned on: the next hit goes out.
    host->enabled = true;
    sender->AddEvent(QStringLiteral("On"), QStringLiteral("App"), QString(), QString());
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 1));
    ASSERT_EQ(server.Bodies().size(), 1);
    EXPECT_TRUE(server.Bodies()[0].endsWith(QStringLiteral("&ea=On")));

    // Off again: dropped, and no second line.
    host->enabled = false;
    for (int i = 0; i < 3; ++i)
        sender->AddEvent(QStringLiteral("Off again"), QStringLiteral("App"), QString(), QString());
    // Ten hits while off, one while on and three after that make 14 questions.
    ASSERT_TRUE(RecordingAnalyticsHost::WaitFor(host->enabledAsked, 14));
    EXPECT_EQ(host->Lines().filter(QStringLiteral("App analytics disabled")).size(), 1);
    EXPECT_EQ(server.Bodies().size(), 1);
}

TEST_F(AnalyticsTest, OfflineHitsAreDroppedWithoutALine)
{
    host->offline = true;
    auto sender = MakeSender();
    sender->Run();
    for (int i = 0; i < 5; ++i)
        sender->AddEvent(QStringLiteral("Offline"), QStringLiteral("App"), QString(), QString());
    // Waits on the offline question because that is the one that decides these hits. Going online
    // before the fifth answer would let an old hit be posted and break the counts below.
    ASSERT_TRUE(RecordingAnalyticsHost::WaitFor(host->offlineAsked, 5));
    // Back online: the next hit is posted, and it is the only one.
    host->offline = false;
    sender->AddEvent(QStringLiteral("Online"), QStringLiteral("App"), QString(), QString());
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 1));
    ASSERT_EQ(server.Bodies().size(), 1);
    EXPECT_TRUE(server.Bodies()[0].endsWith(QStringLiteral("&ea=Online")));
    // The single line belongs to the hit that was posted; the five dropped ones left none.
    EXPECT_EQ(host->Lines().size(), 1);
}

TEST_F(AnalyticsTest, WithoutACollectionHostNothingIsPosted)
{
    const QStringList refused
        = { QStringLiteral("127.0.0.1/evil?x="), QStringLiteral("a b"), QStringLiteral("user@127.0.0.1") };
    for (const QString &collectHost : QStringList { QString() } + refused) {
        SCOPED_TRACE(collectHost.toStdString());
        // The four senders share one host and its counter keeps growing, so each round measures
        // from where the last one stopped.
        const int asked = host->enabledAsked.load();
        auto sender = MakeSender(collectHost);
        sender->Run();
        sender->AddEvent(QStringLiteral("Nowhere"), QStringLiteral("App"), QString(), QString());
        sender->AddEvent(QStringLiteral("Nowhere"), QStringLiteral("App"), QString(), QString());
        ASSERT_TRUE(RecordingAnalyticsHost::WaitFor(host->enabledAsked, asked + 2));
        // Ending the thread before the next round makes sure that this sender's log line is
        // written before the lines are counted.
        sender->Quit();
        ASSERT_TRUE(sender->Wait(10000));
    }
    EXPECT_TRUE(server.Requests().isEmpty());
    // A host that was set but cannot be one is said once per sender.
    EXPECT_EQ(host->Lines().size(), refused.size());
    // Two hits went to each refused host, yet there is one line per sender. The sender without a
    // host adds none, so the total is three, not four.
    EXPECT_EQ(host->Lines().filter(QStringLiteral("is not a host name; hits are not posted")).size(),
        refused.size());
}

TEST(AnalyticsCollectURL, OnlyAPlainHostAndPortMakeTheURL)
{
    // A name, an IPv4 address or an IPv6 address in brackets is accepted, with or without a port.
    // A path, a query, a user part, a leading hyphen, a blank, an empty port and a six-digit port
    // each give an empty URL instead of a repaired one.
    const QList<QPair<QString, QString>> cases = {
        { "127.0.0.1:8443", "https://127.0.0.1:8443/collect" },
        { "collect.example.org", "https://collect.example.org/collect" },
        { "[::1]:443", "https://[::1]:443/collect" },
        { "", "" },
        { "example.org/x", "" },
        { "example.org?x", "" },
        { "user:pw@example.org", "" },
        { "-example.org", "" },
        { "example.org:", "" },
        { "example.org:123456", "" },
        { "exa mple.org", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogToAnalytics::CollectURL(c.first), c.second) << c.first.toStdString();
}

TEST_F(AnalyticsTest, NothingIsPostedBeforeTheSettingsAreLoaded)
{
    // Until the settings are loaded the sender cannot know whether analytics are allowed, so a hit
    // has to wait in the queue, neither posted nor dropped.
    host->loaded = false;
    auto sender = MakeSender();
    sender->Run();
    sender->AddEvent(
        QStringLiteral("Startup"), QStringLiteral("App"), QStringLiteral("1"), QStringLiteral("Startup"));
    // Several turns pass and the hit waits.
    while (sender->WakeUps() < 8)
        std::this_thread::yield();
    EXPECT_EQ(sender->QueueCount(), 1);
    EXPECT_TRUE(server.Requests().isEmpty());

    // Loaded as "off": it is dropped with the one line.
    host->enabled = false;
    host->loaded = true;
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("App analytics disabled"), 1));
    EXPECT_EQ(sender->QueueCount(), 0);
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(AnalyticsTest, AnUnreachableHostGivesOneLinePerOutage)
{
    // A port nobody listens on any more.
    HTTPClientTestServer gone;
    // Starting a server and stopping it again yields a port that was just free, so the connection
    // is refused at once and the test need not wait for a timeout.
    ASSERT_TRUE(gone.Start());
    const QString goneHost = gone.BaseURL().mid(QStringLiteral("https://").size());
    gone.Stop();
    auto unreachable = MakeSender(goneHost);
    for (int i = 0; i < 5; ++i)
        unreachable->AddEvent(QStringLiteral("Lost"), QStringLiteral("App"), QString::number(i), QString());
    unreachable->Run();
    // The fifth is taken only after the fourth post has failed.
    ASSERT_TRUE(RecordingAnalyticsHost::WaitFor(host->enabledAsked, 5));
    // The fifth post may still be under way. After Wait the thread has ended, and the list of
    // lines can no longer change while it is checked.
    unreachable->Quit();
    ASSERT_TRUE(unreachable->Wait(10000));
    QStringList lines = host->Lines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    // The line is that of the first hit, value 0; the failures after it are silent. The text after
    // "failed: " depends on the system, so it is not compared.
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" ea=\"Lost\" ev=\"0\"; failed: ")))
        << lines[0].toStdString();
}

TEST_F(AnalyticsTest, AfterAPostGetsThroughTheNextOutageIsToldAgain)
{
    // A peer that cannot be trusted fails like an unreachable one. The trust is
    // switched on the sender's thread between two hits of one batch.
    const QString wrongCA = TestEnvironment::NewFolder(QStringLiteral("ca")) + QStringLiteral("/none.pem");
    // Creates an empty file, which holds no certificate, so the test server's certificate cannot
    // be verified against it.
    ASSERT_TRUE(QFile(wrongCA).open(QIODevice::WriteOnly));
    HTTPClient::SetDefaultCAFile(wrongCA);
    const QString rightCA = server.CAFile();
    // Runs on the sender's thread with the number of questions so far, before that hit is posted.
    // Hits 1 to 3 fail, the fourth finds the right CA file, and 5 and 6 fail again. It refers to
    // local variables of this test, so they have to outlive the thread.
    host->onEnabledAsked = [&](int asked) {
        if (asked == 4)
            HTTPClient::SetDefaultCAFile(rightCA);
        if (asked == 5)
            HTTPClient::SetDefaultCAFile(wrongCA);
    };
    auto sender = MakeSender();
    const QStringList actions
        = { "Untrusted", "Untrusted", "Untrusted", "Back", "Untrusted again", "Untrusted again" };
    for (const QString &action : actions)
        sender->AddEvent(action, QStringLiteral("App"), QString(), QString());
    sender->Run();
    ASSERT_TRUE(RecordingAnalyticsHost::WaitFor(host->enabledAsked, 6));
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 3));
    sender->Quit();
    ASSERT_TRUE(sender->Wait(10000));
    const QStringList lines = host->Lines();
    // Six hits give three lines: one for the first outage, one for the post that got through and
    // one for the second outage. A success is what allows the next failure to be logged.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("ea=\"Untrusted\"; failed: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("ea=\"Back\"; result: ok  fine"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("ea=\"Untrusted again\"; failed: ")))
        << lines[2].toStdString();
    EXPECT_EQ(server.Bodies().size(), 1);
}

TEST_F(AnalyticsTest, AFullQueueDropsTheNewestHitsAndSaysSoOnce)
{
    auto sender = MakeSender();
    // The thread is not running yet, so nothing drains the queue and the counts below are exact:
    // three hits fit, and the three refused ones share one line.
    sender->SetQueueCap(3);
    for (int i = 0; i < 6; ++i)
        sender->AddEvent(QStringLiteral("Hit"), QStringLiteral("App"), QString::number(i), QString());
    EXPECT_EQ(sender->QueueCount(), 3);
    ASSERT_EQ(host->Lines().size(), 1);
    EXPECT_EQ(host->Lines()[0],
        QStringLiteral("GA: 3 hits are waiting to be posted; newer hits are dropped until they are"));

    sender->Run();
    // Waits for "GA: v=" because the line about the full queue starts with "GA: " too. Counting
    // that one would end the wait a post too early.
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: v="), 3));
    QStringList values;
    // Takes what follows "&ev=", the last field of these bodies. The values 0, 1 and 2 show that
    // the oldest hits were kept and in which order they went out.
    for (const QString &body : server.Bodies())
        values.append(body.section(QStringLiteral("&ev="), 1));
    EXPECT_EQ(values, (QStringList { "0", "1", "2" }));

    // The default cap holds without a thread to drain the queue.
    auto idle = MakeSender();
    for (int i = 0; i < LogToAnalytics::kQueueCap + 50; ++i)
        idle->AddPageView(QStringLiteral("Page"));
    EXPECT_EQ(idle->QueueCount(), LogToAnalytics::kQueueCap);
}

TEST_F(AnalyticsTest, QuitWakesTheTurnAndNothingIsPostedAfterIt)
{
    auto sender = MakeSender();
    // A turn far longer than any test: only Quit can end it.
    sender->SetTurnMilliseconds(600000);
    sender->Run();
    sender->AddEvent(QStringLiteral("Never"), QStringLiteral("App"), QString(), QString());
    // Holds Quit back until the thread has counted a wake-up, so that it is tested against a
    // running thread and not one still starting.
    while (sender->WakeUps() < 1)
        std::this_thread::yield();
    sender->Quit();
    EXPECT_TRUE(sender->Wait(10000));
    EXPECT_TRUE(server.Requests().isEmpty());
    // Hits after Quit are not queued; a second Quit changes nothing.
    const int calls = host->calls.load();
    // The host's call count was read just before this. Comparing it afterwards shows that late
    // hits are turned away without the host being asked anything.
    sender->AddEvent(QStringLiteral("Late"), QStringLiteral("App"), QString(), QString());
    sender->AddPageView(QStringLiteral("Late"));
    sender->Quit();
    EXPECT_EQ(sender->QueueCount(), 0);
    EXPECT_EQ(host->calls.load(), calls);
    // A wait of zero succeeds because the thread has already ended, and asking again is allowed.
    EXPECT_TRUE(sender->Wait(0));
}

TEST_F(AnalyticsTest, QuitCancelsAPostUnderWayAndLeavesTheHostAlone)
{
    // With the last argument set, the server takes the request but holds the reply back, which
    // keeps the first post open for as long as the test needs.
    server.Route(QStringLiteral("/collect"), 200, QStringLiteral("late"), {}, true);
    auto sender = MakeSender();
    sender->Run();
    sender->AddEvent(QStringLiteral("Hanging"), QStringLiteral("App"), QString(), QString());
    sender->AddEvent(QStringLiteral("Second"), QStringLiteral("App"), QString(), QString());
    // Returns once a request is hanging, so Quit is certain to meet a post under way. The host's
    // calls are counted after this point; any later one would come from the thread after Quit.
    ASSERT_FALSE(server.WaitForHang().isEmpty());
    const int calls = host->calls.load();
    sender->Quit();
    // Well inside the application's bounded wait at Close.
    EXPECT_TRUE(sender->Wait(2000));
    EXPECT_EQ(host->calls.load(), calls);
    EXPECT_TRUE(host->Lines().isEmpty());
    // One request only: the second hit was still queued and is not posted once the first has been
    // cancelled.
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(AnalyticsTest, TheClientIdIsComputedOnceAndFollowsItsInputs)
{
    auto sender = MakeSender();
    // Eight threads race for the first use of the client id. The user name may be asked for once,
    // and all eight page views must be in the queue.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { sender->AddPageView(QStringLiteral("Threads")); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(identity.userNameCalls.load(), 1);
    EXPECT_EQ(sender->UserID(), kClientID);
    EXPECT_EQ(sender->QueueCount(), 8);

    // Another run on the same computer: the same id. Any input changed: another.
    EXPECT_EQ(MakeSender()->UserID(), kClientID);
    QStringList ids { kClientID };
    // Changes one input at a time and puts it back, so each new id comes from that input alone. A
    // new sender is needed each time, because a sender keeps the id it has computed.
    for (QString *input : { &identity.user, &identity.host, &identity.machine, &identity.uuid }) {
        const QString kept = *input;
        *input += QLatin1Char('x');
        const QString id = MakeSender()->UserID();
        EXPECT_EQ(id.size(), 28);
        EXPECT_TRUE(id.endsWith(QLatin1Char('=')));
        EXPECT_FALSE(ids.contains(id));
        ids.append(id);
        *input = kept;
    }
    // Pins the id for a user name with a non-ASCII letter and for an empty uuid. A change in how
    // the text is turned into bytes, or in how an empty part is joined, would give users a
    // different id.
    identity.user = QStringLiteral("J\u00fcrgen");
    identity.host = QStringLiteral("desk");
    identity.machine = QStringLiteral("mid");
    identity.uuid = QString();
    EXPECT_EQ(MakeSender()->UserID(), QStringLiteral("XqXKAXtHxs3d9r479bj3uAf1yuQ="));
}

TEST_F(AnalyticsTest, DevelopersAreToldApartWhateverTheLetterCase)
{
    // Takes a login from the list and changes its case. The match must still hold, so cd2 reads
    // "development" where the other tests see "production".
    identity.user = BuildSettings::AnalyticsDeveloperLogins().at(1).toUpper();
    auto sender = MakeSender();
    sender->AddEvent(QStringLiteral("Dev"), QStringLiteral("App"), QString(), QString());
    sender->Run();
    ASSERT_TRUE(host->WaitForLines(QStringLiteral("GA: "), 1));
    EXPECT_TRUE(server.Bodies()[0].contains(QStringLiteral("&cd1=12&cd2=development&t=event")));
}

} // namespace
