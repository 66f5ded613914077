#include "core/menus/MenuBars.h"
#include "services/ReleaseNotesBrowser.h"
#include "services/UpdateTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

class UpdateWindowTest : public UpdateTest {};

TEST_F(UpdateWindowTest, MarkersAreReplacedOnceEachInTheirOrder)
{
    const struct {
        const char *version;
        const char *name;
        const char *info1;
        const char *info2;
    } cases[] = {
        {"2.0", "Tracker", "A new version of Tracker is available!",
         "Tracker 2.0 is now available\u2014you have 1.3.3. Would you like to download it now?"},
        {"%1 beta", "A%3B", "A new version of A%3B is available!",
         "A%3B %1 beta is now available\u2014you have 1.3.3. Would you like to download it now?"},
        {"2.0", "100% Tracker", "A new version of 100% Tracker is available!",
         "100% Tracker 2.0 is now available\u2014you have 1.3.3. Would you like to download it now?"},
    };
    for (const auto &c : cases) {
        UpdateWindow &window = UpdateWindow::Instance();
        window.Init(QString::fromUtf8(c.version), QString(), QString(), 0, QString(), QString::fromUtf8(c.name));
        EXPECT_EQ(window.Info1->text().toStdString(), c.info1);
        EXPECT_EQ(window.Info2->text().toStdString(), c.info2);
        // The same window takes the next offer.
        EXPECT_EQ(UpdateWindow::Existing(), &window);
    }
    EXPECT_EQ(UpdateWindow::Existing()->ReleaseNotesLabel->text(), QStringLiteral("Release notes:"));
    EXPECT_TRUE(UpdateWindow::Existing()->ReleaseNotesLabel->isVisible());
}

TEST_F(UpdateWindowTest, TheChoicesKeepOrForgetTheOfferedVersion)
{
    const struct {
        const char *choice;
        const char *lastVersion;
        const char *skipped;
    } cases[] = {{"later", "", ""}, {"skip", "1.4", "1.4"}, {"close", "1.4", ""}};
    for (const auto &c : cases) {
        QFile::remove(UpdaterEngine::PrefsFile());
        UpdaterEngine::SetLastUpdateVersion(QStringLiteral("1.4"));
        UpdateWindow &window = UpdateWindow::Instance();
        window.Init(QStringLiteral("1.4"), QString(), QString(), 0, QString(), QStringLiteral("Tracker"));
        const QString choice = QString::fromUtf8(c.choice);
        if (choice == QStringLiteral("later"))
            window.LaterButton->click();
        else if (choice == QStringLiteral("skip"))
            window.SkipButton->click();
        else
            window.close();
        EXPECT_EQ(UpdateWindow::Existing(), nullptr) << c.choice;
        ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; })) << c.choice;
        EXPECT_EQ(UpdaterEngine::LastUpdateVersion().toStdString(), c.lastVersion) << c.choice;
        EXPECT_EQ(UpdaterEngine::SkippedVersion().toStdString(), c.skipped) << c.choice;
    }
}

TEST_F(UpdateWindowTest, LayoutFollowsTheWindowSizeAndLooksRight)
{
    m_server.Route(QStringLiteral("/notes.html"), 200,
                   QStringLiteral("<h2>Version 1.4</h2><ul><li>Weeks open faster.</li>"
                                  "<li>Publishing shows its progress.</li></ul>"
                                  "<p>See <a href=\"https://example.org/more\">the full list</a>.</p>"));
    UpdateWindow &window = UpdateWindow::Instance();
    window.Init(QStringLiteral("1.4"), URL(QStringLiteral("/notes.html")), URL(QStringLiteral("/install")), 10,
                QString(), QStringLiteral("tbDuzuzaririr"));
    ASSERT_TRUE(WaitUntil([&] { return !window.NotesRunning() && !window.web->toPlainText().isEmpty(); }));

    EXPECT_EQ(window.Content->size(), QSize(600, 400));
    EXPECT_EQ(window.Content->minimumSize(), QSize(64, 64));
    EXPECT_EQ(window.web->geometry(), QRect(20, 110, 560, 238));
    EXPECT_EQ(window.InstallButton->geometry(), QRect(402, 360, 178, 20));
    EXPECT_TRUE(window.InstallButton->isDefault());
    EXPECT_FALSE(window.bar->isVisible());
    EXPECT_FALSE(window.CancelButton->isVisible());
    EXPECT_EQ(window.bar->geometry().top(), window.SkipButton->geometry().top());
    EXPECT_EQ(window.CancelButton->geometry(), QRect(430, 360, 150, 20));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);

    const QString shots = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window.grab().save(shots + QStringLiteral("/update-window.png"));
    }

    window.resize(800, 500 + window.Content->y());
    WaitUntil([&] { return window.web->width() == 760; }, 5000);
    EXPECT_EQ(window.web->geometry(), QRect(20, 110, 760, 338));
    EXPECT_EQ(window.Info2->geometry(), QRect(20, 46, 760, 30));
    EXPECT_EQ(window.InstallButton->geometry(), QRect(602, 460, 178, 20));
    EXPECT_EQ(window.SkipButton->geometry(), QRect(226, 460, 202, 20));
    EXPECT_EQ(window.bar->geometry(), QRect(20, 460, 598, 20));
    if (!shots.isEmpty()) {
        window.InstallButton_Action();  // the downloading look (the download is refused: no checksum)
        WaitUntil([&] { return !window.DownloadRunning(); });
        window.grab().save(shots + QStringLiteral("/update-window-downloading.png"));
    }
}

TEST_F(UpdateWindowTest, TheApplicationsBarStandsAboveTheDesignedContentAndClosesTheWindow)
{
    UpdateWindow &window = UpdateWindow::Instance();
    window.Init(QStringLiteral("1.4"), QString(), URL(QStringLiteral("/install")), 10, QString(),
                QStringLiteral("tbDuzuzaririr"));
    ASSERT_TRUE(WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    MainMenuBar *bar = window.Menu();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GT(bar->height(), 0);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 600, bar->height()));
    EXPECT_EQ(window.Content->geometry(), QRect(0, bar->height(), 600, 400));
    EXPECT_EQ(window.InstallButton->mapTo(window.Content, QPoint(0, 0)), QPoint(402, 360));
    for (const char *name : {"FileClose", "FileQuit", "EditCopy", "EditSelectAll"})
        EXPECT_TRUE(bar->Item(QString::fromLatin1(name))) << name;

    // Close Window, as the keyboard sends it, closes the window as its close
    // box does: the offer goes and nothing is remembered for the version.
    QApplication::setActiveWindow(&window);
    window.InstallButton->setFocus();
    QTest::keyClick(window.InstallButton, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window.Closed());
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);
    EXPECT_TRUE(UpdaterEngine::SkippedVersion().isEmpty());
}

TEST_F(UpdateWindowTest, TheStatusMenuCommandRunsTheCheckAndSaysItsOutcome)
{
    m_server.Route(QStringLiteral("/feed.xml"), 200, Feed(Item(QStringLiteral("1.3.3"))));
    auto engine = std::make_shared<UpdaterEngine>();
    CoreServices::Instance().Updater = engine;
    qputenv(UpdaterEngine::kFeedVariable, URL(QStringLiteral("/feed.xml")).toUtf8());
    App().Engine->StartUpdater();  // first launch: no check
    qunsetenv(UpdaterEngine::kFeedVariable);
    EXPECT_FALSE(engine->CheckRunning());
    EXPECT_TRUE(m_server.Requests().isEmpty());

    App().Engine->DoMenuItem(109);  // "Check for updates..."
    ASSERT_TRUE(WaitUntil([&] { return !engine->CheckRunning(); }));
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("You have the latest version.")});
    // No internal-error line at start-up or for the check.
    for (const QString &line : App().Engine->AppLog())
        EXPECT_FALSE(line.contains(QStringLiteral("Internal error"))) << line.toStdString();
    CoreServices::Instance().ResetToStandIns();
}

// A web link in the release notes goes to the desktop; with no browser to
// take it the user is told its address. Other kinds of link go nowhere.
TEST_F(UpdateWindowTest, ReleaseNotesLinksGoToTheBrowserOrTellTheirAddress)
{
    ReleaseNotesBrowser notes;
    const struct {
        const char *link;
        bool desktopTakes;
        bool handedOver;
        int boxes;
    } cases[] = {
        {"https://updates.example.org/notes/2.0.html", true, true, 0},
        {"https://updates.example.org/notes/2.0.html", false, true, 1},
        {"file:///etc/passwd", false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        m_opened.clear();
        m_desktopTakes = c.desktopTakes;
        const int before = m_dialogs.Count();
        emit notes.anchorClicked(QUrl(QString::fromLatin1(c.link)));
        EXPECT_EQ(m_opened, c.handedOver ? QStringList{QString::fromLatin1(c.link)} : QStringList());
        ASSERT_EQ(m_dialogs.Count() - before, c.boxes);
        if (c.boxes > 0) {
            EXPECT_TRUE(m_dialogs.Last().message.contains(QString::fromLatin1(c.link)))
                << m_dialogs.Last().message.toStdString();
        }
    }
}

}  // namespace
