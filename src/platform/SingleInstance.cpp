#include "platform/SingleInstance.h"

#include "platform/DesktopIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One request a line. A hand-over is "open " and a path in Base64 (a path may
// hold any byte but NUL, line breaks included) for each file, then "opened".
const char comeForwardRequest[] = "show\n";
const char openRequest[] = "open ";
const char openEndRequest[] = "opened\n";
// A line longer than the longest path in Base64 is no request of ours.
constexpr qint64 kMaxLine = 8192;
const char pendingProperty[] = "tbPendingFiles";

enum class LockResult { Taken, Held, Failed };

// Takes the advisory lock on the file, made 0600 when missing.
LockResult LockFile(const QString &path, int *taken)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return LockResult::Failed;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? LockResult::Held : LockResult::Failed;
    }
    *taken = fd;
    return LockResult::Taken;
}

}  // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        delete m_server;
    }
    // The lock file stays: removing it would let a third start lock a new file
    // while a second still holds the old one open.
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_runtimeFd >= 0)
        ::close(m_runtimeFd);
}

QString SingleInstance::LockFileName()
{
    return QStringLiteral("tbDuzuzaririr.lock");
}

QString SingleInstance::LockFilePath() const
{
    return m_folder + QLatin1Char('/') + LockFileName();
}

QString SingleInstance::RuntimeLockFilePath() const
{
    return ServerPath() + QStringLiteral(".lock");
}

QString SingleInstance::ServerPath() const
{
    // The folder's real path, so two spellings of one folder meet on one socket.
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? m_folder : canonical).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QLatin1Char('/') + DesktopIdentity::FileId() + QLatin1Char('-') + QString::number(::getuid()) + QLatin1Char('-')
        + QString::fromLatin1(hash);
    // A socket path holds at most 107 bytes; a runtime folder too deep for that
    // gives way to the temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFile::encodeName(runtime + name).size() <= 100)
        return runtime + name;
    return QDir::tempPath() + name;
}

SingleInstance::Outcome SingleInstance::Acquire()
{
    if (m_fd >= 0 || m_runtimeFd >= 0)
        return Outcome::Acquired;
    const bool existed = QFileInfo(m_folder).isDir();
    if (!QDir().mkpath(m_folder))
        return Outcome::Unavailable;
    // The first to make the data folder makes it the user's alone: it will
    // hold the settings, the time entries and pictures of the screens.
    if (!existed)
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    int folderFd = -1;
    if (LockFile(LockFilePath(), &folderFd) == LockResult::Held)
        return Outcome::HeldElsewhere;
    int runtimeFd = -1;
    if (LockFile(RuntimeLockFilePath(), &runtimeFd) == LockResult::Held) {
        if (folderFd >= 0)
            ::close(folderFd);
        return Outcome::HeldElsewhere;
    }
    if (folderFd < 0 && runtimeFd < 0)
        return Outcome::Unavailable;
    m_fd = folderFd;
    m_runtimeFd = runtimeFd;
    return Outcome::Acquired;
}

bool SingleInstance::Listen(std::function<void()> comeForward, std::function<void(const QStringList &)> openFiles)
{
    if (m_fd < 0 && m_runtimeFd < 0)
        return false;
    m_comeForward = std::move(comeForward);
    m_openFiles = std::move(openFiles);
    if (!m_server) {
        m_server = new QLocalServer();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *peer = m_server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Received(peer); });
            }
        });
    }
    if (m_server->isListening())
        return true;
    // Holding the lock means no live holder owns the socket: one left by a crash
    // is removed.
    QLocalServer::removeServer(ServerPath());
    return m_server->listen(ServerPath());
}

void SingleInstance::Received(QLocalSocket *peer)
{
    while (peer->canReadLine()) {
        const QByteArray line = peer->readLine(kMaxLine + 2);
        if (line == comeForwardRequest) {
            if (m_comeForward)
                m_comeForward();
        } else if (line.startsWith(openRequest) && line.endsWith('\n')) {
            QStringList pending = peer->property(pendingProperty).toStringList();
            const QByteArray encoded = line.mid(qsizetype(sizeof(openRequest) - 1)).chopped(1);
            const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            const QString path = decoded ? QFile::decodeName(*decoded) : QString();
            // Only whole absolute paths: the holder's working folder is not
            // the one the later start was given them in.
            if (!path.isEmpty() && QDir::isAbsolutePath(path) && !decoded.decoded.contains('\0')
                && pending.size() < kMaxHandedOverFiles)
                pending << path;
            peer->setProperty(pendingProperty, pending);
        } else if (line == openEndRequest) {
            const QStringList pending = peer->property(pendingProperty).toStringList();
            peer->setProperty(pendingProperty, QVariant());
            if (!pending.isEmpty() && m_openFiles)
                m_openFiles(pending);
        }
    }
    // A line no request of ours is that long: the peer is dropped.
    if (peer->bytesAvailable() > kMaxLine)
        peer->abort();
}

bool SingleInstance::AskHolderToComeForward(int timeoutMilliseconds) const
{
    return Send(comeForwardRequest, timeoutMilliseconds);
}

bool SingleInstance::HandOverFiles(const QStringList &paths, int timeoutMilliseconds) const
{
    QByteArray request;
    for (const QString &path : paths.mid(0, kMaxHandedOverFiles)) {
        const QByteArray encoded = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toBase64();
        if (encoded.size() > kMaxLine - 16)
            continue;
        request += openRequest + encoded + '\n';
    }
    request += openEndRequest;
    return Send(request, timeoutMilliseconds);
}

bool SingleInstance::Send(const QByteArray &request, int timeoutMilliseconds) const
{
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(request);
    // A long hand-over may leave in more than one piece.
    bool written = true;
    while (written && socket.bytesToWrite() > 0)
        written = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMilliseconds);
    return written;
}
