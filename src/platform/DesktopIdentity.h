#pragma once

#include <QString>

// The application's desktop file id, a reverse-DNS name fixed by the build:
// the menu entry, the icon, the AppStream and MIME files are installed under
// it, the launch-at-login entry is named after it, the single-instance socket
// carries it, and windows tell the desktop they belong to it.
namespace DesktopIdentity {

QString FileId();

}  // namespace DesktopIdentity
