#pragma once

#include "services/UpdateHTTPSocket.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class HTTPRequestWorker;
class MainMenuBar;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ReleaseNotesBrowser;
class WindowLayout;

// The "Software Update" window: offers a newer version with its release
// notes, and on Install downloads the installer, checks its length and MD5
// and keeps it, under the feed's own file name, in a private folder. The
// window then says where it is and offers to open it with the desktop's
// handler for its kind or to show it in its folder; only then is the quit
// asked. The installer is never run by us.
//
// One window at a time. A closed window goes on living until its transfers
// have ended (closing cancels them), then deletes itself; the next request
// gets a fresh one.
class UpdateWindow : public QDialog {
    Q_OBJECT

public:
    // The open window, or a new hidden one.
    static UpdateWindow &Instance();
    // The open window, or null.
    static UpdateWindow *Existing();

    void Init(const QString &version, const QString &releaseNotesURL, const QString &downloadURL,
              qint64 downloadLength, const QString &checkSum, const QString &appName);

    // Where installers are kept: a private folder in the data folder, never
    // emptied automatically.
    static QString InstallerFolder();
    // The name the feed gives the file: the last part of its address, made
    // safe as a file name; "update" when the address has none.
    static QString FileNameFromURL(const QString &url);
    // The first free name in the folder: the name itself, then the name with
    // "-1", "-2"... before its extension. An existing file is never taken.
    // Empty when the folder cannot be made.
    static QString FindTempFile(const QString &folder, const QString &fileName);

    // ---- texts ----
    static QString kUpdateWindowTitle();
    static QString kNewUpdateAvailable();
    static QString kXIsAvailable();
    static QString kReleaseNotesLabel();
    static QString kInstallUpdate();
    static QString kRemindMeLater();
    static QString kSkipThisVersion();
    static QString kCancel();
    static QString kFailedToDownloadFile();
    static QString kFailedToDownloadFile2();
    static QString kFailedToLaunchUpdater();
    static QString kFailedToWriteUpdater();
    static QString kNetworkError();
    static QString kUpdateSaved();
    static QString kOpen();
    static QString kShowInFolder();
    static QString kClose();

    // ---- state, for the window's own handlers and for tests ----
    QString Version() const { return m_version; }
    QString DownloadURL() const { return m_downloadURL; }
    qint64 DownloadLength() const { return m_downloadLength; }
    QString DownloadCheckSum() const { return m_downloadCheckSum; }
    QString ReleaseNotesURL() const { return m_releaseNotesURL; }
    bool DownloadRunning() const { return m_downloadRunning; }
    bool NotesRunning() const;
    bool Closed() const { return m_closed; }
    // The verified file, once it is kept; empty before.
    QString SavedPath() const { return m_savedPath; }

    // The window has no bar of its own: the application's bar applies.
    MainMenuBar *Menu() const { return m_menu; }

    // The window below its menu bar: every control lies in it, and the
    // coordinates of the window's controls are its coordinates.
    QWidget *Content = nullptr;
    QLabel *Info1 = nullptr;
    QLabel *Info2 = nullptr;
    QLabel *ReleaseNotesLabel = nullptr;
    ReleaseNotesBrowser *web = nullptr;
    QPushButton *SkipButton = nullptr;
    QPushButton *LaterButton = nullptr;
    QPushButton *InstallButton = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *CancelButton = nullptr;
    QTimer *EnableCancelButtonTimer = nullptr;
    // Once the download has ended: the file's two roads and a Close that
    // always works.
    QPushButton *ShowInFolderButton = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *CloseButton = nullptr;

    void InstallButton_Action();
    void LaterButton_Action();
    void SkipButton_Action();
    void CancelButton_Action();
    void EnableCancelButtonTimer_Action();
    void OpenButton_Action();
    void ShowInFolderButton_Action();
    void CloseButton_Action();

signals:
    // The download's end has been handled (tests wait for it).
    void DownloadHandled();
    void NotesShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape: Remind Me Later while offering, Cancel while downloading.
    void reject() override;

private:
    UpdateWindow();
    ~UpdateWindow() override;

    void Event_Close();
    void LoadReleaseNotes();
    void NotesFinished();
    void CURLStartDownload();
    void CURLProgress(qint64 received, qint64 expected);
    void CURLDownloadFinished();
    void DeleteWhenIdle();
    // The download has ended: the bar and Cancel give way to Close, and to
    // Open and Show in Folder when the file was kept.
    void ShowEnded(bool saved);
    // After Open or Show in Folder has been handed to the desktop.
    void HandedToDesktop(bool taken);

    // What the download's thread made of a received file. The checks and the
    // write run there, so a large installer never stalls the main thread;
    // what the user is told happens on the main thread.
    struct ReceivedFile {
        enum class Verdict { NotReceived, WrongLength, WrongCheckSum, NotWritten, Written };
        Verdict verdict = Verdict::NotReceived;
        QString path;
    };
    struct Expected {
        qint64 length = 0;
        QString checkSum;
        QString folder;
        QString fileName;
    };
    // On the download's thread. `dropped` tells whether the window closed
    // meanwhile (nothing is written then).
    static ReceivedFile SockPageReceived(QByteArray content, const Expected &expected,
                                         const std::function<bool()> &dropped);
    void InstallerReceived(const ReceivedFile &received);

    QString m_version;
    QString m_releaseNotesURL;
    QString m_notesFetched;
    QString m_downloadURL;
    qint64 m_downloadLength = 0;
    QString m_downloadCheckSum;
    UpdateHTTPSocket sock;
    // Written by the download's thread before its end is delivered; declared
    // before the transfers, so it outlives their threads.
    ReceivedFile m_received;
    std::unique_ptr<HTTPRequestWorker> m_notes;
    std::unique_ptr<HTTPRequestWorker> m_download;
    bool m_downloadRunning = false;
    bool m_closed = false;
    QString m_savedPath;
    WindowLayout *m_layout = nullptr;
    MainMenuBar *m_menu = nullptr;
};
