#include "platform/DesktopServices.h"

#include <QDesktopServices>

namespace {

DesktopServices::Opener &TheOpener()
{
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
