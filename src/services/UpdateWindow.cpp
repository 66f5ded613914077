#include "services/UpdateWindow.h"

#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/menus/MenuBars.h"
#include "platform/CheckedSaveFile.h"
#include "platform/DesktopServices.h"
#include "platform/HTTPRequestWorker.h"
#include "platform/MessageBox.h"
#include "platform/WindowLayout.h"
#include "services/ReleaseNotesBrowser.h"
#include "services/UpdaterEngine.h"

#include <QAction>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

UpdateWindow *s_instance = nullptr;

// Release notes: a page, not a download.
constexpr qint64 kMaxNotesBytes = 2 * 1024 * 1024;
constexpr int kNotesTimeoutSeconds = 30;
// Names tried before the folder is taken as unusable.
constexpr int kMaxInstallerNames = 100000;
// Longer names are cut from the front: the extension tells the desktop what
// opens the file.
constexpr qsizetype kMaxFileNameLength = 200;

QString ReplaceFirst(QString text, const QString &marker, const QString &value)
{
    const qsizetype at = text.indexOf(marker);
    if (at >= 0)
        text.replace(at, marker.size(), value);
    return text;
}

QFont PixelFont(int pixels, bool bold)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString Text(const char *name, const QString &english)
{
    return UpdaterEngine::Localized("UpdateWindow", name, english);
}

}  // namespace

UpdateWindow &UpdateWindow::Instance()
{
    if (!s_instance)
        s_instance = new UpdateWindow();
    return *s_instance;
}

UpdateWindow *UpdateWindow::Existing()
{
    return s_instance;
}

UpdateWindow::UpdateWindow()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(kUpdateWindowTitle());
    // The application's bar above the content; the content has the designed
    // size and the window grows by the bar's height.
    m_menu = new MainMenuBar(this);
    Content = m_menu->StandAboveContent();
    // Close Window (Ctrl+W) closes the window as its close box does.
    connect(m_menu->Item(QStringLiteral("FileClose")), &QAction::triggered, this, &QWidget::close);
    Content->setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // At once, not when the window is first shown: the bar's height is known
    // only once the frame has placed it.
    layout()->activate();
    resize(600, 400 + Content->y());
    // The frame places the content when the window is shown; the controls
    // below measure their edges against its size now.
    Content->resize(600, 400);

    auto label = [this](const QString &text, int x, int y, int w, int h, const QFont &font, bool wrap) {
        auto *control = new QLabel(text, Content);
        control->setGeometry(x, y, w, h);
        control->setFont(font);
        control->setWordWrap(wrap);
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control->setTextInteractionFlags(Qt::NoTextInteraction);
        return control;
    };
    Info1 = label(kNewUpdateAvailable(), 20, 14, 560, 20, PixelFont(13, true), false);
    Info2 = label(kXIsAvailable(), 20, 46, 560, 30, PixelFont(11, false), true);
    ReleaseNotesLabel = label(kReleaseNotesLabel(), 20, 82, 263, 16, PixelFont(11, false), false);

    web = new ReleaseNotesBrowser(Content);
    web->setGeometry(20, 110, 560, 238);

    auto button = [this](const QString &caption, int x, int y, int w, int h) {
        auto *control = new QPushButton(caption, Content);
        control->setGeometry(x, y, w, h);
        control->setAutoDefault(false);
        return control;
    };
    SkipButton = button(kSkipThisVersion(), 26, 360, 202, 20);
    LaterButton = button(kRemindMeLater(), 240, 360, 150, 20);
    InstallButton = button(kInstallUpdate(), 402, 360, 178, 20);
    InstallButton->setDefault(true);

    // The progress bar and Cancel are designed below the window and open on
    // the buttons' row, taking the place of the three buttons.
    bar = new QProgressBar(Content);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setGeometry(20, SkipButton->y(), 398, 20);
    bar->hide();
    CancelButton = button(kCancel(), 430, SkipButton->y(), 150, 20);
    CancelButton->hide();
    // Once the download has ended: three buttons of Cancel's size on the same
    // row, the last in Cancel's place.
    ShowInFolderButton = button(kShowInFolder(), 110, SkipButton->y(), 150, 20);
    OpenButton = button(kOpen(), 270, SkipButton->y(), 150, 20);
    CloseButton = button(kClose(), 430, SkipButton->y(), 150, 20);
    for (QPushButton *control : {ShowInFolderButton, OpenButton, CloseButton})
        control->hide();

    EnableCancelButtonTimer = new QTimer(this);
    EnableCancelButtonTimer->setInterval(2000);
    EnableCancelButtonTimer->setSingleShot(true);

    setTabOrder(web, InstallButton);
    setTabOrder(InstallButton, LaterButton);
    setTabOrder(LaterButton, SkipButton);
    setTabOrder(SkipButton, CancelButton);
    setTabOrder(CancelButton, ShowInFolderButton);
    setTabOrder(ShowInFolderButton, OpenButton);
    setTabOrder(OpenButton, CloseButton);

    m_layout = new WindowLayout(this);
    m_layout->Lock(Info1, true, true, true, false);
    m_layout->Lock(Info2, true, true, true, false);
    m_layout->Lock(ReleaseNotesLabel, true, true, true, false);
    m_layout->Lock(web, true, true, true, true);
    for (QWidget *control : {static_cast<QWidget *>(SkipButton), static_cast<QWidget *>(LaterButton),
                             static_cast<QWidget *>(InstallButton), static_cast<QWidget *>(CancelButton),
                             static_cast<QWidget *>(ShowInFolderButton), static_cast<QWidget *>(OpenButton),
                             static_cast<QWidget *>(CloseButton)})
        m_layout->Lock(control, false, false, true, true);
    m_layout->Lock(bar, true, false, true, true);

    connect(InstallButton, &QPushButton::clicked, this, &UpdateWindow::InstallButton_Action);
    connect(LaterButton, &QPushButton::clicked, this, &UpdateWindow::LaterButton_Action);
    connect(SkipButton, &QPushButton::clicked, this, &UpdateWindow::SkipButton_Action);
    connect(CancelButton, &QPushButton::clicked, this, &UpdateWindow::CancelButton_Action);
    connect(EnableCancelButtonTimer, &QTimer::timeout, this, &UpdateWindow::EnableCancelButtonTimer_Action);
    connect(OpenButton, &QPushButton::clicked, this, &UpdateWindow::OpenButton_Action);
    connect(ShowInFolderButton, &QPushButton::clicked, this, &UpdateWindow::ShowInFolderButton_Action);
    connect(CloseButton, &QPushButton::clicked, this, &UpdateWindow::CloseButton_Action);
}

UpdateWindow::~UpdateWindow()
{
    if (s_instance == this)
        s_instance = nullptr;
    // A transfer's thread may still be writing into this window: it is
    // cancelled and joined before any field goes.
    m_download.reset();
    m_notes.reset();
}

void UpdateWindow::Init(const QString &version, const QString &releaseNotesURL, const QString &downloadURL,
                        qint64 downloadLength, const QString &checkSum, const QString &appName)
{
    setWindowTitle(kUpdateWindowTitle());
    m_version = version;
    m_downloadURL = downloadURL;
    m_downloadLength = downloadLength;
    m_downloadCheckSum = checkSum;
    Info1->setText(ReplaceFirst(kNewUpdateAvailable(), QStringLiteral("%"), appName));
    // "%3" first: a version or name that itself holds a marker stays as it is.
    QString info = ReplaceFirst(kXIsAvailable(), QStringLiteral("%3"), UpdaterEngine::RunningVersion());
    info = ReplaceFirst(info, QStringLiteral("%2"), version);
    info = ReplaceFirst(info, QStringLiteral("%1"), appName);
    Info2->setText(info);
    m_releaseNotesURL = releaseNotesURL;
    LoadReleaseNotes();
    show();
    raise();
    activateWindow();
}

// ---- release notes ----

bool UpdateWindow::NotesRunning() const
{
    return m_notes && m_notes->Running();
}

void UpdateWindow::LoadReleaseNotes()
{
    if (NotesRunning()) {
        // The fetch under way ends soon; its end starts the one asked for now.
        m_notes->Cancel();
        return;
    }
    web->clear();
    m_notesFetched = m_releaseNotesURL;
    const QString url = m_releaseNotesURL.trimmed();
    if (url.isEmpty())
        return;
    if (!m_notes) {
        m_notes = std::make_unique<HTTPRequestWorker>();
        connect(m_notes.get(), &HTTPRequestWorker::Finished, this, &UpdateWindow::NotesFinished);
    }
    UpdateHTTPSocket proxy;
    UpdaterEngine::SetSocketProxy(proxy, url);
    HTTPClient &client = m_notes->Client();
    UpdaterEngine::CURLConfigure(client, proxy);
    client.SetTraceEnabled(false);
    client.SetTotalTimeout(true);
    client.SetMaxBodySize(kMaxNotesBytes);
    m_notes->StartGet(url, kNotesTimeoutSeconds);
}

void UpdateWindow::NotesFinished()
{
    if (m_closed) {
        DeleteWhenIdle();
        return;
    }
    if (m_notesFetched != m_releaseNotesURL) {
        LoadReleaseNotes();
        return;
    }
    // What the notes page shows when it cannot be had is left empty: the
    // offer stands without it.
    const HTTPClient &client = m_notes->Client();
    if (client.ErrorCode() == 0 && client.Status() == 200)
        web->ShowNotes(m_notes->Client().TakeBody());
    emit NotesShown();
}

// ---- buttons ----

void UpdateWindow::InstallButton_Action()
{
    if (m_downloadRunning || !InstallButton->isVisible())
        return;
    InstallButton->hide();
    LaterButton->hide();
    SkipButton->hide();
    bar->show();
    CancelButton->setEnabled(false);
    CancelButton->show();
    CancelButton->setDefault(false);
    EnableCancelButtonTimer->start();
    sock = UpdateHTTPSocket();
    UpdaterEngine::SetSocketProxy(sock, m_downloadURL);
    CURLStartDownload();
}

void UpdateWindow::LaterButton_Action()
{
    UpdaterEngine::SetLastUpdateVersion(QString());
    close();
}

void UpdateWindow::SkipButton_Action()
{
    // Remembered under its own key, so the reader passes over this version
    // (and anything older) from now on.
    UpdaterEngine::SetSkippedVersion(m_version);
    close();
}

void UpdateWindow::CancelButton_Action()
{
    close();
}

void UpdateWindow::EnableCancelButtonTimer_Action()
{
    CancelButton->setEnabled(true);
}

void UpdateWindow::OpenButton_Action()
{
    if (m_savedPath.isEmpty())
        return;
    HandedToDesktop(DesktopServices::OpenUrl(QUrl::fromLocalFile(m_savedPath)));
}

void UpdateWindow::ShowInFolderButton_Action()
{
    if (m_savedPath.isEmpty())
        return;
    HandedToDesktop(DesktopServices::OpenUrl(QUrl::fromLocalFile(QFileInfo(m_savedPath).absolutePath())));
}

void UpdateWindow::CloseButton_Action()
{
    close();
}

void UpdateWindow::HandedToDesktop(bool taken)
{
    if (!taken) {
        MessageBox(ReplaceFirst(kFailedToLaunchUpdater(), QStringLiteral("%"), QStringLiteral("1")));
        return;
    }
    // The installer replaces the running program: the quit is asked as the
    // status menu's Quit asks it. Declined, the window stays as it is, its
    // buttons still working.
    App().Quit(0);
}

void UpdateWindow::ShowEnded(bool saved)
{
    EnableCancelButtonTimer->stop();
    bar->hide();
    CancelButton->hide();
    CloseButton->setEnabled(true);
    CloseButton->show();
    if (!saved) {
        CloseButton->setDefault(true);
        return;
    }
    // The whole path is in the tool tip; the line shows as much as fits.
    const QString shownPath = Info2->fontMetrics().elidedText(QDir::toNativeSeparators(m_savedPath), Qt::ElideMiddle,
                                                              Info2->width());
    Info2->setText(ReplaceFirst(kUpdateSaved(), QStringLiteral("%1"), shownPath));
    Info2->setToolTip(QDir::toNativeSeparators(m_savedPath));
    ShowInFolderButton->show();
    OpenButton->show();
    OpenButton->setDefault(true);
    OpenButton->setFocus();
}

void UpdateWindow::reject()
{
    if (LaterButton->isVisible())
        LaterButton_Action();
    else if (CloseButton->isVisible())
        CloseButton_Action();
    else if (CancelButton->isVisible() && CancelButton->isEnabled())
        CancelButton_Action();
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    Event_Close();
    event->accept();
}

void UpdateWindow::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (s_instance == this)
        s_instance = nullptr;
    EnableCancelButtonTimer->stop();
    if (m_download && m_download->Running())
        m_download->Cancel();
    if (m_notes && m_notes->Running())
        m_notes->Cancel();
    DeleteWhenIdle();
}

void UpdateWindow::DeleteWhenIdle()
{
    // A transfer's end still reaches this window after it closed; the window
    // goes once nothing is under way.
    if (m_closed && !m_downloadRunning && !NotesRunning())
        deleteLater();
}

// ---- download ----

void UpdateWindow::CURLStartDownload()
{
    if (m_download && m_download->Running())
        return;  // its thread still reads what the last start handed it
    if (!m_download) {
        m_download = std::make_unique<HTTPRequestWorker>();
        connect(m_download.get(), &HTTPRequestWorker::Progress, this, &UpdateWindow::CURLProgress);
        connect(m_download.get(), &HTTPRequestWorker::Finished, this, &UpdateWindow::CURLDownloadFinished);
    }
    // The thread gets copies: the window's own fields belong to the main
    // thread.
    const Expected expected{m_downloadLength, m_downloadCheckSum, InstallerFolder(), FileNameFromURL(m_downloadURL)};
    m_download->SetAfterTransfer([this, expected](HTTPClient &client) {
        m_received = ReceivedFile();
        if (client.ErrorCode() != 0 || client.Status() != 200)
            return;
        m_received = SockPageReceived(client.TakeBody(), expected, [&client] { return client.Cancelled(); });
    });
    HTTPClient &client = m_download->Client();
    UpdaterEngine::CURLConfigure(client, sock);
    // A slow line must still finish a large installer: only the connect
    // time-out and the low-speed limit apply. Nothing beyond the announced
    // length is taken in.
    client.SetTotalTimeout(false);
    client.SetMaxBodySize(m_downloadLength > 0 ? m_downloadLength : 0);
    m_downloadRunning = m_download->StartGet(m_downloadURL, 0);
}

void UpdateWindow::CURLProgress(qint64 received, qint64 expected)
{
    if (m_closed) {
        if (m_download)
            m_download->Cancel();
        return;
    }
    const qint64 total = expected > 0 ? expected : m_downloadLength;
    if (total <= 0)
        return;
    const qint64 percent = qBound(qint64(0), received * 100 / total, qint64(100));
    bar->setValue(int(percent));
}

void UpdateWindow::CURLDownloadFinished()
{
    m_downloadRunning = false;
    HTTPClient &client = m_download->Client();
    const int result = client.ErrorCode();
    const int status = client.Status();

    if (result == 0 && status == 200) {
        const ReceivedFile received = std::exchange(m_received, ReceivedFile());
        if (m_closed) {
            // Closed while the file was being written: nothing is kept.
            if (received.verdict == ReceivedFile::Verdict::Written)
                QFile::remove(received.path);
            DeleteWhenIdle();
        } else {
            InstallerReceived(received);
            emit DownloadHandled();
        }
        return;
    }
    if (client.BodyTooLarge() && status == 200) {
        // More bytes than the feed announced: refused as a file of the wrong
        // length, without holding the rest of it.
        client.TakeBody();
        if (m_closed) {
            DeleteWhenIdle();
            return;
        }
        ShowEnded(false);
        MessageBox(kFailedToDownloadFile());
        emit DownloadHandled();
        return;
    }

    UpdaterEngine::WriteUpdaterLog(client.Trace());
    client.TakeBody();
    if (m_closed) {
        DeleteWhenIdle();
        return;
    }
    UpdaterEngine::SetLastUpdateVersion(QString());
    ShowEnded(false);
    if (result == 42) {
        emit DownloadHandled();
        return;
    }
    QString detail;
    switch (result) {
    case 5:
        detail = QStringLiteral("Failed to find IP for proxy server.");
        break;
    case 6:
        detail = QStringLiteral("Failed to find IP for update server.");
        break;
    case 7:
        detail = QStringLiteral("Failed to connect to server.");
        break;
    case 27:
        detail = QStringLiteral("Out of memory.");
        break;
    default:
        break;
    }
    if (status == 404)
        detail = QStringLiteral("File not found on server.");
    else if (status == 500)
        detail = QStringLiteral("Internal Server Error.");
    else if (status == 503)
        detail = QStringLiteral("Service Unavailable.");
    MessageBox(kNetworkError() + QStringLiteral("\n\nResult: ") + QString::number(result)
               + QStringLiteral(" Response: ") + QString::number(status) + QStringLiteral("\n") + detail);
    emit DownloadHandled();
}

UpdateWindow::ReceivedFile UpdateWindow::SockPageReceived(QByteArray content, const Expected &expected,
                                                          const std::function<bool()> &dropped)
{
    if (content.size() != expected.length)
        return {ReceivedFile::Verdict::WrongLength, QString()};
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    if (expected.checkSum.isEmpty() || digest.compare(expected.checkSum, Qt::CaseInsensitive) != 0)
        return {ReceivedFile::Verdict::WrongCheckSum, QString()};
    if (dropped())
        return {};
    const QString path = FindTempFile(expected.folder, expected.fileName);
    const bool written = !path.isEmpty() && CheckedSaveFile::WriteWhole(path, content);
    content = QByteArray();  // the file is on disk: let the memory go now
    if (!written)
        return {ReceivedFile::Verdict::NotWritten, QString()};
    // Kept for the user to run: readable by the owner only, never executable.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {ReceivedFile::Verdict::Written, path};
}

void UpdateWindow::InstallerReceived(const ReceivedFile &received)
{
    if (received.verdict != ReceivedFile::Verdict::Written)
        ShowEnded(false);
    switch (received.verdict) {
    case ReceivedFile::Verdict::NotReceived:
        return;
    case ReceivedFile::Verdict::WrongLength:
        MessageBox(kFailedToDownloadFile());
        return;
    case ReceivedFile::Verdict::WrongCheckSum:
        MessageBox(kFailedToDownloadFile2());
        return;
    case ReceivedFile::Verdict::NotWritten:
        UpdaterEngine::SetLastUpdateVersion(QString());
        MessageBox(kFailedToWriteUpdater());
        return;
    case ReceivedFile::Verdict::Written:
        break;
    }
    if (App().Engine)
        App().Engine->Log(QStringLiteral("APP"), QStringLiteral("Update downloaded to ") + received.path, false);
    m_savedPath = received.path;
    ShowEnded(true);
}

QString UpdateWindow::InstallerFolder()
{
    const QString data = App().Engine ? App().Engine->DataFolder() : Engine::DefaultDataFolder();
    return data + QStringLiteral("/Updates");
}

QString UpdateWindow::FileNameFromURL(const QString &url)
{
    // The last part of the path as it travels, then decoded: decoded, it may
    // hold what no file name may: a slash ("%2F"), a NUL, line breaks.
    const QString encoded = QUrl(url).path(QUrl::FullyEncoded);
    QString name = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    if (name.size() > kMaxFileNameLength)
        name = name.right(kMaxFileNameLength);
    // Neither hidden nor "." or "..".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("update") : name;
}

QString UpdateWindow::FindTempFile(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || !QDir().mkpath(folder))
        return QString();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The number goes before the extension, ".tar.xz" counted as one.
    static const QRegularExpression tarSuffix(QStringLiteral("\\.tar\\.[^.]+$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString base = fileName;
    QString suffix;
    const QRegularExpressionMatch tar = tarSuffix.match(fileName);
    const qsizetype dot = tar.hasMatch() ? tar.capturedStart() : fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        base = fileName.left(dot);
        suffix = fileName.mid(dot);
    }
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString candidate = folder + QLatin1Char('/') + fileName;
    for (int counter = 1; taken(candidate); ++counter) {
        if (counter > kMaxInstallerNames)
            return QString();
        candidate = folder + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(counter) + suffix;
    }
    return candidate;
}

// ---- texts ----

QString UpdateWindow::kUpdateWindowTitle() { return Text("kUpdateWindowTitle", QStringLiteral("Software Update")); }
QString UpdateWindow::kNewUpdateAvailable()
{
    return Text("kNewUpdateAvailable", QStringLiteral("A new version of % is available!"));
}
QString UpdateWindow::kXIsAvailable()
{
    return Text("kXIsAvailable",
                QStringLiteral("%1 %2 is now available\u2014you have %3. Would you like to download it now?"));
}
QString UpdateWindow::kReleaseNotesLabel() { return Text("kReleaseNotesLabel", QStringLiteral("Release notes:")); }
QString UpdateWindow::kInstallUpdate() { return Text("kInstallUpdate", QStringLiteral("Install Update")); }
QString UpdateWindow::kRemindMeLater() { return Text("kRemindMeLater", QStringLiteral("Remind Me Later")); }
QString UpdateWindow::kSkipThisVersion() { return Text("kSkipThisVersion", QStringLiteral("Skip This Version")); }
QString UpdateWindow::kCancel() { return Text("kCancel", QStringLiteral("Cancel")); }
QString UpdateWindow::kFailedToDownloadFile()
{
    return Text("kFailedToDownloadFile", QStringLiteral("Failed to download file. We got less bytes than we should."));
}
QString UpdateWindow::kFailedToDownloadFile2()
{
    return Text("kFailedToDownloadFile2",
                QStringLiteral("Failed to download file. The file does not match the checksum."));
}
QString UpdateWindow::kFailedToLaunchUpdater()
{
    return Text("kFailedToLaunchUpdater", QStringLiteral("Failed to launch the updater. Error %"));
}
QString UpdateWindow::kFailedToWriteUpdater()
{
    return Text("kFailedToWriteUpdater",
                QStringLiteral("Failed to write the updater to disc. No update was installed. "));
}
QString UpdateWindow::kNetworkError()
{
    return Text("kNetworkError", QStringLiteral("Download failed with a network error."));
}
QString UpdateWindow::kUpdateSaved()
{
    return Text("kUpdateSaved", QStringLiteral("The update has been downloaded and checked. It is saved as:\n%1"));
}
QString UpdateWindow::kOpen() { return Text("kOpen", QStringLiteral("Open")); }
QString UpdateWindow::kShowInFolder() { return Text("kShowInFolder", QStringLiteral("Show in Folder")); }
QString UpdateWindow::kClose() { return Text("kClose", QStringLiteral("Close")); }
