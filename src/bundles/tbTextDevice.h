#pragma once

#include "bundles/tbBundleDevice.h"

#include <QString>

#include <memory>

class QFile;

// A new text file that the user names in a save dialog: output only, one
// UTF-8 line per WriteLn, never over a file that exists.
class tbTextDevice : public tbBundleDevice {
public:
    tbTextDevice();
    ~tbTextDevice() override;

    void Close() override;
    bool Open(const QString &suggestedName, const QString &bundleName, const std::atomic<bool> *cancel) override;
    void WriteLn(const QString &text) override;

    QString File;                    // the chosen file; empty before Open and after Close
    std::unique_ptr<QFile> Stream;   // open while the device is

private:
    static void ReportFailure(const QString &reason);
};
