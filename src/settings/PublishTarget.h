#pragma once

#include "platform/Dictionary.h"

#include <QString>
#include <memory>

// One publish destination: a named set-up of the bundle that publishes to it.
class PublishTarget {
public:
    PublishTarget() : Settings(std::make_shared<Dictionary>()) {}

    QString BundleName;  // "tag" in the stored text
    // The uuid of the bundle the destination was made with ("bundleUuid");
    // empty for one stored before it was recorded.
    QString BundleUUID;
    QString Name;
    // Setting name to value. A secret's value is the reference text of
    // PublishTargetSecrets; the secret itself lives in the SecretStore.
    DictionaryRef Settings;
};

using PublishTargetRef = std::shared_ptr<PublishTarget>;
