#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What a bundle script may ask of the user: a message box, a line of input
// and the name of a new file to save. Scripts run on the main thread or on a
// bundle thread; the dialogs always run on the main thread, and a script on
// a bundle thread waits for them through a hand-off that also ends when its
// run is cancelled or the application quits (the answer is then "cancel").
//
// Tests install their own implementation (SetCurrent) that records the
// questions and answers them, so no test waits on a modal box.
class tbBundleUI {
public:
    virtual ~tbBundleUI();

    // Shows the text with one button; returns when the user closed it.
    virtual void MsgBox(const QString &text, const std::atomic<bool> *cancel) = 0;
    // The text the user entered, or "" on cancel.
    virtual QString Input(const QString &prompt, const QString &title, const std::atomic<bool> *cancel) = 0;
    // The path the user chose in a save dialog, or "" on cancel.
    virtual QString SaveFile(const QString &title, const QString &prompt, const QString &folder,
                             const QString &suggestedName, const std::atomic<bool> *cancel) = 0;

    // The implementation in use: the dialogs unless a test installed another.
    static std::shared_ptr<tbBundleUI> Current();
    // nullptr puts the dialogs back.
    static void SetCurrent(std::shared_ptr<tbBundleUI> ui);

    // Runs work on the main thread and waits for it: directly when called
    // there, otherwise queued to the main thread's event loop. Returns false,
    // without waiting further, when cancel becomes true, the application
    // quits, or no application runs; work then never starts, or its result
    // is dropped. work must own what it uses (it may outlive the call).
    static bool RunOnMainThread(std::function<void()> work, const std::atomic<bool> *cancel);
};
