#pragma once

#include "platform/SecretBackend.h"

// Secrets in the desktop keyring through QtKeychain (the Secret Service on
// Linux), never with QtKeychain's plain-text fallback. Each call waits for its
// keyring job; the job runs on the main thread (keyring prompts are windows),
// so a worker hands it over there and waits.
class KeychainSecretBackend : public SecretBackend {
public:
    explicit KeychainSecretBackend(const QString &service);

    QString Name() const override { return QStringLiteral("keychain"); }
    bool Write(const QString &key, const QString &secret) override;
    std::optional<QString> Read(const QString &key) override;
    bool Delete(const QString &key) override;

    // True when a Secret Service answers on the session bus.
    static bool SecretServiceRunning();

private:
    QString m_service;
};
