#pragma once

#include <QString>

class QWidget;
class RuntimeException;

// The report designer's shared dialogs and helpers. Both dialogs run on the
// main thread (a worker's request waits there) and are answered by a
// DialogRecorder in tests.
class modGlobals {
public:
    // The alert's icon: any other number leaves the dialog's default icon.
    enum AlertTypes { Stop = 0, Note = 1, Caution = 2, NoIcon = 3, Question = 4 };

    // An alert with an action button (always shown, the default), a cancel
    // button and an alternate button (each hidden when its caption is empty),
    // modal within `parent` when one is given. Returns 1 for the action
    // button, 2 for cancel, 3 for the alternate button, 0 when closed without
    // one of them.
    static int Alert(int kind, const QString &message, const QString &explanation, const QString &actionCaption,
                     const QString &cancelCaption, const QString &alternateCaption, QWidget *parent = nullptr);

    // A message with the note icon, an explanation below it and one OK
    // button; returns when it is dismissed.
    static void MessageBox(const QString &message, const QString &explanation, QWidget *parent = nullptr);
    // The same for a failure (a run, a write, a file that does not read):
    // the error icon says that something went wrong.
    static void ErrorBox(const QString &message, const QString &explanation, QWidget *parent = nullptr);

    // The exception's full class name, as the bug reporter shows it.
    static QString TypeOfException(const RuntimeException &error);
};
