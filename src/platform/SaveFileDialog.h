#pragma once

#include <QString>

class QWidget;

// Asks the user where to save a file. Callable from any thread (the dialog
// runs on the main thread, as MessageDialog does). While a DialogRecorder is
// installed nothing is shown: the recorder notes kind "SaveFileDialog", the
// title (with the prompt after a dash, as the window shows it), the suggested
// name as message and the file type as explanation, and its queued text
// answer is the chosen path ("" means the user cancelled).
class SaveFileDialog {
public:
    // The chosen path, or "" when the user cancelled. fileType is a Qt name
    // filter ("Text files (*.txt)"); the dialog starts in the user's home
    // folder with suggestedName filled in, or, when suggestedName is an
    // absolute path, in its folder. A prompt is shown with the title.
    static QString Ask(const QString &title, const QString &suggestedName, const QString &fileType,
                       QWidget *parent = nullptr, const QString &prompt = QString());
};
