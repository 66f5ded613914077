#pragma once

#include <QString>

class QWidget;

// A modal message with up to three buttons: the action button (the default,
// Return presses it), an alternate action button and a cancel button (Escape
// presses it), each with a caption and a visibility; an icon, a message (the
// main text) and an explanation (the smaller text below it).
//
// ShowModal may be called from any thread: on the main thread the dialog runs
// directly, from a worker it runs on the main thread while the worker waits.
// While a DialogRecorder is installed nothing is shown: the recorder notes the
// dialog and gives the answer.
class MessageDialog {
public:
    // Recorded as their numbers; new kinds go at the end.
    enum class IconType { Note = 0, Caution = 1, Stop = 2, Question = 3, None = 4 };
    enum class Result { Action, Alternate, Cancel };

    struct Button {
        QString caption;
        bool visible = true;
    };

    MessageDialog();

    Button ActionButton{QStringLiteral("OK"), true};
    Button AlternateActionButton{QStringLiteral("Don't Save"), false};
    Button CancelButton{QStringLiteral("Cancel"), false};
    // Where no cancel button shows, Escape presses the action button when this
    // is set (a question whose safe answer is the default), else does nothing.
    bool EscapePressesAction = false;
    IconType Icon = IconType::Note;
    QString Title;
    QString Message;
    QString Explanation;
    // The message shown as it stands, never read as rich text. On by
    // default: box texts carry names from report files, databases and
    // scripts, and rich text would load an <img> named there (a device or a
    // pipe blocks for good) or open a link's address when clicked.
    bool PlainText = true;

    // The button pressed. Closing the box any other way counts as Cancel; so
    // does a request that cannot be shown (the application is quitting).
    Result ShowModal(QWidget *parent = nullptr) const;

private:
    Result showOnMainThread(QWidget *parent) const;
};
