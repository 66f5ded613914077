/*
 * Runs HTTPClient against a real local server and checks both ends of the exchange. A test sets up
 * routes, calls Get() or Post(), then reads the outcome from the client and, where it matters,
 * what arrived from the server's request log. The server must be started before its base URL is
 * used, because the port is known only then, and client settings must be made before the request
 * they are meant for. A second server without TLS serves as the target for redirects that leave
 * https. Two tests need no server and check the time-out and URL redaction rules alone.
 */
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// GoogleTest builds a new fixture object for each test, so routes, request log and client settings
// do not carry over from one test to the next.
class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start() creates the certificate that CAFile() names, so it comes first. The certificate
        // is self-signed, and without this CA file the client would refuse the server. A failed
        // ASSERT here keeps the test body from running.
        ASSERT_TRUE(m_server.Start()) << m_server.Error().toStdString();
        m_client.SetCAFile(m_server.CAFile());
    }

    HTTPClientTestServer m_server;
    HTTPClient m_client;
};

TEST(HTTPClientRules, TimeoutIsDefaultedAndCapped)
{
    // Zero and negative values mean "not given" and select the default. The maximum itself is
    // still accepted, and larger values are lowered to it.
    const struct {
        int given;
        int used;
    } cases[] = {{0, HTTPClient::kDefaultTimeout}, {-3, HTTPClient::kDefaultTimeout}, {1, 1},
                 {30, 30}, {HTTPClient::kMaxTimeout, HTTPClient::kMaxTimeout},
                 {100000, HTTPClient::kMaxTimeout}};
    for (const auto &c : cases)
        EXPECT_EQ(HTTPClient::EffectiveTimeout(c.given), c.used) << c.given;
}

TEST(HTTPClientRules, RedactedURLsKeepNoSecrets)
{
    // User info, query and fragment are removed, while scheme, host, port and path stay, so a
    // logged URL still shows which endpoint was called.
    const struct {
        const char *url;
        const char *logged;
    } cases[] = {
        {"https://api.example.com/v1/entries", "https://api.example.com/v1/entries"},
        {"https://api.example.com/v1/entries?token=s3cret&x=1", "https://api.example.com/v1/entries"},
        {"https://user:pw@api.example.com/jobs#top", "https://api.example.com/jobs"},
        {"http://127.0.0.1:8080/a/b?c", "http://127.0.0.1:8080/a/b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTTPClient::RedactURL(QString::fromUtf8(c.url)).toStdString(), c.logged);
}

TEST_F(HTTPClientTest, RepliesOfEveryStatusComeBackWithTheirBody)
{
    // Get() returns true when a complete reply arrived, whatever its status: 404 and 500 are not
    // failures. Callers must look at Status() to learn how the server answered.
    const struct {
        const char *path;
        int status;
        const char *body;
    } cases[] = {{"/ok", 200, "{\"jobs\":[1,2]}"}, {"/missing", 404, "no such thing"},
                 {"/broken", 500, "{\"error\":\"boom\"}"}, {"/empty", 204, ""},
                 {"/unicode", 200, "Grüße €"}};
    for (const auto &c : cases)
        m_server.Route(QString::fromUtf8(c.path), c.status, QString::fromUtf8(c.body));
    // The same client makes all five requests, so the status and body of an earlier reply must not
    // show through; the empty 204 after the 500 would reveal it.
    for (const auto &c : cases) {
        EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QString::fromUtf8(c.path), 10)) << c.path;
        EXPECT_FALSE(m_client.Failed()) << m_client.ErrorMessage().toStdString();
        EXPECT_EQ(m_client.Status(), c.status) << c.path;
        EXPECT_EQ(QString::fromUtf8(m_client.Body()).toStdString(), c.body) << c.path;
    }
}

TEST_F(HTTPClientTest, PostSendsBodyContentTypeAndHeaders)
{
    m_server.Route(QStringLiteral("/entries"), 201, QStringLiteral("created"));
    m_client.SetRequestHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer one"));
    // Header names are compared without regard to case, so this replaces "Bearer one" and does not
    // add a second header.
    m_client.SetRequestHeader(QStringLiteral("authorization"), QStringLiteral("Bearer two"));
    // A line break inside a value would start a header line of its own on the wire. The client
    // drops the whole header, so neither name reaches the server.
    m_client.SetRequestHeader(QStringLiteral("X-Bad"), QStringLiteral("a\r\nX-Injected: 1"));
    const QByteArray body = "{\"entries\":[{\"text\":\"Grüße\"}]}";
    m_client.SetRequestContent(body, QStringLiteral("application/json"));
    ASSERT_TRUE(m_client.Post(m_server.BaseURL() + QStringLiteral("/entries"), 10));
    EXPECT_EQ(m_client.Status(), 201);

    // The server records a request before it answers, so the log is complete once Post() has
    // returned.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first();
    // The server stores header names in small letters, hence the lower-case lookups below.
    const QJsonObject headers = request.value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(request.value(QStringLiteral("body")).toString().toUtf8(), body);
    EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/json"));
    EXPECT_EQ(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer two"));
    EXPECT_FALSE(headers.contains(QStringLiteral("x-injected")));
    EXPECT_FALSE(headers.contains(QStringLiteral("x-bad")));
}

TEST_F(HTTPClientTest, CharactersNoURLMayHoldGoOutPercentEncoded)
{
    // Addresses joined from what a user typed: a blank, a stray "%", letters
    // beyond ASCII. Reserved characters and escapes already made keep their
    // meaning.
    const struct {
        // A "%" counts as an escape only with two hex digits after it: "%20" is kept, but in
        // "50%off" the "o" is no hex digit, so the sign becomes "%25". The literal with the UTF-8
        // bytes is split before its last "e", since "e" is a hex digit and would be read as part
        // of the "\x9f" escape.
        const char *path;
        const char *sent;
    } cases[] = {
        {"/jobs?account=acme corp", "/jobs?account=acme%20corp"},
        {"/my jobs/list", "/my%20jobs/list"},
        {"/jobs?rate=100%", "/jobs?rate=100%25"},
        {"/jobs?q=50%off", "/jobs?q=50%25off"},
        {"/jobs?team=gr\xc3\xbc\xc3\x9f" "e", "/jobs?team=gr%C3%BC%C3%9Fe"},
        {"/jobs?q=\"a|b\"", "/jobs?q=%22a%7Cb%22"},
        {"/jobs?account=acme%20corp&x=1", "/jobs?account=acme%20corp&x=1"},
        {"/jobs?a=b&c=d;e+f", "/jobs?a=b&c=d;e+f"},
    };
    for (const auto &c : cases) {
        // The log grows over the whole loop, so each case checks that it added exactly one request
        // before it reads the last entry.
        const qsizetype before = m_server.Requests().size();
        EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QString::fromUtf8(c.path), 10))
            << c.path << ": " << m_client.ErrorMessage().toStdString();
        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), before + 1) << c.path;
        EXPECT_EQ(requests.last().value(QStringLiteral("path")).toString().toStdString(), c.sent);
    }
}

TEST_F(HTTPClientTest, RedirectsStayEncrypted)
{
    // Passing false starts this server without TLS, so its base URL begins with http.
    HTTPClientTestServer plain(false);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    plain.Route(QStringLiteral("/target"), 200, QStringLiteral("plain"));
    m_server.Route(QStringLiteral("/target"), 200, QStringLiteral("secure"));
    m_server.Route(QStringLiteral("/here"), 302, QString(),
                   {{QStringLiteral("Location"), m_server.BaseURL() + QStringLiteral("/target")}});
    m_server.Route(QStringLiteral("/down"), 302, QString(),
                   {{QStringLiteral("Location"), plain.BaseURL() + QStringLiteral("/target")}});

    // A redirect from https to https is followed, and the status and body are those of the target,
    // not of the 302.
    EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/here"), 10));
    EXPECT_EQ(m_client.Status(), 200);
    EXPECT_EQ(m_client.Body(), QByteArray("secure"));

    // The target exists and would answer, so only the client's refusal can make this fail.
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/down"), 10));
    EXPECT_TRUE(m_client.Failed());
    EXPECT_NE(m_client.Body(), QByteArray("plain"));
    // The stronger check: the refusal came before anything was sent over the unencrypted
    // connection.
    EXPECT_TRUE(plain.Requests().isEmpty());

    // Plain http stays reachable when asked for directly.
    HTTPClient direct;
    EXPECT_TRUE(direct.Get(plain.BaseURL() + QStringLiteral("/target"), 10));
    EXPECT_EQ(direct.Body(), QByteArray("plain"));
}

TEST_F(HTTPClientTest, ARefusedRedirectSaysSoAndWhereItPointed)
{
    HTTPClientTestServer plain(false);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    plain.Route(QStringLiteral("/target"), 200, QStringLiteral("plain"));
    m_server.Route(QStringLiteral("/down"), 302, QString(),
        { { QStringLiteral("Location"), plain.BaseURL() + QStringLiteral("/target?token=secret") } });
    plain.Route(QStringLiteral("/files"), 301, QString(),
        { { QStringLiteral("Location"), QStringLiteral("ftp://127.0.0.1:1/week.json") } });
    const struct {
        // The first message ends in "/target)" although the Location carried "?token=secret": the
        // address is redacted before it goes into the error text. The message also tells a step
        // down to http apart from a protocol that is never followed.
        QString url;
        QString message;
    } cases[] = {
        { m_server.BaseURL() + QStringLiteral("/down"),
            QStringLiteral("Refused a redirect from https to unencrypted http (") + plain.BaseURL()
                + QStringLiteral("/target)") },
        { plain.BaseURL() + QStringLiteral("/files"),
            QStringLiteral(
                "Refused a redirect to a protocol that is not allowed (ftp://127.0.0.1:1/week.json)") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_FALSE(m_client.Get(c.url, 10));
        // 1 is libcurl's code for an unsupported protocol, and both kinds of refusal report it.
        EXPECT_EQ(m_client.ErrorCode(), 1);
        EXPECT_EQ(m_client.ErrorMessage().toStdString(), c.message.toStdString());
    }
    // Only the request that was asked for reached the plain server.
    EXPECT_EQ(plain.Requests().size(), 1);
}

TEST_F(HTTPClientTest, UnverifiedPeersAndClosedPortsFail)
{
    m_server.Route(QStringLiteral("/ok"), 200, QStringLiteral("x"));
    HTTPClient unverified;  // no CA for the throw-away certificate
    EXPECT_FALSE(unverified.Get(m_server.BaseURL() + QStringLiteral("/ok"), 10));
    EXPECT_TRUE(unverified.Failed());
    EXPECT_FALSE(unverified.ErrorMessage().isEmpty());
    // Verification fails during the TLS handshake, before the HTTP request is sent, so the server
    // has nothing to record.
    EXPECT_TRUE(m_server.Requests().isEmpty());

    const QString url = m_server.BaseURL() + QStringLiteral("/ok");
    // With the server gone its port is closed, so the CA file no longer matters and the connection
    // itself fails.
    m_server.Stop();
    EXPECT_FALSE(m_client.Get(url, 10));
    EXPECT_TRUE(m_client.Failed());
    // Status 0 means that no reply arrived at all.
    EXPECT_EQ(m_client.Status(), 0);
}

TEST_F(HTTPClientTest, DefaultCAFileReachesNewClients)
{
    m_server.Route(QStringLiteral("/ok"), 200, QStringLiteral("x"));
    // The default is set just for the construction of the client and changed again before the
    // request. That the request succeeds shows that a client takes the default when it is built,
    // and that later changes do not reach it. Resetting it at once also keeps this static setting
    // from leaking into other tests.
    HTTPClient::SetDefaultCAFile(m_server.CAFile());
    HTTPClient client;
    HTTPClient::SetDefaultCAFile(QString());
    EXPECT_TRUE(client.Get(m_server.BaseURL() + QStringLiteral("/ok"), 10))
        << client.ErrorMessage().toStdString();
}

TEST_F(HTTPClientTest, TimeOutEndsAHangingRequest)
{
    // The last argument makes the route hang: the server takes the request but does not answer.
    m_server.Route(QStringLiteral("/slow"), 200, QString(), {}, true);
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/slow"), 1));
    EXPECT_TRUE(m_client.TimedOut());
    EXPECT_TRUE(m_client.Body().isEmpty());
}

TEST_F(HTTPClientTest, ATransferThatFailsPartWayLeavesNoBody)
{
    const QString part(2000, QLatin1Char('x'));
    // Both routes announce 5000 bytes and send 2000. The first then closes the connection, the
    // second keeps it open, so one ends in a transfer error and the other in a time-out.
    m_server.RoutePartial(QStringLiteral("/cut"), part, 5000, false);
    m_server.RoutePartial(QStringLiteral("/stalled"), part, 5000, true);
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/cut"), 10));
    EXPECT_TRUE(m_client.Failed());
    // The 2000 bytes that did arrive are discarded, so a caller cannot mistake a truncated reply
    // for a full one.
    EXPECT_TRUE(m_client.Body().isEmpty()) << m_client.Body().size();

    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/stalled"), 1));
    EXPECT_TRUE(m_client.TimedOut());
    EXPECT_TRUE(m_client.Body().isEmpty()) << m_client.Body().size();

    // The next transfer is whole again.
    m_server.Route(QStringLiteral("/ok"), 200, part);
    // The same 2000 bytes, now with their true length, come through on the same client.
    EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/ok"), 10));
    EXPECT_EQ(m_client.Body().size(), part.size());
}

TEST_F(HTTPClientTest, CancelAbortsTheTransferUnderWay)
{
    m_server.Route(QStringLiteral("/slow"), 200, QString(), {}, true);
    // WaitForHang() returns once the request has reached the server, so Cancel() strikes a
    // transfer that is under way and not one that has yet to begin.
    std::thread canceller([this] {
        m_server.WaitForHang();
        m_client.Cancel();
    });
    // The time-out is far longer than the test should take, so a prompt false comes from Cancel()
    // and not from the clock.
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/slow"), 120));
    // A std::thread must be joined before it is destroyed, or the program terminates.
    canceller.join();
    EXPECT_TRUE(m_client.WasCancelled());

    // A cancelled client stays cancelled until reset; a cancel check works too.
    m_server.Route(QStringLiteral("/ok"), 200, QStringLiteral("x"));
    // The route would answer, but the earlier Cancel() still holds and makes this request fail
    // too.
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/ok"), 10));
    m_client.ResetCancel();
    // ResetCancel() has cleared the first cancellation, so the failure below can come from the
    // check alone.
    m_client.SetCancelCheck([] { return true; });
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/ok"), 10));
    EXPECT_TRUE(m_client.WasCancelled());
    // Removing the check is enough for the next request to succeed, with no ResetCancel(). Unlike
    // Cancel(), a check that returned true does not block later requests.
    m_client.SetCancelCheck({});
    EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/ok"), 10));
}

TEST_F(HTTPClientTest, AllowedProtocolsRefuseOtherSchemesAndRedirectsWithResultOne)
{
    HTTPClientTestServer plain(false);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    plain.Route(QStringLiteral("/target"), 200, QStringLiteral("plain"));
    m_server.Route(QStringLiteral("/target"), 200, QStringLiteral("secure"));
    m_server.Route(QStringLiteral("/down"), 302, QString(),
                   {{QStringLiteral("Location"), plain.BaseURL() + QStringLiteral("/target")}});
    // The list governs the first address as well as redirects, so plain http is refused even when
    // asked for directly, which the default settings allow.
    m_client.SetAllowedProtocols(QStringLiteral("https"));

    EXPECT_FALSE(m_client.Get(plain.BaseURL() + QStringLiteral("/target"), 10));
    EXPECT_EQ(m_client.ErrorCode(), 1);
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/down"), 10));
    EXPECT_EQ(m_client.ErrorCode(), 1);
    // Neither the direct request nor the redirect reached the plain server.
    EXPECT_TRUE(plain.Requests().isEmpty());
    // A refusal leaves the client usable for an address that is allowed.
    EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/target"), 10));
    EXPECT_EQ(m_client.Body(), QByteArray("secure"));
}

TEST_F(HTTPClientTest, RedirectLimitIsTheCallersAndDefaultsToFive)
{
    // /r6 -> /r5 -> ... -> /r1 -> /target
    m_server.Route(QStringLiteral("/target"), 200, QStringLiteral("arrived"));
    for (int i = 1; i <= 6; ++i) {
        // /r1 leads straight to the target, so starting at /rN takes exactly N redirects.
        const QString next = i == 1 ? QStringLiteral("/target") : QStringLiteral("/r%1").arg(i - 1);
        m_server.Route(QStringLiteral("/r%1").arg(i), 302, QString(),
                       {{QStringLiteral("Location"), m_server.BaseURL() + next}});
    }
    // With limit 3, /r3 arrives, but /r4 has used its three redirects at /r1 and fails on the
    // fourth. A limit of 0 follows none; it does not mean unlimited. The rows with -1 pin the
    // default: five arrive, six do not.
    const struct {
        int limit;  // -1: not set
        int hops;
        bool arrives;
    } cases[] = {{3, 3, true}, {3, 4, false}, {0, 1, false}, {-1, 5, true}, {-1, 6, false}};
    for (const auto &c : cases) {
        // Each case needs a fresh client, because the -1 rows rely on a limit that was never set.
        // A fresh client also needs the CA file again.
        HTTPClient client;
        client.SetCAFile(m_server.CAFile());
        if (c.limit >= 0)
            client.SetMaxRedirects(c.limit);
        const bool ok = client.Get(m_server.BaseURL() + QStringLiteral("/r%1").arg(c.hops), 10);
        EXPECT_EQ(ok, c.arrives) << c.limit << " " << c.hops;
        if (c.arrives) {
            EXPECT_EQ(client.Body(), QByteArray("arrived"));
        } else {
            EXPECT_EQ(client.ErrorCode(), 47) << c.limit << " " << c.hops;  // too many redirects
            // Checks just that the target's body was not delivered, and makes no promise that the
            // body is empty.
            EXPECT_NE(client.Body(), QByteArray("arrived"));
        }
    }
}

TEST_F(HTTPClientTest, BodyCapCutsOffALargerReply)
{
    m_server.Route(QStringLiteral("/ten"), 200, QStringLiteral("0123456789"));
    // The cap is inclusive: ten bytes pass a cap of 10 and fail one of 9. A cap of 0 permits no
    // body bytes, while -1 selects the default cap.
    const struct {
        qint64 cap;
        bool ok;
    } cases[] = {{-1, true}, {100, true}, {10, true}, {9, false}, {0, false}};
    for (const auto &c : cases) {
        m_client.SetMaxBodySize(c.cap);
        EXPECT_EQ(m_client.Get(m_server.BaseURL() + QStringLiteral("/ten"), 10), c.ok) << c.cap;
        EXPECT_EQ(m_client.BodyTooLarge(), !c.ok) << c.cap;
        // 23 is libcurl's write error, which it reports when the receiver does not accept the data
        // handed to it. BodyTooLarge() and the message below tell this cause apart from other
        // write failures.
        EXPECT_EQ(m_client.ErrorCode(), c.ok ? 0 : 23) << c.cap;
        if (c.ok) {
            EXPECT_EQ(m_client.Body(), QByteArray("0123456789"));
        } else {
            // Part of the reply may remain, but never more than the cap.
            EXPECT_LE(m_client.Body().size(), c.cap);
            EXPECT_EQ(m_client.ErrorMessage(), QStringLiteral("Reply too large"));
        }
    }
    // The last case left the cap at 0. Setting -1 restores the default, and MaxBodySize() returns
    // that real limit, not -1.
    m_client.SetMaxBodySize(-1);
    EXPECT_EQ(m_client.MaxBodySize(), HTTPClient::kDefaultMaxBody);
}

TEST_F(HTTPClientTest, ProgressReportsBytesReceivedAndAnnounced)
{
    const QString body(300000, QLatin1Char('x'));
    m_server.Route(QStringLiteral("/big"), 200, body);
    // Starting at -1 makes a handler that is never called fail the size checks below.
    qint64 lastReceived = -1;
    qint64 lastExpected = -1;
    bool backwards = false;
    // The handler holds references to this test's local variables, so it must not be called after
    // the test returns.
    m_client.SetProgressHandler([&](qint64 received, qint64 expected) {
        // Received counts may repeat, since progress can be reported without new data, but must
        // not shrink.
        if (received < lastReceived)
            backwards = true;
        lastReceived = received;
        lastExpected = expected;
    });
    ASSERT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/big"), 10));
    EXPECT_FALSE(backwards);
    EXPECT_EQ(lastReceived, body.size());
    EXPECT_EQ(lastExpected, body.size());
    // The body that moves out is the whole reply and leaves none behind.
    const QByteArray taken = m_client.TakeBody();
    EXPECT_EQ(taken.size(), body.size());
    EXPECT_TRUE(m_client.Body().isEmpty());
}

TEST_F(HTTPClientTest, TraceHoldsHeaderLinesButNoBodyAndNoCredentials)
{
    m_server.Route(QStringLiteral("/feed"), 200, QStringLiteral("BODY-TEXT-NEVER-TRACED"),
                   {{QStringLiteral("X-Reply-Mark"), QStringLiteral("seen")}});
    m_client.SetRequestHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret-a"));
    // Written in small letters to show that the credential filter does not depend on the case of
    // the name.
    m_client.SetRequestHeader(QStringLiteral("proxy-authorization"), QStringLiteral("Basic s3cret-b"));
    m_client.SetRequestHeader(QStringLiteral("X-Request-Mark"), QStringLiteral("sent"));

    ASSERT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/feed"), 10));
    EXPECT_TRUE(m_client.Trace().isEmpty());  // off unless asked for

    // Tracing covers requests made after it is enabled, so the request is repeated.
    m_client.SetTraceEnabled(true);
    ASSERT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/feed"), 10));
    const QByteArray trace = m_client.Trace();
    EXPECT_TRUE(trace.contains("GET /feed HTTP/1.1")) << trace.constData();
    EXPECT_TRUE(trace.contains("X-Request-Mark: sent"));
    EXPECT_TRUE(trace.contains("HTTP/1.1 200"));
    EXPECT_TRUE(trace.contains("X-Reply-Mark: seen"));
    EXPECT_TRUE(trace.contains("127.0.0.1"));  // libcurl's own text lines
    EXPECT_FALSE(trace.contains("BODY-TEXT-NEVER-TRACED"));
    // Both credential values contain this mark, so one search covers them. The next check lowers
    // the case of the trace, so the header names are found in any spelling.
    EXPECT_FALSE(trace.contains("s3cret"));
    EXPECT_FALSE(trace.toLower().contains("authorization"));
    // The server still got both credential headers: only the trace drops them.
    const QJsonObject headers = m_server.Requests().last().value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("authorization")).toString(), QStringLiteral("Bearer s3cret-a"));

    // A failed transfer leaves its trace too.
    EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/missing"), 10));
    EXPECT_TRUE(m_client.Trace().contains("HTTP/1.1 404"));
}

TEST_F(HTTPClientTest, LowSpeedLimitEndsAStalledTransferWithoutATotalTimeOut)
{
    m_server.Route(QStringLiteral("/stall"), 200, QString(), {}, true);
    // With the total time-out off, the 1 passed to Get() no longer limits the whole transfer.
    // Connecting keeps its own limit, and the low-speed rule alone must end the stall.
    m_client.SetTotalTimeout(false);
    m_client.SetConnectTimeout(10);
    // A transfer that stays below 1 byte per second for 1 second is ended. The hanging route sends
    // nothing and so falls under it.
    m_client.SetLowSpeedLimit(1, 1);
    EXPECT_FALSE(m_client.Get(m_server.BaseURL() + QStringLiteral("/stall"), 1));
    EXPECT_TRUE(m_client.TimedOut());
    // libcurl uses 28 for this as for other time-outs, so TimedOut() does not tell a stall from an
    // exceeded total time.
    EXPECT_EQ(m_client.ErrorCode(), 28);
    // Without a total time-out the long transfer itself is not cut short.
    m_server.Route(QStringLiteral("/ok"), 200, QString(200000, QLatin1Char('y')));
    // The low-speed limit is still set here, so this also shows that it leaves a transfer with
    // steady data alone.
    EXPECT_TRUE(m_client.Get(m_server.BaseURL() + QStringLiteral("/ok"), 1));
    EXPECT_EQ(m_client.Body().size(), 200000);
}

}  // namespace
