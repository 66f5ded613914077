/*
 * Neutral defaults for device kinds: opening fails and reading yields nothing, while writing and
 * closing report success.
 */
#include "bundles/tbBundleDevice.h"

tbBundleDevice::~tbBundleDevice() = default;

bool tbBundleDevice::Close()
{
    return true;
}

bool tbBundleDevice::EndOfFile()
{
    // True at once, so a loop reading until the end stops.
    return true;
}

QString tbBundleDevice::Input(const QString &)
{
    return QString();
}

bool tbBundleDevice::Open(const QString &, const QString &, const std::atomic<bool> *)
{
    return false;
}

QString tbBundleDevice::ReadLn()
{
    return QString();
}

bool tbBundleDevice::WriteLn(const QString &)
{
    return true;  // nothing to write is nothing refused
}
