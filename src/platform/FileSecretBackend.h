#pragma once

#include "platform/JSONItem.h"
#include "platform/SecretBackend.h"

#include <mutex>

// Secrets in one JSON file readable by its owner only, for machines where no
// keyring runs. The file is created with mode 0600 before anything is written
// to it (a new file beside it, then renamed over it, so a crash never leaves
// half a file), and its folder is created 0700 when missing. A file that is
// not valid JSON is moved aside as "<file>.corrupt" rather than overwritten.
class FileSecretBackend : public SecretBackend {
public:
    explicit FileSecretBackend(const QString &path);

    QString Name() const override { return QStringLiteral("file"); }
    bool Write(const QString &key, const QString &secret) override;
    std::optional<QString> Read(const QString &key) override;
    bool Delete(const QString &key) override;

    QString Path() const { return m_path; }

private:
    bool load(JSONItemRef &out);
    bool save(const JSONItem &all);

    QString m_path;
    std::mutex m_mutex;
};
