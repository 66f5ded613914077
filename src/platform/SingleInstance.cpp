#include "platform/SingleInstance.h"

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

const char comeForwardRequest[] = "show\n";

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
}

QString SingleInstance::LockFileName()
{
    return QStringLiteral("tbDuzuzaririr.lock");
}

QString SingleInstance::LockFilePath() const
{
    return m_folder + QLatin1Char('/') + LockFileName();
}

QString SingleInstance::ServerPath() const
{
    // The folder's real path, so two spellings of one folder meet on one socket.
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? m_folder : canonical).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("/tbDuzuzaririr-") + QString::number(::getuid()) + QLatin1Char('-')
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
    if (m_fd >= 0)
        return Outcome::Acquired;
    if (!QDir().mkpath(m_folder))
        return Outcome::Unavailable;
    const QByteArray path = QFile::encodeName(LockFilePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome::Unavailable;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Outcome::HeldElsewhere : Outcome::Unavailable;
    }
    m_fd = fd;
    return Outcome::Acquired;
}

bool SingleInstance::Listen(std::function<void()> comeForward)
{
    if (m_fd < 0)
        return false;
    m_comeForward = std::move(comeForward);
    if (!m_server) {
        m_server = new QLocalServer();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *peer = m_server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    while (peer->canReadLine()) {
                        if (peer->readLine() == comeForwardRequest && m_comeForward)
                            m_comeForward();
                    }
                    // Nothing else is expected from a peer: a chatty one is dropped.
                    if (peer->bytesAvailable() > 256)
                        peer->abort();
                });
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

bool SingleInstance::AskHolderToComeForward(int timeoutMilliseconds) const
{
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(comeForwardRequest);
    const bool written = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMilliseconds);
    return written;
}
