#include "platform/FileSecretBackend.h"

#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileSecretBackend::FileSecretBackend(const QString &path) : m_path(path)
{
}

bool FileSecretBackend::load(JSONItemRef &out)
{
    out = JSONItem::NewObject();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        SystemLog::Write(QStringLiteral("Secret file cannot be read: %1").arg(f.errorString()));
        return false;
    }
    JSONItemRef doc;
    try {
        doc = JSONItem::Parse(QString::fromUtf8(f.readAll()));
    } catch (const JSONException &) {
    }
    f.close();
    if (!doc || doc->IsArray()) {
        const QString aside = m_path + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(m_path, aside);
        SystemLog::Write(QStringLiteral("Secret file was not readable and was moved to %1").arg(aside));
        return true;
    }
    out = doc;
    return true;
}

bool FileSecretBackend::save(const JSONItem &all)
{
    const QFileInfo info(m_path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    if (!QDir(info.absolutePath()).exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        ::chmod(dir.constData(), 0700);
    }
    QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    // mkstemp creates the file 0600 before a byte is written.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        SystemLog::Write(QStringLiteral("Secret file cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const QByteArray data = all.ToString().toUtf8();
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        written += n;
    }
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ::unlink(tmpl.constData());
        SystemLog::Write(QStringLiteral("Secret file cannot be written"));
        return false;
    }
    return true;
}

bool FileSecretBackend::Write(const QString &key, const QString &secret)
{
    std::lock_guard lock(m_mutex);
    JSONItemRef all;
    if (!load(all))
        return false;
    all->SetValue(key, secret);
    return save(*all);
}

std::optional<QString> FileSecretBackend::Read(const QString &key)
{
    std::lock_guard lock(m_mutex);
    JSONItemRef all;
    if (!load(all))
        return std::nullopt;
    const Variant v = all->Lookup(key, Variant());
    if (!v.IsText())
        return std::nullopt;
    return v.StringValue();
}

bool FileSecretBackend::Delete(const QString &key)
{
    std::lock_guard lock(m_mutex);
    JSONItemRef all;
    if (!load(all))
        return false;
    if (!all->HasName(key))
        return true;
    all->Remove(key);
    return save(*all);
}
