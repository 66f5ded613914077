#include "CheckedSaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every new file of a save is named so: the prefix, 16 hexadecimal digits
// and, where the name allows, the file it stands for ("-report.json").
constexpr char kPrefix[] = ".tbDuzuzaririr-save-";
constexpr int kPrefixLength = int(sizeof(kPrefix)) - 1;
constexpr int kRandomDigits = 16;
// The longest file name the usual Linux file systems take.
constexpr int kNameMax = 255;
// What a buffered save collects before it writes.
constexpr qint64 kBufferSize = 64 * 1024;

std::atomic<bool> g_namedFilesOnly{false};
std::atomic<bool> g_noLinks{false};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a save of `path` replaces: symbolic links are followed, so the
// link stays and its target gets the new text.
QString resolvedTarget(const QString &path)
{
    QFileInfo info(path);
    int depth = 128;
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.absoluteFilePath() : QFileInfo(path).absoluteFilePath();
}

}  // namespace

CheckedSaveFile::CheckedSaveFile(const QString &path) : m_path(path) {}

CheckedSaveFile::~CheckedSaveFile()
{
    // Left without a commit (an exception on the way): the new file goes and
    // the old one stays.
    Cancel();
}

void CheckedSaveFile::SetNamedFilesOnly(bool value)
{
    g_namedFilesOnly = value;
}

void CheckedSaveFile::SetNoLinks(bool value)
{
    g_noLinks = value;
}

bool CheckedSaveFile::IsSaveFileName(const QString &name)
{
    if (!name.startsWith(QLatin1String(kPrefix)) || name.size() < kPrefixLength + kRandomDigits)
        return false;
    for (int i = kPrefixLength; i < kPrefixLength + kRandomDigits; ++i) {
        const QChar c = name.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return name.size() == kPrefixLength + kRandomDigits || name.at(kPrefixLength + kRandomDigits) == QLatin1Char('-');
}

int CheckedSaveFile::CleanFolder(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QLatin1String(kPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &name : names) {
        if (!IsSaveFileName(name))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // A save holds its file's lock from before the file has a name until
        // it is renamed into place: a file whose lock is free is one whose
        // save ended without its rename. Only a plain file of our own user is
        // ever removed, and only while it is still the file that was locked.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0
            && sameFile(opened, named) && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

QByteArray CheckedSaveFile::newName(const QByteArray &folder, const QByteArray &base) const
{
    QByteArray name = kPrefix;
    name += QByteArray::number(QRandomGenerator::system()->generate64() | (quint64(1) << 63), 16);
    // The report's name, where it fits, tells the user what the file was.
    if (name.size() + 1 + base.size() <= kNameMax)
        name += '-' + base;
    return folder + '/' + name;
}

bool CheckedSaveFile::createUnnamed(const QByteArray &folder, int mode)
{
#ifdef O_TMPFILE
    // Linking an unnamed file in goes through its /proc entry.
    if (g_namedFilesOnly || ::access("/proc/self/fd", X_OK) != 0)
        return false;
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    ::flock(fd, LOCK_EX);
    m_fd = fd;
    return true;
#else
    Q_UNUSED(folder);
    Q_UNUSED(mode);
    return false;
#endif
}

bool CheckedSaveFile::createNamed(const QByteArray &folder, const QByteArray &base, int mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = newName(folder, base);
        const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            failWithErrno(errno);
            return false;
        }
        // Between the file's creation and its lock a cleaning save may
        // have taken it for a killed one's; then this save starts afresh.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0
            && sameFile(opened, named)) {
            m_fd = fd;
            m_tempName = name;
            return true;
        }
        ::close(fd);
    }
    fail(QStringLiteral("no new file could be made beside it"));
    return false;
}

bool CheckedSaveFile::Open(bool buffered)
{
    if (m_open)
        return false;
    m_failed = false;
    m_error.clear();
    if (m_path.isEmpty()) {
        fail(QStringLiteral("no file name was given"));
        return false;
    }
    // A new file goes where the user named it: a link there is a file that
    // exists, not a way to somewhere else.
    const QString target = m_newOnly ? QFileInfo(m_path).absoluteFilePath() : resolvedTarget(m_path);
    const QFileInfo existing(target);
    if (m_newOnly && (existing.exists() || existing.isSymLink())) {
        failWithErrno(EEXIST);
        return false;
    }
    if (existing.isDir()) {
        failWithErrno(EISDIR);
        return false;
    }
    // The system's own reason: a file on a read-only file system is no
    // question of permissions.
    if (existing.exists() && ::access(QFile::encodeName(target).constData(), W_OK) != 0) {
        failWithErrno(errno);
        return false;
    }
    m_target = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(existing.absolutePath());
    const QByteArray base = QFile::encodeName(existing.fileName());

    CleanFolder(existing.absolutePath());

    struct stat old {};
    m_mode = ::stat(m_target.constData(), &old) == 0 ? int(old.st_mode & 07777) : -1;
    // Until it takes the old file's permissions a replacement is private; a
    // new file gets the usual ones (the umask applies).
    const int createMode = m_mode >= 0 ? 0600 : 0666;
    if (!createUnnamed(folder, createMode) && !createNamed(folder, base, createMode)) {
        if (!m_failed)
            fail(QString());
        return false;
    }
    if (m_mode >= 0 && ::fchmod(m_fd, mode_t(m_mode)) != 0) {
        failWithErrno(errno);
        closeFile();
        return false;
    }
    m_buffered = buffered;
    m_buffer.clear();
    m_open = true;
    // The device passes each write straight on; its own buffer (when asked
    // for) is the only one.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

void CheckedSaveFile::fail(const QString &reason)
{
    if (!m_failed)
        m_error = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    m_failed = true;
}

void CheckedSaveFile::failWithErrno(int error)
{
    fail(errnoText(error));
}

bool CheckedSaveFile::writeAll(const char *data, qint64 size)
{
    // A write may take part of the bytes; the rest goes again, and a disk
    // that is full says so on that next write.
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno(errno);
            return false;
        }
        if (written == 0) {
            failWithErrno(ENOSPC);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool CheckedSaveFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return !m_failed;
    const bool ok = writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

qint64 CheckedSaveFile::writeData(const char *data, qint64 size)
{
    if (m_failed || !m_open)
        return -1;
    if (!m_buffered)
        return writeAll(data, size) ? size : -1;
    if (m_buffer.size() + size > kBufferSize && !flushBuffer())
        return -1;
    if (size >= kBufferSize)
        return writeAll(data, size) ? size : -1;
    m_buffer.append(data, size);
    return size;
}

bool CheckedSaveFile::Write(const QByteArray &bytes)
{
    return write(bytes) == bytes.size() && !m_failed;
}

bool CheckedSaveFile::Commit()
{
    if (!m_open) {
        fail(QString());
        return false;
    }
    flushBuffer();
    // The bytes on the disk before the name: a crash of the machine after
    // the rename must not find an empty file in the report's place. A file
    // system that cannot sync says so by EINVAL and is taken as it is.
    if (!m_failed && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        failWithErrno(errno);
    if (m_failed) {
        Cancel();
        return false;
    }
    if (m_tempName.isEmpty()) {
        // Unnamed: a report saved for the first time is linked straight in;
        // one that exists gets a name beside it first, for the rename.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, m_target.constData(), AT_SYMLINK_FOLLOW) == 0) {
            closeFile();
            return true;
        }
        if (errno != EEXIST || m_newOnly) {
            failWithErrno(errno);
            Cancel();
            return false;
        }
        const int slash = m_target.lastIndexOf('/');
        bool linked = false;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            const QByteArray name = newName(m_target.left(slash), m_target.mid(slash + 1));
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_tempName = name;
                linked = true;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!linked) {
            failWithErrno(errno);
            Cancel();
            return false;
        }
    }
    int renameError = 0;
    bool renamed = false;
    if (m_newOnly) {
        renamed = RenameNoReplace(m_tempName, m_target, &renameError);
    } else {
        renamed = ::rename(m_tempName.constData(), m_target.constData()) == 0;
        renameError = errno;
    }
    if (!renamed) {
        failWithErrno(renameError);
        Cancel();
        return false;
    }
    m_tempName.clear();
    closeFile();
    return true;
}

bool CheckedSaveFile::RenameNoReplace(const QByteArray &from, const QByteArray &to, int *error)
{
    // renameat2 where the file system knows it, else a hard link (which
    // fails on an existing name) and removal of the old name.
    if (!g_noLinks) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS) {
            *error = errno;
            return false;
        }
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
            *error = errno;
            return false;
        }
    }
    // Neither (a Windows share, many FUSE file systems): the name is looked
    // at and then taken, so only a file made there in that very moment could
    // be replaced, where refusing would save nothing on such a disk at all.
    struct stat there {};
    if (::lstat(to.constData(), &there) == 0) {
        *error = EEXIST;
        return false;
    }
    if (errno != ENOENT) {
        *error = errno;
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

void CheckedSaveFile::closeFile()
{
    if (m_open) {
        m_open = false;
        QIODevice::close();
    }
    m_buffer.clear();
    if (m_fd >= 0) {
        // The lock goes with the descriptor, after the rename.
        ::close(m_fd);
        m_fd = -1;
    }
}

void CheckedSaveFile::Cancel()
{
    if (!m_tempName.isEmpty()) {
        ::unlink(m_tempName.constData());
        m_tempName.clear();
    }
    closeFile();
}

QString CheckedSaveFile::ErrorString() const
{
    return m_error;
}

bool CheckedSaveFile::WriteWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    CheckedSaveFile file(path);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok && error)
        *error = file.ErrorString();
    return ok;
}
