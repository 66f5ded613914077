#pragma once

#include "platform/SecretBackend.h"

#include <QString>
#include <memory>
#include <optional>

// The one place secrets (passwords, tokens) are kept: the desktop keyring
// when a Secret Service runs, otherwise a file only its owner can read (see
// FileSecretBackend). Never a plain settings file, never a log.
//
// With the keyring in use, a secret stored earlier in the file (while no
// keyring ran) is still found, and storing or removing a key also removes its
// copy from the file.
class SecretStore {
public:
    static bool Set(const QString &key, const QString &secret);
    static std::optional<QString> Get(const QString &key);
    static bool Remove(const QString &key);

    // Replaces the automatic choice (tests install a MemorySecretBackend);
    // nullptr returns to it.
    static void SetBackend(std::shared_ptr<SecretBackend> backend);

    // The keyring service name: the application name unless set.
    static void SetServiceName(const QString &service);
    // The fallback file: "secrets.json" in the application's data folder
    // ($XDG_DATA_HOME/<application name>) unless set.
    static void SetFilePath(const QString &path);
    static QString FilePath();
};
