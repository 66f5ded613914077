/*
 * Picks out credential settings by name and files their values in the SecretStore. Store, Load and
 * Forget all build their key with StoreKey, so a value is found again only under the same
 * destination and setting name.
 */
#include "core/engine/PublishTargetSecrets.h"

#include "platform/SecretStore.h"

#include <QStringList>

namespace PublishTargetSecrets {

bool IsSecretName(const QString &settingName)
{
    // Matched anywhere in the name, ignoring case: "ApiKey" counts through "key", and so does
    // "Keywords".
    static const QStringList words = {QStringLiteral("password"), QStringLiteral("pass"),   QStringLiteral("pwd"),
                                      QStringLiteral("token"),    QStringLiteral("secret"), QStringLiteral("key"),
                                      QStringLiteral("auth"),     QStringLiteral("credential")};
    for (const QString &word : words) {
        if (settingName.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString ReferenceText()
{
    // IsReference compares this text exactly; with other wording, references already saved would
    // read as ordinary values.
    return QStringLiteral("(kept in the secret store)");
}

bool IsReference(const Variant &value)
{
    return value.IsText() && value.StringValue() == ReferenceText();
}

QString StoreKey(const QString &destination, const QString &settingName)
{
    // "blog" and "token" give "publishTargets/blog/token".
    return QStringLiteral("publishTargets/") + destination + QLatin1Char('/') + settingName;
}

bool Store(const QString &destination, const QString &settingName, const QString &secret)
{
    return SecretStore::Set(StoreKey(destination, settingName), secret);
}

std::optional<QString> Load(const QString &destination, const QString &settingName)
{
    return SecretStore::Get(StoreKey(destination, settingName));
}

void Forget(const QString &destination, const QString &settingName)
{
    SecretStore::Remove(StoreKey(destination, settingName));
}

}  // namespace PublishTargetSecrets
