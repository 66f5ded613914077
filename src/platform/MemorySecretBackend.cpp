/*
 * Guards one in-memory key-to-secret table with a mutex held through each call; results leave as
 * copies, so later writes do not change them.
 */
#include "platform/MemorySecretBackend.h"

#include <QStringList>

bool MemorySecretBackend::Write(const QString &key, const QString &secret)
{
    std::lock_guard lock(m_mutex);
    m_secrets.insert(key, secret);
    return true;
}

std::optional<QString> MemorySecretBackend::Read(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySecretBackend::Delete(const QString &key)
{
    std::lock_guard lock(m_mutex);
    // Removing an absent key is no error: the result is true either way.
    m_secrets.remove(key);
    return true;
}

QStringList MemorySecretBackend::Keys() const
{
    std::lock_guard lock(m_mutex);
    return m_secrets.keys();
}
