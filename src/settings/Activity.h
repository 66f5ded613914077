#pragma once

#include "platform/Dictionary.h"

#include <QString>
#include <memory>

// One activity of the Preferences window's list. The list row and a job
// translation row hold the same record, so a change made through either is
// the one the next save writes.
class Activity {
public:
    Activity() : Mappings(std::make_shared<Dictionary>()) {}

    QString Name;  // "Activity": the name shown in every activity pop-up
    qint64 ID = 0;
    // Translation key (destination name + ":" + bundle name) to the job.
    DictionaryRef Mappings;
    bool Publish = true;
};

using ActivityRef = std::shared_ptr<Activity>;
