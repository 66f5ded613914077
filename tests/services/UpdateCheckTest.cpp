/*
 * Runs UpdaterEngine's feed check against a test server and looks at what the user would see. A
 * test routes feed documents on m_server, starts a check, and then reads the outcome from the
 * update window, the recorded dialogs, the server's request list and the log at UpdaterLogPath().
 * Checks end asynchronously, so a test waits until CheckRunning() is false or the window exists
 * before it asserts. The log, the skipped version and the dialog records outlive a single engine,
 * so loops over cases reset them or compare against a count taken beforehand.
 */
#include "services/ReleaseNotesBrowser.h"
#include "services/UpdateTestSupport.h"

#include <QFileInfo>
#include <QLabel>

namespace {

class UpdateCheckTest : public UpdateTest {
protected:
    // Gives an empty array when the log cannot be opened, so a missing log and an empty one look
    // alike here. Tests that need the difference ask QFile::exists.
    QByteArray UpdaterLog() const
    {
        QFile file(UpdaterEngine::UpdaterLogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // An engine at its second launch, set to the given feed path.
    void Launch(UpdaterEngine &engine, const QString &feedPath)
    {
        // Must come before Init: with the flag set, Init itself starts the automatic check.
        // Without it Init only takes the address, which other tests use to start the check by
        // hand.
        UpdaterEngine::SetSecondLaunchFlag(true);
        engine.Init(URL(feedPath), QString());
    }
};

TEST_F(UpdateCheckTest, ANewerVersionAtStartUpOpensTheWindowWithItsNotes)
{
    // The picture's address is on the test server, so a fetch by the notes view would go to
    // m_server, where the request list is searched for it below.
    const QString notes = QStringLiteral("<h1>What is new</h1><p>Faster weeks.</p><img src=\"%1\">")
                              .arg(URL(QStringLiteral("/picture.png")));
    m_server.Route(QStringLiteral("/notes.html"), 200, notes);
    // 1.4 is newer than the running 1.3.3 because the second number decides, 4 against 3. The
    // address, length and checksum given here are expected back unchanged from the window's
    // Download methods.
    m_server.Route(QStringLiteral("/feed.xml"), 200,
                   Feed(Item(QStringLiteral("1.4"), URL(QStringLiteral("/install")), QStringLiteral("10"),
                             MD5("0123456789"), URL(QStringLiteral("/notes.html")))));
    UpdaterEngine engine;
    Launch(engine, QStringLiteral("/feed.xml"));
    // The host looked up is the bare address; the port stays in the domain text.
    EXPECT_EQ(engine.DomainName(), QStringLiteral("127.0.0.1:%1").arg(QUrl(m_server.BaseURL()).port()));
    ASSERT_TRUE(WaitUntil([] { return UpdateWindow::Existing() != nullptr; }));
    UpdateWindow *window = UpdateWindow::Existing();
    // The notes arrive in a transfer of their own after the window exists. Both conditions are
    // needed: the transfer has ended, and its text has reached the view.
    ASSERT_TRUE(WaitUntil([&] { return !window->NotesRunning() && !window->web->toPlainText().isEmpty(); }));

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Software Update"));
    EXPECT_EQ(window->Info1->text(), QStringLiteral("A new version of tbDuzuzaririr is available!"));
    EXPECT_EQ(window->Info2->text(),
              QStringLiteral("tbDuzuzaririr 1.4 is now available\u2014you have 1.3.3. Would you like to download it now?"));
    EXPECT_TRUE(window->web->toPlainText().contains(QStringLiteral("What is new")));
    EXPECT_TRUE(window->web->toPlainText().contains(QStringLiteral("Faster weeks.")));
    EXPECT_EQ(window->DownloadURL(), URL(QStringLiteral("/install")));
    // The feed's text "10" comes back as a number, matching the ten characters of "0123456789".
    EXPECT_EQ(window->DownloadLength(), 10);
    EXPECT_EQ(window->DownloadCheckSum(), MD5("0123456789"));
    // The version is stored once it is offered, before the user has answered.
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.4"));
    EXPECT_TRUE(Shown().isEmpty());
    // The notes view fetched nothing of its own: the picture was refused.
    EXPECT_GE(window->web->RefusedResources(), 1);
    for (const QJsonObject &request : m_server.Requests())
        EXPECT_NE(request.value(QStringLiteral("path")).toString(), QStringLiteral("/picture.png"));

    // Asking again while the window is open raises it; no second fetch.
    const qsizetype requests = m_server.Requests().size();
    engine.CheckForUpdates();
    EXPECT_FALSE(engine.CheckRunning());
    EXPECT_EQ(m_server.Requests().size(), requests);
}

// Each feed is checked twice with one engine: the automatic check must add no dialog, the user's
// check exactly one.
TEST_F(UpdateCheckTest, NoNewerVersionIsReportedOnlyToTheUserWhoAsked)
{
    const QString noUpdate = QStringLiteral("You have the latest version.");
    const struct {
        const char *name;
        QString feed;
        QString skipped;
    } cases[] = {
        {"equal", Feed(Item(QStringLiteral("1.3.3"))), QString()},
        {"older", Feed(Item(QStringLiteral("1.2")) + Item(QStringLiteral("0.9"))), QString()},
        {"skipped", Feed(Item(QStringLiteral("1.4"))), QStringLiteral("1.4")},
        {"no rss", QStringLiteral("<channel/>"), QString()},
    };
    for (const auto &c : cases) {
        m_server.Route(QStringLiteral("/feed.xml"), 200, c.feed);
        // Set on every pass because the value is not held by the engine: the 1.4 of the "skipped"
        // case would otherwise carry over to the next one.
        UpdaterEngine::SetSkippedVersion(c.skipped);
        UpdaterEngine engine;
        // Dialog records pile up over the cases, so only the difference from this count says
        // anything about the current one.
        const int before = m_dialogs.Count();
        ASSERT_TRUE(RunCheck(engine, false)) << c.name;
        EXPECT_EQ(m_dialogs.Count(), before) << c.name;
        engine.Init(URL(QStringLiteral("/feed.xml")), QString());  // first launch: no check
        engine.CheckForUpdates();
        ASSERT_TRUE(WaitUntil([&] { return !engine.CheckRunning(); })) << c.name;
        ASSERT_EQ(m_dialogs.Count(), before + 1) << c.name;
        EXPECT_EQ(m_dialogs.Last().message, noUpdate) << c.name;
        EXPECT_EQ(UpdateWindow::Existing(), nullptr) << c.name;
    }
}

// The number in /rN is the number of redirects it takes to reach the feed, so /r3 sits on the
// limit and /r4 is one past it.
TEST_F(UpdateCheckTest, RedirectsUpToThreeAreFollowedOverHTTPSOnly)
{
    // This server speaks plain HTTP and holds the same valid feed. If a check did reach it, an
    // update would be offered and the request would be recorded, so a wrongly followed address
    // cannot go unnoticed.
    HTTPClientTestServer plain(false);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    const QString feed = Feed(Item(QStringLiteral("1.4"), QStringLiteral("u"), QStringLiteral("1")));
    plain.Route(QStringLiteral("/feed.xml"), 200, feed);
    m_server.Route(QStringLiteral("/feed.xml"), 200, feed);
    // Builds the chain backwards: /r1 leads to /feed.xml, /r2 to /r1, /r3 to /r2 and /r4 to /r3.
    for (int i = 1; i <= 4; ++i) {
        const QString next = i == 1 ? QStringLiteral("/feed.xml") : QStringLiteral("/r%1").arg(i - 1);
        m_server.Route(QStringLiteral("/r%1").arg(i), 302, QString(), {{QStringLiteral("Location"), URL(next)}});
    }
    // The first hop is HTTPS and only the target is not, so this tests the redirect rule apart
    // from the rule for the feed's own address.
    m_server.Route(QStringLiteral("/down"), 301, QString(),
                   {{QStringLiteral("Location"), plain.BaseURL() + QStringLiteral("/feed.xml")}});

    const struct {
        QString address;
        bool offered;
        const char *trace;  // in "Updater.log" when it failed
    } cases[] = {
        {URL(QStringLiteral("/r3")), true, ""},
        {URL(QStringLiteral("/r4")), false, "Maximum (3) redirects followed"},
        {URL(QStringLiteral("/down")), false, "HTTP/1.1 301"},
        {plain.BaseURL() + QStringLiteral("/feed.xml"), false, ""},
    };
    for (const auto &c : cases) {
        // Removed first, so that a log found after the check was written by this case.
        QFile::remove(UpdaterEngine::UpdaterLogPath());
        UpdaterEngine engine;
        engine.Init(c.address, QString());
        engine.CheckForUpdates();
        ASSERT_TRUE(WaitUntil([&] { return !engine.CheckRunning(); })) << c.address.toStdString();
        EXPECT_EQ(UpdateWindow::Existing() != nullptr, c.offered) << c.address.toStdString();
        if (c.offered) {
            // An open window makes the next CheckForUpdates raise it instead of fetching, so it
            // has to be closed before the next case.
            UpdateWindow::Existing()->close();
            EXPECT_FALSE(QFile::exists(UpdaterEngine::UpdaterLogPath()));
        } else {
            EXPECT_EQ(m_dialogs.Last().message, QStringLiteral("The update check failed. Please try again later."));
            EXPECT_TRUE(QFile::exists(UpdaterEngine::UpdaterLogPath())) << c.address.toStdString();
            EXPECT_TRUE(UpdaterLog().contains(c.trace)) << UpdaterLog().constData();
        }
    }
    EXPECT_TRUE(plain.Requests().isEmpty());  // nothing ever went out in the clear
}

// Every address is tried as an automatic and as a user's check, each with a new engine and no log.
// An empty expected message means that no dialog may appear.
TEST_F(UpdateCheckTest, FailedFetchesWriteTheirTraceAndStaySilentUnlessAsked)
{
    // The marker in the body lets the log check below show that the trace leaves response bodies
    // out.
    m_server.Route(QStringLiteral("/gone.xml"), 404, QStringLiteral("<rss>NOT-READ</rss>"));
    m_server.Route(QStringLiteral("/broken.xml"), 500, QStringLiteral("oops"));
    // One byte over the limit with status 200, so the size alone makes this check fail.
    m_server.Route(QStringLiteral("/huge.xml"), 200, QString(UpdaterEngine::kMaxFeedBytes + 1, QLatin1Char(' ')));
    m_server.Route(QStringLiteral("/empty.xml"), 200, QString());
    const struct {
        QString address;
        const char *inLog;  // empty: no log expected
        QString userMessage;
        QString automaticMessage;
    } cases[] = {
        {URL(QStringLiteral("/gone.xml")), "HTTP/1.1 404", UpdaterEngine::kCheckFailed(), QString()},
        {URL(QStringLiteral("/broken.xml")), "HTTP/1.1 500", UpdaterEngine::kCheckFailed(), QString()},
        {URL(QStringLiteral("/huge.xml")), "HTTP/1.1 200", UpdaterEngine::kCheckFailed(), QString()},
        // No host to look up: ends as a host that does not resolve.
        {QStringLiteral("https:///feed.xml"), "Could not resolve host", UpdaterEngine::kCheckFailed(), QString()},
        // An empty feed reaches the reader, which says it could not read it.
        {URL(QStringLiteral("/empty.xml")), "", UpdaterEngine::kFailedToFindUpdate(),
         UpdaterEngine::kFailedToFindUpdate()},
    };
    for (const auto &c : cases) {
        for (const bool userAsked : {false, true}) {
            QFile::remove(UpdaterEngine::UpdaterLogPath());
            UpdaterEngine engine;
            engine.Init(c.address, QString());
            const int before = m_dialogs.Count();
            ASSERT_TRUE(RunCheck(engine, userAsked)) << c.address.toStdString();
            const QString expected = userAsked ? c.userMessage : c.automaticMessage;
            if (expected.isEmpty()) {
                EXPECT_EQ(m_dialogs.Count(), before) << c.address.toStdString();
            } else {
                ASSERT_EQ(m_dialogs.Count(), before + 1) << c.address.toStdString();
                EXPECT_EQ(m_dialogs.Last().message, expected);
            }
            if (*c.inLog) {
                const QByteArray log = UpdaterLog();
                EXPECT_TRUE(log.contains(c.inLog)) << c.address.toStdString() << "\n" << log.constData();
                EXPECT_FALSE(log.contains("NOT-READ"));  // never a body
                // HTTP header lines end in CR LF, so a carriage return left here would mean the
                // line ends were not converted.
                EXPECT_FALSE(log.contains('\r'));
            } else {
                EXPECT_FALSE(QFile::exists(UpdaterEngine::UpdaterLogPath()));
            }
            EXPECT_EQ(UpdateWindow::Existing(), nullptr);
        }
    }
}

TEST_F(UpdateCheckTest, AUserCheckAskedDuringTheAutomaticOneReportsItsOutcome)
{
    m_server.Route(QStringLiteral("/feed.xml"), 200, Feed(Item(QStringLiteral("1.0"))));
    UpdaterEngine engine;
    Launch(engine, QStringLiteral("/feed.xml"));
    // Secures the premise: if no check were running yet, the next call would simply start one and
    // the test would pass without any joining.
    ASSERT_TRUE(engine.CheckRunning());
    engine.CheckForUpdates();  // joins the check under way
    ASSERT_TRUE(WaitUntil([&] { return !engine.CheckRunning(); }));
    // An automatic check is silent about version 1.0, so this one dialog shows that the user's
    // request changed how the running check reports.
    EXPECT_EQ(Shown(), QStringList{UpdaterEngine::kNoUpdate()});
    EXPECT_EQ(m_server.Requests().size(), 1);
}

// A check started while one runs (the automatic one arriving during the
// user's) joins it: no second transfer is set up on the feed while the first
// runs, and the user who asked still hears the outcome.
TEST_F(UpdateCheckTest, ACheckStartedWhileOneRunsJoinsIt)
{
    m_server.Route(QStringLiteral("/feed.xml"), 200, Feed(Item(QStringLiteral("1.0"))));
    UpdaterEngine engine;
    engine.Init(URL(QStringLiteral("/feed.xml")), QString());
    ASSERT_FALSE(engine.CheckRunning());
    // The user's check comes first here, the reverse of the previous test. The later false must
    // not undo the true, or the outcome would go unreported.
    engine.SearchUpdate(true);
    engine.SearchUpdate(false);
    ASSERT_TRUE(WaitUntil([&] { return !engine.CheckRunning(); }));
    EXPECT_EQ(Shown(), QStringList{UpdaterEngine::kNoUpdate()});
    EXPECT_EQ(m_server.Requests().size(), 1);
}

TEST_F(UpdateCheckTest, TheTraceIsKeptAsTextWhateverItsBytes)
{
    // Covers both CR LF and a lone CR, which each become one line feed. The byte e9 is é in
    // Latin-1 and is not valid UTF-8 in this position, so the expected text shows that the log is
    // converted to UTF-8 when written.
    UpdaterEngine::WriteUpdaterLog("line one\r\nline two\rline three\n\xe9t\xe9\n");
    QFile file(UpdaterEngine::UpdaterLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("line one\nline two\nline three\n\u00e9t\u00e9\n"));
}

}  // namespace
