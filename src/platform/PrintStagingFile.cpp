/*
 * Opens an unnamed file in the temporary folder where the platform offers one, else a named
 * QTemporaryFile, and hands out a path to whichever was made. An m_fd of 0 or more marks the
 * unnamed case, for the path and the destructor alike.
 */
#include "platform/PrintStagingFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

PrintStagingFile::~PrintStagingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PrintStagingFile::Open()
{
#ifdef O_TMPFILE
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return true;
    // Only a file system that has no unnamed files gets a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    if (!m_named.open()) {
        m_error = m_named.errorString();
        return false;
    }
    // Closes the handle only: the file stays on disk until m_named is destroyed.
    m_named.close();
    return true;
}

QString PrintStagingFile::FileName() const
{
    if (m_fd >= 0)
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    return m_named.fileName();
}
