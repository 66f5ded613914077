#pragma once

#include <QString>
#include <functional>

// The modal boxes of the application core, in one place: the plain message box
// with an OK button and the quit confirmation. They go through the platform's
// message boxes, so a test answers them through its recording seam.
namespace CoreDialogs {

// A modal message box with the text and an OK button.
void Alert(const QString &message);

enum class QuitAnswer { DontQuit, Quit, Cancel, None };
// "Are you sure you want to quit?" with "Don't Quit" (default) and "Quit";
// None when the box was closed without a button.
QuitAnswer AskQuit();

// Edits the time database still refuses would go with a window: the box says
// why they were refused and when keeping them gets them written, with
// keepCaption on the default button (Escape presses it too) and goOnCaption
// on the other. True when the user chose to go on and lose the edits.
bool AskLoseHeldEdits(
    const QString &why, const QString &whenSaved, const QString &keepCaption, const QString &goOnCaption);

// Runs the work on the main thread: at once when called there, otherwise handed
// to the main thread while the caller waits for it to finish.
void RunOnMainThread(const std::function<void()> &work);

}  // namespace CoreDialogs
