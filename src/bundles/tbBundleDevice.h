#pragma once

#include <QString>

#include <atomic>

// An output device a bundle script reaches through a device handle. The base
// does nothing and gives fixed answers; a device kind replaces what it offers.
class tbBundleDevice {
public:
    virtual ~tbBundleDevice();

    // Whether what was written is kept.
    virtual bool Close();
    virtual bool EndOfFile();
    virtual QString Input(const QString &prompt);
    // cancel: the run's cancel flag, for a device that asks the user.
    virtual bool Open(const QString &suggestedName, const QString &bundleName, const std::atomic<bool> *cancel);
    virtual QString ReadLn();
    // Whether the line was written.
    virtual bool WriteLn(const QString &text);
};
