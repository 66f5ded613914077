#pragma once

#include <QUrl>

#include <functional>

// Hands a file, a folder or an address to the desktop: the handler the user
// chose for that kind of file opens it, as a double click in the file manager
// would. The one place that reaches the desktop's services; a test puts a
// recorder in its place so nothing is started.
class DesktopServices {
public:
    using Opener = std::function<bool(const QUrl &url)>;

    // True when the desktop took it.
    static bool OpenUrl(const QUrl &url);
    // Opens a web address; when nothing takes it (no browser installed, no
    // handler set up) the user is told the address instead of seeing nothing.
    static void OpenWebAddress(const QUrl &url);
    // Null puts the desktop back.
    static void SetOpener(Opener opener);
};
