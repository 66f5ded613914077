#pragma once

#include "platform/Variant.h"

#include <QString>
#include <optional>

// The settings of a publish destination that hold credentials never stay in
// the preferences file: the value goes to the SecretStore and the file keeps
// a fixed reference text in its place, which binding the destination's
// bundle resolves again.
namespace PublishTargetSecrets {

// A setting whose name speaks of a password, token, key and the like.
bool IsSecretName(const QString &settingName);
// What "publishTargets" holds in place of a secret.
QString ReferenceText();
bool IsReference(const Variant &value);
// The SecretStore key of one setting of one destination.
QString StoreKey(const QString &destination, const QString &settingName);

// True when stored.
bool Store(const QString &destination, const QString &settingName, const QString &secret);
std::optional<QString> Load(const QString &destination, const QString &settingName);
void Forget(const QString &destination, const QString &settingName);

}  // namespace PublishTargetSecrets
