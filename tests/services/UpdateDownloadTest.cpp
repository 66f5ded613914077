#include "services/UpdateTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

class UpdateDownloadTest : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        m_installer = QByteArray("installer:") + QByteArray(100000, 'i');
        m_server.Route(QStringLiteral("/install"), 200, QString::fromLatin1(m_installer));
        UpdaterEngine::SetLastUpdateVersion(QStringLiteral("1.4"));
    }

    UpdateWindow &Offer(const QString &url, qint64 length, const QString &checkSum)
    {
        UpdateWindow &window = UpdateWindow::Instance();
        window.Init(QStringLiteral("1.4"), QString(), url, length, checkSum, QStringLiteral("Tracker"));
        return window;
    }

    // Clicks Install Update and waits until the download's end is handled.
    bool Install(UpdateWindow &window)
    {
        bool handled = false;
        QObject::connect(&window, &UpdateWindow::DownloadHandled, [&] { handled = true; });
        window.InstallButton->click();
        return WaitUntil([&] { return handled; });
    }

    QStringList InstallerFiles() const
    {
        return QDir(UpdateWindow::InstallerFolder()).entryList(QDir::Files, QDir::Name);
    }

    QByteArray m_installer;
};

TEST_F(UpdateDownloadTest, AVerifiedInstallerIsKeptItsFolderShownAndTheQuitAsked)
{
    // Names already taken are left alone.
    QDir().mkpath(UpdateWindow::InstallerFolder());
    for (const char *name : {"install.exe", "install1.exe"}) {
        QFile taken(UpdateWindow::InstallerFolder() + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("old");
    }
    UpdateWindow &window = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer).toUpper());
    ASSERT_TRUE(Install(window));

    const QString path = UpdateWindow::InstallerFolder() + QStringLiteral("/install2.exe");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), m_installer);
    EXPECT_EQ(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                    | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile old(UpdateWindow::InstallerFolder() + QStringLiteral("/install.exe"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(m_shownFolders, QStringList{UpdateWindow::InstallerFolder()});
    // The quit confirmation was asked (and answered "Don't Quit" here).
    ASSERT_EQ(m_dialogs.Count(), 1);
    EXPECT_EQ(m_dialogs.Last().message, QStringLiteral("Are you sure you want to quit?"));
    EXPECT_TRUE(App().Engine->AppLog().last().endsWith(QStringLiteral("User didn't quit")));
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.4"));
    EXPECT_FALSE(QFile::exists(UpdaterEngine::UpdaterLogPath()));
    // The window stays in its downloading look.
    EXPECT_TRUE(window.bar->isVisible());
    EXPECT_EQ(window.bar->value(), 100);
    EXPECT_FALSE(window.InstallButton->isVisible());
}

TEST_F(UpdateDownloadTest, TheInstallerIsCheckedAndWrittenWithoutTheMainThread)
{
    UpdateWindow &window = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer));
    bool handled = false;
    QObject::connect(&window, &UpdateWindow::DownloadHandled, [&] { handled = true; });
    window.InstallButton->click();
    // The main thread serves no event here, so nothing queued to it (the
    // transfer's end) runs: the file must still arrive, whole.
    const QString path = UpdateWindow::InstallerFolder() + QStringLiteral("/install.exe");
    const QDeadlineTimer bound(60000);
    while (!QFile::exists(path) && !bound.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(handled);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), m_installer);
    ASSERT_TRUE(WaitUntil([&] { return handled; }));
    EXPECT_EQ(m_shownFolders, QStringList{UpdateWindow::InstallerFolder()});
    EXPECT_EQ(InstallerFiles(), QStringList{QStringLiteral("install.exe")});
}

TEST_F(UpdateDownloadTest, AnInstallerThatCannotBeWrittenIsReported)
{
    // A file where the folder should be: no name in it can be made.
    QFile blocker(UpdateWindow::InstallerFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UpdateWindow &window = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer));
    ASSERT_TRUE(Install(window));
    ASSERT_EQ(m_dialogs.Count(), 1);
    EXPECT_EQ(m_dialogs.Last().message,
              QStringLiteral("Failed to write the updater to disc. No update was installed. "));
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
    EXPECT_TRUE(m_shownFolders.isEmpty());
    EXPECT_TRUE(QFileInfo(UpdateWindow::InstallerFolder()).isFile());
    EXPECT_FALSE(QFile::exists(UpdaterEngine::UpdaterLogPath()));
}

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
        EXPECT_TRUE(m_shownFolders.isEmpty()) << c.name;
        // No way back to the offer: only Cancel and the close button remain.
        EXPECT_FALSE(window.InstallButton->isVisible()) << c.name;
        EXPECT_TRUE(window.CancelButton->isVisible()) << c.name;
        window.close();
        ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; })) << c.name;
    }
    EXPECT_TRUE(plain.Requests().isEmpty());
}

TEST_F(UpdateDownloadTest, ClosingTheWindowDuringADownloadCancelsIt)
{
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
    window.EnableCancelButtonTimer_Action();
    EXPECT_TRUE(window.CancelButton->isEnabled());

    m_server.WaitForHang();
    window.CancelButton->click();
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);  // closed at once
    ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; }));  // gone once its transfer ended
    EXPECT_TRUE(m_dialogs.Records().isEmpty());
    EXPECT_TRUE(InstallerFiles().isEmpty());
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QStringLiteral("1.4"));
    EXPECT_TRUE(QFile::exists(UpdaterEngine::UpdaterLogPath()));  // the aborted transfer's trace
}

TEST_F(UpdateDownloadTest, ReturnInstallsAndEscapeRemindsLater)
{
    UpdateWindow &window = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_EQ(UpdateWindow::Existing(), nullptr);
    EXPECT_EQ(UpdaterEngine::LastUpdateVersion(), QString());
    ASSERT_TRUE(WaitUntil([] { return LiveWindows() == 0; }));

    UpdateWindow &again = Offer(URL(QStringLiteral("/install")), m_installer.size(), MD5(m_installer));
    bool handled = false;
    QObject::connect(&again, &UpdateWindow::DownloadHandled, [&] { handled = true; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&again, &enter);
    EXPECT_FALSE(again.InstallButton->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return handled; }));
    EXPECT_EQ(InstallerFiles(), QStringList{QStringLiteral("install.exe")});
}

}  // namespace
