#pragma once

#include <QString>

class QWidget;

// Asks the user for a folder. Callable from any thread (the dialog runs on
// the main thread). While a DialogRecorder is installed nothing is shown: the
// recorder notes kind "SelectFolderDialog" and the prompt as message, and its
// queued text answer is the chosen path ("" means the user cancelled).
class SelectFolderDialog {
public:
    static QString Ask(const QString &prompt, QWidget *parent = nullptr);
};
