#pragma once

// A folder or file that takes no writes, as a read-only mount or a missing
// write permission makes it, until the end of the scope. Permissions stop
// no one running as root: there the file system's immutable flag does it.
// Writable() tells whether it took: a file system without that flag (or a
// user without the right to set it) leaves the path as it was.
//
// Header-only: any test executable can include it.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class UnwritablePath {
public:
    explicit UnwritablePath(const QString &path)
        : m_path(path)
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(path);
            QFile::setPermissions(path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser));
            m_restore = Restore::Permissions;
            return;
        }
        if (SetImmutable(true))
            m_restore = Restore::Flag;
    }
    ~UnwritablePath()
    {
        if (m_restore == Restore::Permissions)
            QFile::setPermissions(m_path, m_permissions);
        else if (m_restore == Restore::Flag)
            SetImmutable(false);
    }
    UnwritablePath(const UnwritablePath &) = delete;
    UnwritablePath &operator=(const UnwritablePath &) = delete;

    bool Writable() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) == 0; }

private:
    enum class Restore { Nothing, Permissions, Flag };

    bool SetImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    Restore m_restore = Restore::Nothing;
};
