#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

// Keeps one running process per data folder. Linux starts as many copies of an
// application as it is asked to, and two copies over one folder would run two
// capture loops and two writers of the same files.
//
// The holder keeps an advisory lock (flock) on a file in the folder; the kernel
// drops it when the process ends however it ends, so a crash never leaves a lock
// that blocks the next start. It keeps a second one on a file in the runtime
// folder, named after the data folder: that one still stands when the data
// folder is removed under the running copy (the next start would find a new,
// free lock file there), or where the data folder's file system takes no locks.
// The holder also listens on a local socket named after the folder, through
// which a later start asks it to come forward or hands it the files it was
// started with.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Acquired, // this process holds the folder
        HeldElsewhere, // another live process holds it
        Unavailable, // neither lock could be taken at all (no folder, no locking):
                     // nothing is known of another process, so the start goes on
    };

    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; creates the folder when it is missing.
    Outcome Acquire();
    // When holding the lock: each later start that asks runs comeForward on this
    // thread (which needs an event loop), and one that hands over files runs
    // openFiles with their absolute paths. False when the socket cannot be opened.
    bool Listen(std::function<void()> comeForward, std::function<void(const QStringList &)> openFiles = {});
    // From a later start: asks the holder to come forward. False when it cannot be
    // reached within the time-out.
    bool AskHolderToComeForward(int timeoutMilliseconds = 2000) const;
    // From a later start: hands the files to the holder, relative paths made
    // absolute here, where they were meant. False when it cannot be reached
    // within the time-out.
    bool HandOverFiles(const QStringList &paths, int timeoutMilliseconds = 2000) const;
    // At most this many files go over in one hand-over; the rest are dropped.
    static constexpr int kMaxHandedOverFiles = 256;

    QString LockFilePath() const;
    // The lock file beside the socket, in the user's runtime folder.
    QString RuntimeLockFilePath() const;
    // The local socket's full path: short whatever the folder's length (a socket
    // path has a small limit), private to the user.
    QString ServerPath() const;

    static QString LockFileName();

private:
    bool Send(const QByteArray &request, int timeoutMilliseconds) const;
    void Received(class QLocalSocket *peer);

    QString m_folder;
    int m_fd = -1;
    int m_runtimeFd = -1;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_comeForward;
    std::function<void(const QStringList &)> m_openFiles;
};
