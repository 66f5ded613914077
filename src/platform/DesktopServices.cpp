/*
 * Sends a URL to the installed opener, or to QDesktopServices when none is set; OpenWebAddress
 * shows a message if that answers false.
 */
#include "platform/DesktopServices.h"

#include "platform/MessageBox.h"

#include <QDesktopServices>

namespace {

DesktopServices::Opener &TheOpener()
{
    // Built on first use, so static initialisation order does not matter.
    static DesktopServices::Opener opener;
    return opener;
}

}  // namespace

bool DesktopServices::OpenUrl(const QUrl &url)
{
    if (TheOpener())
        return TheOpener()(url);
    return QDesktopServices::openUrl(url);
}

void DesktopServices::SetOpener(Opener opener)
{
    TheOpener() = std::move(opener);
}

void DesktopServices::OpenWebAddress(const QUrl &url)
{
    if (OpenUrl(url))
        return;
    MessageBox(
        QStringLiteral("No web browser could be started for %1. Open that address in a browser yourself.")
            .arg(url.toString()));
}
