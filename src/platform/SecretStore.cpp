/*
 * Stores, reads and removes secrets through one or two backends that each Set, Get or Remove picks
 * afresh with current(). An installed override is used alone; otherwise the keyring comes first
 * with the file behind it, or the file stands alone. The override, service name and path are
 * shared between threads, so one mutex guards them, held only while they are copied or set and not
 * during the backend's own work.
 */
#include "platform/SecretStore.h"

#include "platform/FileSecretBackend.h"
#include "platform/KeychainSecretBackend.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<SecretBackend> g_override;
QString g_service;
QString g_filePath;

// The application name is read at each call: set it before the first secret is stored, or later
// calls look in another folder.
QString defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral("/secrets.json");
}

struct Backends {
    std::shared_ptr<SecretBackend> primary;
    std::shared_ptr<FileSecretBackend> file;  // set when primary is the keyring
};

Backends current()
{
    std::shared_ptr<SecretBackend> override;
    QString service, path;
    {
        std::lock_guard lock(g_mutex);
        override = g_override;
        service = g_service;
        path = g_filePath;
    }
    // An override has no file behind it, so tests never touch the user's secrets file.
    if (override)
        return {override, nullptr};
    auto file = std::make_shared<FileSecretBackend>(path.isEmpty() ? defaultFilePath() : path);
    if (KeychainSecretBackend::SecretServiceRunning())
        return {std::make_shared<KeychainSecretBackend>(service.isEmpty() ? QCoreApplication::applicationName() : service),
                file};
    return {file, nullptr};
}

}  // namespace

void SecretStore::SetBackend(std::shared_ptr<SecretBackend> backend)
{
    std::lock_guard lock(g_mutex);
    g_override = std::move(backend);
}

void SecretStore::SetServiceName(const QString &service)
{
    std::lock_guard lock(g_mutex);
    g_service = service;
}

void SecretStore::SetFilePath(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_filePath = path;
}

QString SecretStore::FilePath()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_filePath.isEmpty())
            return g_filePath;
    }
    return defaultFilePath();
}

bool SecretStore::Set(const QString &key, const QString &secret)
{
    const Backends b = current();
    if (!b.primary->Write(key, secret))
        return false;
    // Only after the keyring took the secret: a failed write leaves the older copy in the file
    // readable.
    if (b.file)
        b.file->Delete(key);
    return true;
}

std::optional<QString> SecretStore::Get(const QString &key)
{
    const Backends b = current();
    if (std::optional<QString> v = b.primary->Read(key))
        return v;
    return b.file ? b.file->Read(key) : std::nullopt;
}

bool SecretStore::Remove(const QString &key)
{
    const Backends b = current();
    bool ok = b.primary->Delete(key);
    // Delete stands before && so that the file's copy goes even when the keyring failed; otherwise
    // Get could still find it there.
    if (b.file)
        ok = b.file->Delete(key) && ok;
    return ok;
}
