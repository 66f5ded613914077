#include "CheckedSaveFile.h"

CheckedSaveFile::CheckedSaveFile(const QString &path) : m_file(path) {}

qint64 CheckedSaveFile::writeData(const char *data, qint64 size)
{
    if (m_failed || !m_open)
        return -1;
    if (m_file.write(data, size) != size) {
        fail(m_file.errorString());
        return -1;
    }
    return size;
}

CheckedSaveFile::~CheckedSaveFile()
{
    // Left without a commit (an exception on the way): the new file goes and
    // the old one stays.
    if (m_open)
        m_file.cancelWriting();
}

bool CheckedSaveFile::Open(bool buffered)
{
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (!buffered)
        mode |= QIODevice::Unbuffered;
    if (!m_file.open(mode)) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    m_open = true;
    // The device itself passes each write straight on: the file's own
    // buffer (when asked for) is the only one.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

void CheckedSaveFile::fail(const QString &reason)
{
    if (!m_failed)
        m_error = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    m_failed = true;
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
    if (!m_failed && !m_file.flush())
        fail(m_file.errorString());
    if (!m_failed && m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString());
    if (m_failed) {
        Cancel();
        return false;
    }
    m_open = false;
    QIODevice::close();
    if (!m_file.commit()) {
        fail(m_file.errorString());
        return false;
    }
    return true;
}

void CheckedSaveFile::Cancel()
{
    if (!m_open)
        return;
    m_open = false;
    QIODevice::close();
    m_file.cancelWriting();
    // cancelWriting leaves the device open; closing it removes the new file.
    m_file.commit();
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
