#pragma once

#include "platform/SecretBackend.h"

#include <QHash>
#include <mutex>

// Keeps secrets in memory only: the seam tests install with
// SecretStore::SetBackend so that nothing reaches a keyring or a file.
class MemorySecretBackend : public SecretBackend {
public:
    QString Name() const override { return QStringLiteral("memory"); }
    bool Write(const QString &key, const QString &secret) override;
    std::optional<QString> Read(const QString &key) override;
    bool Delete(const QString &key) override;

    // Every key stored, for tests that check what was (not) stored.
    QStringList Keys() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_secrets;
};
