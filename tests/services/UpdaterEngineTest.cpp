#include "services/AppcastNode.h"
#include "services/UpdateTestSupport.h"

#include <QSettings>
#include <QTranslator>

namespace {

TEST(UpdaterRules, VersionIsNewerComparesDigitRunsOfAnyLength)
{
    const struct {
        const char *mine;
        const char *theirs;
        bool newer;
    } cases[] = {
        {"1.3", "1.3.1", true},
        {"1.3.9", "1.3.10", true},
        {"1.3.10", "1.3.9", false},
        {"1.3", "1.3.0", true},  // the longer list wins a tie
        {"1.3.0", "1.3", false},
        {"1.3", "1-3", false},
        {"1.3.3", "1.3.3.0", true},
        {"2.0", "2.0b3", true},  // 2, 0, 3
        {"2.0b3", "2.0", false},
        {"1.2", "Release 1.3", true},
        {"Release 1.2", "1.2", false},
        {"1.010", "1.10", false},  // leading zeros have no weight
        {"1.0010", "1.11", true},
        {"", "1", true},
        {"abc", "", false},
        {"1.3.3", "", false},
        {"1.123456789012345678901234567890", "1.123456789012345678901234567891", true},
        {"1.123456789012345678901234567891", "1.123456789012345678901234567890", false},
        {"99999999999999999999999999999", "100000000000000000000000000000", true},
        {"100000000000000000000000000000", "99999999999999999999999999999", false},
        {"9223372036854775808", "9223372036854775807", false},  // past the 64-bit range
        {"1.000000000000000000000000000002", "1.2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdaterEngine::VersionIsNewer(QString::fromUtf8(c.mine), QString::fromUtf8(c.theirs)), c.newer)
            << c.mine << " vs " << c.theirs;
}

TEST(UpdaterRules, FindDomainNameKeepsPortAndUserPart)
{
    const struct {
        const char *url;
        const char *domain;
    } cases[] = {
        {"https://updates.example.org/releases/feed.xml", "updates.example.org"},
        {"https://updates.example.org", "updates.example.org"},
        {"https://user@updates.example.org:8443/feed.xml", "user@updates.example.org:8443"},
        {"updates.example.org/feed.xml", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdaterEngine::FindDomainName(QString::fromUtf8(c.url)).toStdString(), c.domain) << c.url;
}

TEST(UpdaterRules, ProxyTextFromTheCarrier)
{
    const struct {
        const char *address;
        int port;
        const char *text;
    } cases[] = {{"proxy.local", 3128, "proxy.local:3128"}, {"proxy.local", 0, "proxy.local"},
                 {"proxy.local", -1, "proxy.local"}, {"", 3128, ""}};
    for (const auto &c : cases) {
        UpdateHTTPSocket socket;
        socket.HTTPProxyAddress = QString::fromUtf8(c.address);
        socket.HTTPProxyPort = c.port;
        EXPECT_EQ(socket.ProxyText().toStdString(), c.text);
    }
}

TEST(UpdaterRules, SystemProxyComesWithoutCredentials)
{
    const QByteArray saved = qgetenv("https_proxy");
    qputenv("https_proxy", "http://someone:s3cret@127.0.0.1:3128");
    UpdateHTTPSocket socket;
    UpdaterEngine::SetSocketProxy(socket, QStringLiteral("https://updates.example.org/feed.xml"));
    if (saved.isEmpty())
        qunsetenv("https_proxy");
    else
        qputenv("https_proxy", saved);
    EXPECT_EQ(socket.HTTPProxyAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket.HTTPProxyPort, 3128);
    EXPECT_FALSE(socket.ProxyText().contains(QStringLiteral("s3cret")));

    UpdateHTTPSocket direct;
    UpdaterEngine::SetSocketProxy(direct, QStringLiteral("https://updates.example.org/feed.xml"));
    EXPECT_TRUE(direct.ProxyText().isEmpty());
}

class UpdaterPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(UpdaterEngine::PrefsFile()); }
};

TEST_F(UpdaterPrefsTest, FreshValuesAndTheirStoredForms)
{
    EXPECT_TRUE(UpdaterEngine::PrefsFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/')));
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
    EXPECT_FALSE(UpdaterEngine::SecondLaunchFlag());
    UpdaterEngine engine;
    EXPECT_TRUE(engine.AutomaticallyCheckForUpdates());

    const struct {
        const char *key;
        const char *stored;
        bool reads;
    } cases[] = {
        {"SecondLaunchFlag", "true", true},   {"SecondLaunchFlag", "TRUE", true},
        {"SecondLaunchFlag", "1", false},     {"SecondLaunchFlag", "yes", false},
        {"SecondLaunchFlag", "false", false}, {"automaticallyChecksForUpdates", "false", false},
        {"automaticallyChecksForUpdates", "FALSE", false}, {"automaticallyChecksForUpdates", "no", true},
        {"automaticallyChecksForUpdates", "0", true},      {"automaticallyChecksForUpdates", "true", true},
    };
    for (const auto &c : cases) {
        UpdaterEngine::SavePrefValue(QString::fromUtf8(c.key), QString::fromUtf8(c.stored));
        const bool read = QString::fromUtf8(c.key) == QStringLiteral("SecondLaunchFlag")
                              ? UpdaterEngine::SecondLaunchFlag()
                              : engine.AutomaticallyCheckForUpdates();
        EXPECT_EQ(read, c.reads) << c.key << "=" << c.stored;
    }

    engine.SetAutomaticallyCheckForUpdates(false);
    EXPECT_EQ(UpdaterEngine::LoadPrefValue(QStringLiteral("automaticallyChecksForUpdates")), QStringLiteral("false"));
    engine.SetAutomaticallyCheckForUpdates(true);
    EXPECT_EQ(UpdaterEngine::LoadPrefValue(QStringLiteral("automaticallyChecksForUpdates")), QStringLiteral("true"));

    UpdaterEngine::SetLastUpdateVersion(QStringLiteral("2.0"));
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("2.0"));
    UpdaterEngine::SetLastUpdateVersion(QString());
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
}

TEST_F(UpdaterPrefsTest, EachWriteReachesTheFileAndOtherKindsReadEmpty)
{
    UpdaterEngine::SetLastUpdateVersion(QStringLiteral("1.4"));
    // Another reader of the file sees the write at once.
    QFile file(UpdaterEngine::PrefsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("LastUpdateVersion=1.4"));
    file.close();

    {
        QSettings other(UpdaterEngine::PrefsFile(), QSettings::IniFormat);
        other.setValue(QStringLiteral("LastUpdateVersion"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        other.setValue(QStringLiteral("SecondLaunchFlag"), 1);
    }
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
    EXPECT_FALSE(UpdaterEngine::SecondLaunchFlag());
}

// ---- reading the feed ----

class FeedReadingTest : public UpdateTest {
protected:
    struct Outcome {
        QString offered;  // version shown in the window, empty when none
        qint64 length = -1;
        QStringList dialogs;
        QStringList exceptions;  // "Update exception: " lines logged
    };

    Outcome Read(const QString &xml)
    {
        const int dialogsBefore = m_dialogs.Count();
        const qsizetype logBefore = App().Engine->AppLogCount();
        UpdaterEngine engine;
        engine.Init(QStringLiteral("https:///unused"), QString());
        Outcome outcome;
        const bool offered = engine.GotXML(xml.toUtf8());
        if (UpdateWindow *window = UpdateWindow::Existing()) {
            outcome.offered = window->Version();
            outcome.length = window->DownloadLength();
            window->close();
            WaitUntil([] { return LiveWindows() == 0; });
        }
        EXPECT_EQ(offered, !outcome.offered.isEmpty());
        const QList<DialogRecord> records = m_dialogs.Records();
        for (int i = dialogsBefore; i < records.size(); ++i)
            outcome.dialogs.append(records.at(i).message);
        const QStringList log = App().Engine->AppLog();
        for (qsizetype i = logBefore; i < log.size(); ++i) {
            if (log.at(i).contains(QStringLiteral("Update exception: ")))
                outcome.exceptions.append(log.at(i));
        }
        return outcome;
    }
};

TEST_F(FeedReadingTest, BadAndOddFeedsGiveTheirOutcomes)
{
    const QString failed = UpdaterEngine::kFailedToFindUpdate();
    QString deep;
    for (int i = 0; i < 20000; ++i)
        deep += QStringLiteral("<x>");
    for (int i = 0; i < 20000; ++i)
        deep += QStringLiteral("</x>");
    const struct {
        QString name;
        QString xml;
        QString offered;
        qint64 length;
        QStringList dialogs;
        int exceptions;
    } cases[] = {
        {"empty", "", "", -1, {failed}, 0},
        {"malformed", "<rss><channel><item>", "", -1, {failed}, 0},
        {"not xml", "Service temporarily unavailable", "", -1, {failed}, 0},
        {"no rss", "<feed><channel>" + Item("9.0") + "</channel></feed>", "", -1, {}, 0},
        {"no items", Feed(""), "", -1, {}, 0},
        {"only older and equal", Feed(Item("1.3.2") + Item("1.3.3") + Item("1.0")), "", -1, {}, 0},
        {"newest first", Feed(Item("1.5", "u", "10") + Item("1.4")), "1.5", 10, {}, 0},
        {"oldest first", Feed(Item("1.0") + Item("1.4", "u", "7") + Item("1.5")), "1.4", 7, {}, 0},
        {"equal then newer", Feed(Item("1.3.3") + Item("1.3.4", "u", "3")), "1.3.4", 3, {}, 0},
        {"trailing zero is newer", Feed(Item("1.3.3.0", "u", "1")), "1.3.3.0", 1, {}, 0},
        {"no enclosure passed over",
         Feed("<item><title>broken</title></item>" + Item("1.4", "u", "5")), "1.4", 5, {}, 1},
        {"short version shown", Feed(Item("140", "u", "5", "", "", "1.4 beta")), "1.4 beta", 5, {}, 0},
        {"short version does not make equal newer", Feed(Item("1.3.3", "u", "5", "", "", "1.3.3 b")), "", -1, {}, 0},
        {"empty version", Feed(Item("")), "", -1, {}, 0},
        {"length with fraction", Feed(Item("1.4", "u", "12.9")), "1.4", 12, {}, 0},
        {"length not a number", Feed(Item("1.4", "u", "twelve")), "1.4", 0, {}, 0},
        {"length missing", Feed(Item("1.4", "u")), "1.4", 0, {}, 0},
        {"length beyond any file", Feed(Item("1.4", "u", "1e30")), "1.4", 0, {}, 0},
        {"names in capitals",
         "<RSS><CHANNEL><ITEM><Enclosure sparkle:version=\"1.4\" lengthWin64=\"2\"/></ITEM></CHANNEL></RSS>", "1.4",
         2, {}, 0},
        {"undeclared prefix", "<rss><channel>" + Item("1.4", "u", "4") + "</channel></rss>", "1.4", 4, {}, 0},
        {"two channels", "<rss><channel>" + Item("1.0") + "</channel><channel>" + Item("1.6", "u", "6")
                             + "</channel></rss>", "1.6", 6, {}, 0},
        {"deeply nested", "<rss><channel>" + deep + "</channel></rss>", "", -1, {}, 0},
        {"thirty digits", Feed(Item("1.3.123456789012345678901234567890", "u", "9")),
         "1.3.123456789012345678901234567890", 9, {}, 0},
    };
    for (const auto &c : cases) {
        const Outcome outcome = Read(c.xml);
        EXPECT_EQ(outcome.offered, c.offered) << c.name.toStdString();
        EXPECT_EQ(outcome.length, c.length) << c.name.toStdString();
        EXPECT_EQ(outcome.dialogs, c.dialogs) << c.name.toStdString();
        EXPECT_EQ(outcome.exceptions.size(), c.exceptions) << c.name.toStdString();
        if (!c.offered.isEmpty()) {
            EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), c.offered) << c.name.toStdString();
        }
    }
}

TEST_F(FeedReadingTest, ASkippedVersionAndAnythingUpToItIsPassedOver)
{
    const QString feed = Feed(Item("1.4", "u", "4") + Item("1.5", "u", "5"));
    EXPECT_EQ(Read(feed).offered, QStringLiteral("1.4"));
    UpdaterEngine::SetSkippedVersion(QStringLiteral("1.4"));
    EXPECT_EQ(Read(feed).offered, QStringLiteral("1.5"));
    EXPECT_EQ(Read(Feed(Item("1.4") + Item("1.3.9"))).offered, QString());
    UpdaterEngine::SetSkippedVersion(QStringLiteral("1.5"));
    EXPECT_EQ(Read(feed).offered, QString());
    // LastUpdateVersion keeps its own meaning: the last version offered.
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.5"));
}

// Answers the language lookups as a localization for English would.
class EnglishLookup : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "UpdaterEngine" && QByteArray(sourceText) == "kLanguage")
            return QStringLiteral("en");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

TEST_F(FeedReadingTest, ReleaseNotesLinkFollowsTheLanguageRules)
{
    auto item = [](const QString &links) {
        AppcastNode document;
        QString error;
        EXPECT_TRUE(AppcastNode::Parse(("<item>" + links + "</item>").toUtf8(), document, error))
            << error.toStdString();
        return document.Children.front();
    };
    const QString de = QStringLiteral("<releaseNotesLink xml:lang=\"de\">https://x/de</releaseNotesLink>");
    const QString fr = QStringLiteral("<sparkle:releaseNotesLink xml:lang=\"fr\">https://x/fr</sparkle:releaseNotesLink>");
    const QString en = QStringLiteral("<releaseNotesLink xml:lang=\"EN\">https://x/en</releaseNotesLink>");
    const QString plain = QStringLiteral("<releaseNotesLink> https://x/any </releaseNotesLink>");
    const struct {
        QString links;
        const char *english;  // with an English lookup installed
        const char *fallback;  // with the "?" fallback
    } cases[] = {
        {de + plain + en, " https://x/any ", " https://x/any "},
        {de + en + plain, "https://x/en", " https://x/any "},
        {de + fr, "https://x/de", "https://x/de"},
        {"", "", ""},
        {"<releaseNotesLink xml:lang=\"de\"/>" + fr, "", ""},
    };
    EXPECT_EQ(UpdaterEngine::kLanguage(), QStringLiteral("?"));
    for (const auto &c : cases)
        EXPECT_EQ(UpdaterEngine::FindDescriptionURL(item(c.links)).toStdString(), c.fallback) << c.links.toStdString();
    EnglishLookup english;
    QCoreApplication::installTranslator(&english);
    EXPECT_EQ(UpdaterEngine::kLanguage(), QStringLiteral("en"));
    for (const auto &c : cases)
        EXPECT_EQ(UpdaterEngine::FindDescriptionURL(item(c.links)).toStdString(), c.english) << c.links.toStdString();
    QCoreApplication::removeTranslator(&english);
}

TEST_F(FeedReadingTest, InitNamesTheApplicationAndRunsNoCheckAtTheFirstLaunch)
{
    const struct {
        const char *executable;
        const char *name;
    } cases[] = {
        {"tbDuzuzaririr.debug", "tbDuzuzaririr"},
        {"Setup.EXE", "Setup"},
        {"tool.debug.debug", "tool.debug"},
        {"my.application", "mylication"},
    };
    for (const auto &c : cases) {
        QFile::remove(UpdaterEngine::PrefsFile());
        UpdaterEngine::SetExecutableName(QString::fromUtf8(c.executable));
        UpdaterEngine engine;
        engine.Init(URL(QStringLiteral("/feed.xml")), QString());
        EXPECT_EQ(engine.AppName().toStdString(), c.name);
        EXPECT_FALSE(engine.CheckRunning());  // first launch: no check
        EXPECT_TRUE(UpdaterEngine::SecondLaunchFlag());
    }
    UpdaterEngine named;
    named.Init(URL(QStringLiteral("/feed.xml")), QStringLiteral("Tracker"));
    EXPECT_EQ(named.AppName(), QStringLiteral("Tracker"));
    EXPECT_TRUE(WaitUntil([&] { return !named.CheckRunning(); }));
    EXPECT_TRUE(m_server.Requests().size() == 1);  // the second launch checked

    // No stored "false": checked; stored "false": not.
    named.SetAutomaticallyCheckForUpdates(false);
    UpdaterEngine off;
    off.Init(URL(QStringLiteral("/feed.xml")), QString());
    EXPECT_FALSE(off.CheckRunning());
    EXPECT_EQ(m_server.Requests().size(), 1);

    // The feed address can be replaced for a run.
    qputenv(UpdaterEngine::kFeedVariable, URL(QStringLiteral("/other.xml")).toUtf8());
    UpdaterEngine replaced;
    replaced.Init(URL(QStringLiteral("/feed.xml")), QString());
    qunsetenv(UpdaterEngine::kFeedVariable);
    EXPECT_EQ(replaced.URL(), URL(QStringLiteral("/other.xml")));
}

}  // namespace
