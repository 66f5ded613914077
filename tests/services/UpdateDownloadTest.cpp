/*
 * Takes UpdateWindow from the offer through the download to its end. Offer fills the shared
 * window, a click on Install Update starts the transfer, and DownloadHandled tells that its end
 * has been dealt with; tests then check the buttons, dialogs, saved file, stored version and log.
 * Addresses handed to the desktop are collected in m_opened, and dialogs in m_dialogs. Since there
 * is one window at a time, a test that makes a second offer first closes the old window and waits
 * for LiveWindows() to fall to zero.
 */
#include "services/UpdateTestSupport.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

class UpdateDownloadTest : public UpdateTest {
protected:
    // Two routes serve the same bytes: /install for tests that don't care about the name, and
    // kFeedPath for those that check the saved file's name. The stored version starts at 1.4, so a
    // test can tell whether an outcome keeps or clears it.
    void SetUp() override
    {
        UpdateTest::SetUp();
        // Plain ASCII of 10 + 100000 = 100010 bytes, so passing it through a QString for the route
        // keeps both length and checksum.
        m_installer = QByteArray("installer:") + QByteArray(100000, 'i');
        m_server.Route(QStringLiteral("/install"), 200, QString::fromLatin1(m_installer));
        m_server.Route(kFeedPath, 200, QString::fromLatin1(m_installer));
        UpdaterEngine::SetLastUpdateVersion(QStringLiteral("1.4"));
    }

    // The reference must not be used after the window has been closed and LiveWindows() has been
    // waited for, as the object is gone by then.
    UpdateWindow &Offer(const QString &url, qint64 length, const QString &checkSum)
    {
        UpdateWindow &window = UpdateWindow::Instance();
        window.Init(QStringLiteral("1.4"), QString(), url, length, checkSum, QStringLiteral("Tracker"));
        return window;
    }

    // Clicks Install Update and waits until the download's end is handled.
    bool Install(UpdateWindow &window)
    {
        // The signal is connected before the click, so it cannot be missed. A false result means
        // the wait gave up, not that the download failed: failures are handled too and give true.
        bool handled = false;
        QObject::connect(&window, &UpdateWindow::DownloadHandled, [&] { handled = true; });
        window.InstallButton->click();
        return WaitUntil([&] { return handled; });
    }

    // Lists files only, sorted by name; a folder that does not exist gives an empty list.
    QStringList InstallerFiles() const
    {
        return QDir(UpdateWindow::InstallerFolder()).entryList(QDir::Files, QDir::Name);
    }

    // The bytes served, and also the source of the expected size, checksum and file content.
    QByteArray m_installer;
    // Where the feed puts the package, and the name it has there.
    const QString kFeedPath = QStringLiteral("/releases/tbduzuzaririr_1.4.0_amd64.deb");
    const QString kFeedName = QStringLiteral("tbduzuzaririr_1.4.0_amd64.deb");
};

TEST_F(UpdateDownloadTest, AVerifiedFileKeepsTheFeedsNameAndTheWindowSaysWhereItIs)
{
    // Names already taken are left alone.
    QDir().mkpath(UpdateWindow::InstallerFolder());
    // With the feed's name and its "-1" form both taken, the download has to end up as "-2". The
    // content "old" shows later that the taken file was not overwritten.
    for (const QString &name : {kFeedName, QStringLiteral("tbduzuzaririr_1.4.0_amd64-1.deb")}) {
        QFile taken(UpdateWindow::InstallerFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("old");
    }
    // The checksum is given in upper case, so the comparison has to ignore case.
    UpdateWindow &window = Offer(URL(kFeedPath), m_installer.size(), MD5(m_installer).toUpper());
    ASSERT_TRUE(Install(window));

    const QString path = UpdateWindow::InstallerFolder() + QStringLiteral("/tbduzuzaririr_1.4.0_amd64-2.deb");
    EXPECT_EQ(window.SavedPath(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), m_installer);
    // The mask picks out the execute right for anyone and the read and write rights for others.
    // The result must be zero: the package cannot be run directly, and other users can neither
    // read nor change it.
    EXPECT_EQ(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                    | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile old(UpdateWindow::InstallerFolder() + QLatin1Char('/') + kFeedName);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(UpdateWindow::InstallerFolder() + QStringLiteral("/install.exe")));

    // The window names the place and offers the two roads; nothing is handed
    // to the desktop and no quit is asked before the user picks one.
    // A long path is cut in its middle to fit the line; the tool tip has it whole.
    const QStringList lines = window.Info2->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << window.Info2->text().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("The update has been downloaded and checked. It is saved as:"));
    // Only the two ends of the path are compared because its middle may have been cut. The width
    // is then measured in pixels with the label's own font.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("/tmp/"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/Updates/tbduzuzaririr_1.4.0_amd64-2.deb"))) << lines[1].toStdString();
    EXPECT_LE(window.Info2->fontMetrics().horizontalAdvance(lines[1]), window.Info2->width());
    EXPECT_EQ(window.Info2->toolTip(), path);
    EXPECT_TRUE(window.OpenButton->isVisible());
    // As the default button, Open is also what Return presses.
    EXPECT_TRUE(window.OpenButton->isDefault());
    EXPECT_TRUE(window.ShowInFolderButton->isVisible());
    EXPECT_TRUE(window.CloseButton->isVisible());
    EXPECT_TRUE(window.CloseButton->isEnabled());
    EXPECT_FALSE(window.bar->isVisible());
    EXPECT_FALSE(window.CancelButton->isVisible());
    EXPECT_FALSE(window.InstallButton->isVisible());
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(m_dialogs.Records().isEmpty());
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.4"));
    EXPECT_FALSE(QFile::exists(UpdaterEngine::UpdaterLogPath()));
    EXPECT_TRUE(App().Engine->AppLog().join(QLatin1Char('\n')).contains(QStringLiteral("Update downloaded to ") + path));

    // Saves a picture of the window only when TB_SCREENSHOT_DIR is set; the test's result does not
    // depend on it.
    const QString shots = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window.grab().save(shots + QStringLiteral("/update-window-downloaded.png"));
    }
}

TEST_F(UpdateDownloadTest, OpenAndShowInFolderGoToTheDesktopAndOnlyThenIsTheQuitAsked)
{
    UpdateWindow &window = Offer(URL(kFeedPath), m_installer.size(), MD5(m_installer));
    ASSERT_TRUE(Install(window));
    const QString path = window.SavedPath();
    ASSERT_EQ(path, UpdateWindow::InstallerFolder() + QLatin1Char('/') + kFeedName);
    const QString quit = QStringLiteral("Are you sure you want to quit?");

    window.OpenButton->click();
    // The desktop gets the saved file as a local file URL. The quit question comes only after the
    // desktop has taken it.
    EXPECT_EQ(m_opened, QStringList{QUrl::fromLocalFile(path).toString()});
    // Asked, and answered "Don't Quit" here: the window stays as it was.
    EXPECT_EQ(Shown(), QStringList{quit});
    EXPECT_TRUE(App().Engine->AppLog().last().endsWith(QStringLiteral("User didn't quit")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.OpenButton->isVisible());

    // This hands over the folder, not the file, and asks to quit a second time.
    window.ShowInFolderButton->click();
    EXPECT_EQ(m_opened.last(), QUrl::fromLocalFile(UpdateWindow::InstallerFolder()).toString());
    EXPECT_EQ(Shown(), (QStringList{quit, quit}));

    // A desktop that takes neither says so, and asks no quit.
    m_desktopTakes = false;
    window.OpenButton->click();
    EXPECT_EQ(Shown(), (QStringList{quit, quit, QStringLiteral("Failed to launch the updater. Error 1")}));
    // The refused attempt is recorded as well, which makes three: Open, Show in Folder, and Open
    // again.
    EXPECT_EQ(m_opened.size(), 3);

    // Close works, and so does Escape's road to it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the window stops being the existing one at
    // once. The object itself goes later, which is why LiveWindows() needs a wait.
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);
    ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; }));
    EXPECT_TRUE(QFile::exists(path));  // the user's to run later
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.4"));
}

TEST_F(UpdateDownloadTest, TheFeedsFileNameIsMadeSafeAndNeverTakesAnExistingFile)
{
    // The name is the last path segment without query or fragment, decoded and then cleaned.
    // Encoded slashes and control characters become underscores and leading dots are dropped, so
    // "../../evil.sh" gives "_.._evil.sh". When nothing is left, as with "..", the name is
    // "update".
    const struct {
        const char *url;
        const char *name;
    } names[] = {
        {"https://u.example.org/r/tb_1.4_amd64.deb", "tb_1.4_amd64.deb"},
        {"https://u.example.org/r/tb%201.4.AppImage?token=x#f", "tb 1.4.AppImage"},
        {"https://u.example.org/r/..%2F..%2Fevil.sh", "_.._evil.sh"},
        {"https://u.example.org/r/.hidden", "hidden"},
        {"https://u.example.org/r/..", "update"},
        {"https://u.example.org/r/", "update"},
        {"https://u.example.org", "update"},
        {"https://u.example.org/r/a%0Ab%00c.deb", "a_b_c.deb"},
    };
    for (const auto &c : names)
        EXPECT_EQ(UpdateWindow::FileNameFromURL(QString::fromUtf8(c.url)), QString::fromUtf8(c.name)) << c.url;
    // 300 letters and ".deb" make 304 characters, which are cut to 200.
    EXPECT_EQ(UpdateWindow::FileNameFromURL(QStringLiteral("https://u.example.org/") + QString(300, QLatin1Char('x'))
                                            + QStringLiteral(".deb")).size(),
              200);

    const QString folder = TestEnvironment::NewFolder(QStringLiteral("updates"));
    // The number goes before the extension, counting up from 1 until a name is free. ".tar.xz"
    // stays together as one extension, while the dot in "1.4" does not start one: "tb-1.4.tar.xz"
    // becomes "tb-1.4-1.tar.xz". A name without an extension gets the number at its end.
    const struct {
        const char *name;
        QStringList existing;
        const char *chosen;
    } choices[] = {
        {"tb.deb", {}, "tb.deb"},
        {"tb.deb", {"tb.deb", "tb-1.deb"}, "tb-2.deb"},
        {"tb-1.4.tar.xz", {"tb-1.4.tar.xz"}, "tb-1.4-1.tar.xz"},
        {"update", {"update"}, "update-1"},
    };
    for (const auto &c : choices) {
        // Emptied for each case so that only the files listed in it are in the way. This removes
        // the folder itself too, so it has to be made again.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString &name : c.existing) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(UpdateWindow::FindTempFile(folder, QString::fromUtf8(c.name)),
                  folder + QLatin1Char('/') + QString::fromUtf8(c.chosen))
            << c.name;
    }
    // A link in the way, even one to nothing, is taken too.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // QFile::exists follows links and says false for one whose target is missing. A search relying
    // on it alone would take "tb.deb" as free, and writing there would go through the link.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/tb.deb")));
    EXPECT_EQ(UpdateWindow::FindTempFile(folder, QStringLiteral("tb.deb")), folder + QStringLiteral("/tb-1.deb"));
}

TEST_F(UpdateDownloadTest, TheInstallerIsCheckedAndWrittenWithoutTheMainThread)
{
    UpdateWindow &window = Offer(URL(kFeedPath), m_installer.size(), MD5(m_installer));
    bool handled = false;
    // Connected by hand because the wait in Install() would serve the main thread's events, which
    // this test must hold back.
    QObject::connect(&window, &UpdateWindow::DownloadHandled, [&] { handled = true; });
    window.InstallButton->click();
    // The main thread serves no event here, so nothing queued to it (the
    // transfer's end) runs: the file must still arrive, whole.
    const QString path = UpdateWindow::InstallerFolder() + QLatin1Char('/') + kFeedName;
    // The time limit turns a file that never arrives into a failed assertion instead of an endless
    // loop.
    const QDeadlineTimer bound(60000);
    while (!QFile::exists(path) && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(QFile::exists(path));
    // Still false although the file exists: the checking and writing did not depend on the main
    // thread being told that the transfer had ended.
    EXPECT_FALSE(handled);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read as soon as the name shows up, so the file may appear under its final name only when it
    // is complete.
    EXPECT_EQ(file.readAll(), m_installer);
    // Events are served again from here, so the queued end arrives and the window learns the path.
    ASSERT_TRUE(WaitUntil([&] { return handled; }));
    EXPECT_EQ(window.SavedPath(), path);
    // Exactly one file: no partial or temporary one stays beside it.
    EXPECT_EQ(InstallerFiles(), QStringList{kFeedName});
}

TEST_F(UpdateDownloadTest, AnInstallerThatCannotBeWrittenIsReported)
{
    // A file where the folder should be: no name in it can be made.
    QFile blocker(UpdateWindow::InstallerFolder());
    // Opening for writing creates the file, and a path that is a file cannot also be made a
    // folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UpdateWindow &window = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer));
    ASSERT_TRUE(Install(window));
    ASSERT_EQ(m_dialogs.Count(), 1);
    // The space at the end is part of the expected text.
    EXPECT_EQ(m_dialogs.Last().message,
              QStringLiteral("Failed to write the updater to disc. No update was installed. "));
    // A failed write clears the stored version, unlike a wrong length or checksum, which leave it
    // in place.
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(QFileInfo(UpdateWindow::InstallerFolder()).isFile());
    // Nothing to open: Close alone, and it works.
    EXPECT_FALSE(window.OpenButton->isVisible());
    EXPECT_FALSE(window.ShowInFolderButton->isVisible());
    EXPECT_FALSE(window.CancelButton->isVisible());
    ASSERT_TRUE(window.CloseButton->isVisible());
    window.CloseButton->click();
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);
    // The transfer itself succeeded, so there is no trace to keep; a failure on disc is reported
    // by the dialog alone.
    EXPECT_FALSE(QFile::exists(UpdaterEngine::UpdaterLogPath()));
}

// The failures fall into two groups. An HTTP error or a refused address clears the stored version
// and leaves a log; a complete transfer with the wrong length or checksum does neither. In both
// groups no file remains and only Close is offered.
TEST_F(UpdateDownloadTest, FailedDownloadsGiveTheirMessages)
{
    HTTPClientTestServer plain(false);
    ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
    plain.Route(QStringLiteral("/install"), 200, QString::fromLatin1(m_installer));
    m_server.Route(QStringLiteral("/missing"), 404, QStringLiteral("no"));
    m_server.Route(QStringLiteral("/broken"), 500, QStringLiteral("no"));
    m_server.Route(QStringLiteral("/busy"), 503, QStringLiteral("no"));
    const QString network = QStringLiteral("Download failed with a network error.\n\n");
    const QString length = QStringLiteral("Failed to download file. We got less bytes than we should.");
    const QString checksum = QStringLiteral("Failed to download file. The file does not match the checksum.");
    const qint64 size = m_installer.size();
    const QString md5 = MD5(m_installer);
    const struct {
        const char *name;
        QString url;
        qint64 length;
        QString md5;
        QString message;
        bool versionCleared;
        bool logged;
    } cases[] = {
        {"404", URL(QStringLiteral("/missing")), size, md5,
         network + QStringLiteral("Result: 0 Response: 404\nFile not found on server."), true, true},
        {"500", URL(QStringLiteral("/broken")), size, md5,
         network + QStringLiteral("Result: 0 Response: 500\nInternal Server Error."), true, true},
        {"503", URL(QStringLiteral("/busy")), size, md5,
         network + QStringLiteral("Result: 0 Response: 503\nService Unavailable."), true, true},
        {"plain http", plain.BaseURL() + QStringLiteral("/install"), size, md5,
         network + QStringLiteral("Result: 1 Response: 0\n"), true, true},
        {"shorter than announced", URL(QStringLiteral("/install")), size + 1, md5, length, false, false},
        {"longer than announced", URL(QStringLiteral("/install")), size - 1, md5, length, false, false},
        {"no length", URL(QStringLiteral("/install")), 0, md5, length, false, false},
        {"wrong checksum", URL(QStringLiteral("/install")), size, MD5("other"), checksum, false, false},
        {"no checksum", URL(QStringLiteral("/install")), size, QString(), checksum, false, false},
    };
    for (const auto &c : cases) {
        // Log and stored version are put back for each case, as an earlier one may have written
        // the first and cleared the second.
        QFile::remove(UpdaterEngine::UpdaterLogPath());
        UpdaterEngine::SetLastUpdateVersion(QStringLiteral("1.4"));
        const int before = m_dialogs.Count();
        UpdateWindow &window = Offer(c.url, c.length, c.md5);
        ASSERT_TRUE(Install(window)) << c.name;
        ASSERT_EQ(m_dialogs.Count(), before + 1) << c.name;
        EXPECT_EQ(m_dialogs.Last().message.toStdString(), c.message.toStdString()) << c.name;
        EXPECT_EQ(UpdaterEngine::LastUpdateVersion().isEmpty(), c.versionCleared) << c.name;
        EXPECT_EQ(QFile::exists(UpdaterEngine::UpdaterLogPath()), c.logged) << c.name;
        EXPECT_TRUE(InstallerFiles().isEmpty()) << c.name;
        EXPECT_TRUE(m_opened.isEmpty()) << c.name;
        // No way back to the offer, and neither a full bar nor a Cancel with
        // nothing to cancel: a Close that works at once.
        EXPECT_FALSE(window.InstallButton->isVisible()) << c.name;
        EXPECT_FALSE(window.bar->isVisible()) << c.name;
        EXPECT_FALSE(window.CancelButton->isVisible()) << c.name;
        EXPECT_FALSE(window.OpenButton->isVisible()) << c.name;
        // A timer still running could enable Cancel after the download has already ended.
        EXPECT_FALSE(window.EnableCancelButtonTimer->isActive()) << c.name;
        ASSERT_TRUE(window.CloseButton->isVisible()) << c.name;
        ASSERT_TRUE(window.CloseButton->isEnabled()) << c.name;
        window.CloseButton->click();
        EXPECT_EQ(UpdateWindow::Existing(), nullptr) << c.name;
        // The next case fills the shared window again, so this one has to be gone first.
        ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; })) << c.name;
    }
    // Shows that the plain HTTP address was refused before anything was sent, not after an answer.
    EXPECT_TRUE(plain.Requests().isEmpty());
}

TEST_F(UpdateDownloadTest, ClosingTheWindowDuringADownloadCancelsIt)
{
    // The last argument makes the server hold the reply open, so the transfer is still running
    // when Cancel is clicked.
    m_server.Route(QStringLiteral("/hang"), 200, QString(), {}, true);
    UpdateWindow &window = Offer(URL(QStringLiteral("/hang")), 10, MD5("0123456789"));
    window.InstallButton->click();
    EXPECT_TRUE(window.DownloadRunning());
    // Cancel is shown at once but only usable after its timer.
    EXPECT_TRUE(window.CancelButton->isVisible());
    EXPECT_FALSE(window.CancelButton->isEnabled());
    EXPECT_TRUE(window.EnableCancelButtonTimer->isActive());
    EXPECT_EQ(window.EnableCancelButtonTimer->interval(), 2000);
    EXPECT_TRUE(window.EnableCancelButtonTimer->isSingleShot());
    // Calls the timer's handler directly instead of waiting out the two seconds.
    window.EnableCancelButtonTimer_Action();
    EXPECT_TRUE(window.CancelButton->isEnabled());

    // Makes sure the request has reached the server, so that Cancel breaks off a transfer under
    // way and not one still about to start.
    m_server.WaitForHang();
    window.CancelButton->click();
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);  // closed at once
    ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; }));  // gone once its transfer ended
    // Cancelling is the user's own choice and brings no error dialog. It also keeps the stored
    // version, unlike a network failure.
    EXPECT_TRUE(m_dialogs.Records().isEmpty());
    EXPECT_TRUE(InstallerFiles().isEmpty());
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.4"));
    EXPECT_TRUE(QFile::exists(UpdaterEngine::UpdaterLogPath()));  // the aborted transfer's trace
}

// Both keys are sent to the window itself, so it has to act on them without any button holding the
// focus.
TEST_F(UpdateDownloadTest, ReturnInstallsAndEscapeRemindsLater)
{
    UpdateWindow &window = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);
    // Escape on an offer not yet taken clears the stored version. After a finished download the
    // same key leaves it at 1.4.
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
    ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; }));

    UpdateWindow &again = Offer(URL(kFeedPath), m_installer.size(), MD5(m_installer));
    bool handled = false;
    QObject::connect(&again, &UpdateWindow::DownloadHandled, [&] { handled = true; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&again, &enter);
    // Already hidden when sendEvent returns, which shows that Return started the installation by
    // itself.
    EXPECT_FALSE(again.InstallButton->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return handled; }));
    EXPECT_EQ(InstallerFiles(), QStringList{kFeedName});
}

}  // namespace
