#pragma once

#include <QString>

class QWidget;

// Shows the exact text that is about to be posted, read-only, and asks
// whether to send it. While a DialogRecorder is installed nothing is shown:
// the recorder notes kind "ReportPreview" with the text as message and
// buttons "Send" and "Cancel"; answer 0 sends.
class ReportPreview {
public:
    static bool Confirm(const QString &title, const QString &text, QWidget *parent);
};
