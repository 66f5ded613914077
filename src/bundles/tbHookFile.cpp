/*
 * Reads a bundle's hook script into a string, with each refusal thrown as an IOException that
 * names the path. The path text is checked first, then the file is opened once, and type, size,
 * real location and content are all taken from that one descriptor, so a file swapped in under the
 * same name later changes nothing.
 */
#include "bundles/tbHookFile.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out of Read, the throws included; not copyable, since two
// owners would close it twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

IOException Refusal(const QString &path, const QString &why)
{
    return IOException(QStringLiteral("The script file \"") + path + QStringLiteral("\" ") + why);
}

// Where the open file really is, whatever folders on the way were links.
QString RealPath(int fd)
{
    char buffer[4096];
    const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    return n > 0 ? QString::fromLocal8Bit(buffer, qsizetype(n)) : QString();
}

}  // namespace

QString tbHookFile::Read(const QString &bundleFolder, const QString &path, bool *missing)
{
    if (missing)
        *missing = false;
    // Compares whole components: "a/../b" is refused, "a..b" is not.
    if (path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw Refusal(path, QStringLiteral("lies outside the bundle"));
    const QString full = bundleFolder + QLatin1Char('/') + path;
    // Not following a link, and not waiting for a writer should it be a FIFO.
    Descriptor fd(::open(QFile::encodeName(full).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // Saved at once, as later calls may overwrite errno.
        const int error = errno;
        if (error == ENOENT) {
            if (missing)
                *missing = true;
            return QString();
        }
        if (error == ELOOP)
            throw Refusal(path, QStringLiteral("is a symbolic link"));
        throw Refusal(path, QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Refusal(path, QStringLiteral("is not a regular file"));
    if (info.st_size > MaxSize)
        throw Refusal(path, QStringLiteral("is larger than %1 bytes").arg(MaxSize));
    // O_NOFOLLOW covers only the last component, so a linked folder on the way shows up only here.
    const QString folder = QFileInfo(bundleFolder).canonicalFilePath();
    const QString real = RealPath(fd.get());
    // An empty folder would make the prefix "/", which every absolute path matches. The added
    // slash keeps "/b/one" from matching "/b/one-two/x".
    if (folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/')))
        throw Refusal(path, QStringLiteral("lies outside the bundle"));

    QByteArray bytes;
    // The spare byte exposes growth at the limit: a file of 1048576 bytes that grew fills 1048577
    // and fails the check after the loop.
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Refusal(path, QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        filled += n;
    }
    // It grew while it was read.
    if (filled > MaxSize)
        throw Refusal(path, QStringLiteral("is larger than %1 bytes").arg(MaxSize));
    bytes.truncate(filled);
    return ReplaceLineEndings(QString::fromUtf8(bytes), EndOfLine());
}
