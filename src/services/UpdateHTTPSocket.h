#pragma once

#include <QString>

// Carries the proxy that an update request goes through: filled from the
// system's settings just before the request and turned into the transfer's
// proxy text. Nothing is ever sent on it, and it never holds credentials.
struct UpdateHTTPSocket {
    QString HTTPProxyAddress;  // empty: a direct connection
    int HTTPProxyPort = 0;     // only a value above 0 counts

    // The address alone when no port is given, else address ":" port; empty
    // when there is no address (the port alone means nothing).
    QString ProxyText() const
    {
        if (HTTPProxyAddress.isEmpty())
            return QString();
        if (HTTPProxyPort <= 0)
            return HTTPProxyAddress;
        return HTTPProxyAddress + QLatin1Char(':') + QString::number(HTTPProxyPort);
    }
};
