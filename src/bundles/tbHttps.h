#pragma once

#include "platform/Dictionary.h"
#include "platform/HTTPClient.h"

#include <QString>

// One HTTPS connection of a bundle script: the service's base address and
// the setting it came from, the headers the script set for it (sent with
// every request), and the client.
class tbHttps : public HTTPClient {
public:
    QString BaseURL;
    QString SettingName;
    DictionaryRef RequestHeadersCache;
};
