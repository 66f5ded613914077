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
//
// What a script says is shown as plain text (markup in it is shown, never
// followed: an image source would be read on the GUI thread, a link opened),
// its boxes carry the bundle's name in their title so a script cannot pose
// as the application, and each offers "Stop Bundle", which ends the run as
// Cancel does. An open script dialog closes when its run is cancelled or the
// application quits.
class tbBundleUI {
public:
    virtual ~tbBundleUI();

    // One script dialog: the bundle that asks and the run's cancel going in,
    // the user's "Stop Bundle" coming out.
    struct Ask {
        QString bundleName;
        const std::atomic<bool> *cancel = nullptr;
        // The application log is opened beside the box (a failure the run
        // reports to the user).
        bool showLog = false;
        bool stop = false;
    };
    static QString StopCaption() { return QStringLiteral("Stop Bundle"); }
    // The title of a script's message box: Bundle "Name".
    static QString MessageTitle(const QString &bundleName);

    // The script's dialogs. An implementation without a "Stop Bundle" of its
    // own answers through the plain forms below.
    virtual void ScriptMsgBox(const QString &text, Ask &ask) { MsgBox(text, ask.cancel); }
    virtual QString ScriptInput(const QString &prompt, const QString &title, Ask &ask)
    {
        return Input(prompt, title, ask.cancel);
    }
    virtual QString ScriptSaveFile(const QString &title, const QString &prompt, const QString &folder,
                                   const QString &suggestedName, Ask &ask)
    {
        return SaveFile(title, prompt, folder, suggestedName, ask.cancel);
    }
    // A failure of the run shown to the user (the text is logged too). By
    // default as the application shows a logged error; the dialogs show it
    // in the bundle's own box, with "Stop Bundle".
    virtual void ScriptAlert(const QString &text, Ask &ask);
    // Closes every script dialog that is open, as its close box would (at
    // quit). Main thread.
    static void AnswerOpenDialogs();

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
