#pragma once

#include <QString>
#include <optional>

// Where SecretStore keeps secrets. Implementations: the keyring (Secret
// Service through QtKeychain), a 0600 file, and an in-memory one for tests.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual QString Name() const = 0;
    // False when the secret could not be stored.
    virtual bool Write(const QString &key, const QString &secret) = 0;
    // nullopt when there is no secret under the key (or it cannot be read).
    virtual std::optional<QString> Read(const QString &key) = 0;
    // True when the key is gone afterwards (also when it was never there).
    virtual bool Delete(const QString &key) = 0;
};
