#pragma once

#include "bundles/tbBundleDevice.h"
#include "bundles/tbBundleUI.h"

#include <QString>

#include <memory>

class CheckedSaveFile;

// A new text file that the user names in a save dialog: output only, one
// UTF-8 line per WriteLn, never over a file that exists, and never more than
// kMaxBytes in all. The lines go to a new file beside the chosen one that
// takes the chosen name only at Close, and only when every line reached the
// disk: a full disk or a failing one leaves no cut file behind, nor one that
// lacks lines the script was told were written.
class tbTextDevice : public tbBundleDevice {
public:
    // What one device may write: a script in a loop would otherwise fill the
    // disk from one Save.
    static constexpr qint64 kMaxBytes = qint64(64) << 20;

    tbTextDevice();
    ~tbTextDevice() override;

    bool Close() override;
    bool Open(const QString &suggestedName, const QString &bundleName, const std::atomic<bool> *cancel) override;
    bool WriteLn(const QString &text) override;

    // The name the save dialog suggests for a setting's text: its last
    // component only, without leading dots, so a setting cannot aim the
    // dialog at another folder (an autostart entry, a dot file).
    static QString SuggestedFileName(const QString &text);

    QString File;                    // the chosen file; empty before Open and after Close
    std::unique_ptr<CheckedSaveFile> Stream;  // open while the device is
    qint64 Written = 0;              // bytes written so far
    // The user chose "Stop Bundle" in the dialog Open showed.
    bool StopRequested = false;

private:
    void ReportFailure(const QString &reason, tbBundleUI::Ask &ask);
    QString NotSaved(const QString &reason) const;
    bool m_limitReported = false;
    bool m_failed = false;  // a line did not reach the disk: the file is not kept
};
