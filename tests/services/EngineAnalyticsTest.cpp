/*
 * Runs the engine's analytics against a local test server and checks both the bodies it receives
 * and the lines in the engine's log. The fixture starts the server and registers the analytics
 * factory before a test creates its engine. Each test passes the server's address through the
 * environment, also before creating the engine that should post. Hits are sent in the background,
 * so the tests wait for a log line first and only then read what the server got.
 */
#include "core/EngineTestHelper.h"
#include "services/AnalyticsFakes.h"

#include "core/services/CoreServices.h"
#include "core/helpers/NamedStrings.h"
#include "platform/HTTPClient.h"
#include "platform/HTTPClientTestServer.h"
#include "services/LogToAnalytics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Waits (bounded) until the engine's log holds `count` lines starting with `prefix`.
bool WaitForLog(const Engine &engine, const QString &prefix, int count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The prefix is escaped, so its characters match literally, and anchored to the start of the
    // message. More than `count` lines also end the wait, so tests that need an exact number check
    // it themselves.
    while (EngineTestHelper::Messages(engine)
               .filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)))
               .size()
        < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class EngineAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        server.Route(QStringLiteral("/collect"), 200, QStringLiteral("ok"));
        HTTPClient::SetDefaultCAFile(server.CAFile());
        // The reset comes first, as it would otherwise undo the factory set on the next line.
        CoreServices::Instance().ResetToStandIns();
        CoreServices::Instance().MakeAnalytics
            = [](Engine &engine) { return LogToAnalytics::ForEngine(engine); };
    }
    void TearDown() override
    {
        // The engine stops before its services are reset. The server is a fixture member, so it
        // outlives this call.
        EngineTestHelper::Stop();
        CoreServices::Instance().ResetToStandIns();
        HTTPClient::SetDefaultCAFile(QString());
        qunsetenv("TB_ANALYTICS_HOST");
    }

    void SetCollectHost() { qputenv("TB_ANALYTICS_HOST", server.BaseURL().mid(8).toUtf8()); }

    FixedIdentity identity;
    HTTPClientTestServer server;
};

TEST_F(EngineAnalyticsTest, TheFirstStartsHitsGoOutOnceTheSettingsAreRead)
{
    SetCollectHost();
    Engine &engine = EngineTestHelper::Create();
    // Queued before the settings are read: held back, not judged by the
    // initial "on".
    engine.GA->AddPageView(QStringLiteral("Early"));
    engine.LoadSettings();
    // One early page view and three startup events make four.
    ASSERT_TRUE(WaitForLog(engine, QStringLiteral("GA: "), 4));
    const QStringList bodies = server.Bodies();
    ASSERT_EQ(bodies.size(), 4);
    EXPECT_TRUE(bodies[0].endsWith(QStringLiteral("&t=pageview&dp=services_tests%2FEarly")));
    EXPECT_TRUE(
        bodies[1].endsWith(QStringLiteral("&cd1=12&cd2=production&t=event&ec=App&ea=Startup%3AFirst+Start"
                                          "&el=Startup&ev=1")))
        << bodies[1].toStdString();
    EXPECT_TRUE(
        bodies[2].endsWith(QStringLiteral("&t=event&ec=App&ea=Startup%3AMacOS&el=Startup&ev=120304")));
    EXPECT_TRUE(bodies[3].endsWith(QStringLiteral("&t=event&ec=App&ea=Startup&el=Startup&ev=1")));
    EXPECT_TRUE(bodies[3].startsWith(QStringLiteral("v=1&tid=")));
    // The plus and equals signs must arrive percent-encoded, because a bare plus in form data
    // reads as a space.
    EXPECT_TRUE(bodies[3].contains(QStringLiteral("&cid=7C1zcxT5%2B2dkMhAS7A5iOfxuzYE%3D&")));
    EXPECT_TRUE(EngineTestHelper::Messages(engine)
                    .filter(QStringLiteral("GA: "))
                    .last()
                    .endsWith(QStringLiteral(" ea=\"Startup\" el=\"Startup\" ev=\"1\"; result: ok")));
}

TEST_F(EngineAnalyticsTest, AnalyticsOffInThePreferencesPostsNothingAndSaysSoOnce)
{
    // A first run, without a collection host, turns analytics off.
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("data"));
    {
        Engine &first = EngineTestHelper::Create(folder);
        first.LoadSettings();
        first.SetAppAnalyticsEnabled(false);
        EngineTestHelper::Stop();
    }
    // Set only now, so the first run has no way to post here and the count of one below belongs to
    // the second engine.
    SetCollectHost();
    Engine &engine = EngineTestHelper::Create(folder);
    engine.LoadSettings();
    for (int i = 0; i < 5; ++i)
        engine.GA->AddEvent(QStringLiteral("Click"), QStringLiteral("App"), QString::number(i), QString());
    // Waiting before the switch goes back on makes sure a hit was already turned away while
    // analytics was off.
    ASSERT_TRUE(WaitForLog(engine, QStringLiteral("App analytics disabled"), 1));

    // Turned on again: the next hit is the first and only one posted, and
    // the line was not repeated for the five dropped ones.
    engine.SetAppAnalyticsEnabled(true);
    engine.GA->AddEvent(QStringLiteral("After"), QStringLiteral("App"), QString(), QString());
    ASSERT_TRUE(WaitForLog(engine, QStringLiteral("GA: "), 1));
    ASSERT_EQ(server.Bodies().size(), 1);
    EXPECT_TRUE(server.Bodies()[0].endsWith(QStringLiteral("&ea=After")));
    EXPECT_EQ(EngineTestHelper::Messages(engine).filter(QStringLiteral("App analytics disabled")).size(), 1);
}

TEST_F(EngineAnalyticsTest, ClosingStopsTheSenderWithinTheBoundedWait)
{
    SetCollectHost();
    // With the last argument set, the request is left hanging. The route is replaced before the
    // engine starts, so its first hit is the one that gets stuck.
    server.Route(QStringLiteral("/collect"), 200, QStringLiteral("late"), {}, true);
    Engine &engine = EngineTestHelper::Start();
    // Proves the sender is in the middle of a request before Quit is called; otherwise the wait
    // could pass with nothing to interrupt.
    ASSERT_FALSE(server.WaitForHang().isEmpty());
    engine.GA->Quit();
    EXPECT_TRUE(engine.WaitForThreads(2000));
    // The hit never got its reply, so no line may claim it was sent.
    EXPECT_TRUE(EngineTestHelper::Messages(engine).filter(QStringLiteral("GA: ")).isEmpty());
}

} // namespace
