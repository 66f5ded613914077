#pragma once

#include <QString>

class QWidget;

// Asks the user for an existing file to open. Callable from any thread (the
// dialog runs on the main thread). While a DialogRecorder is installed
// nothing is shown: the recorder notes kind "OpenFileDialog", the title, the
// prompt as message and the file type as explanation, and its queued text
// answer is the chosen path ("" means the user cancelled).
class OpenFileDialog {
public:
    // The chosen path, or "" when the user cancelled. fileType is a Qt name
    // filter ("Reports (*.zadaru_report)").
    static QString Ask(const QString &title, const QString &prompt, const QString &fileType,
                       QWidget *parent = nullptr);
};
