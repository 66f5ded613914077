#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QWidget;

class Engine;
class RuntimeException;

// The application object: holds the single Engine for the life of the process
// and handles the application's events (open, quit confirmation, close,
// appearance change, uncaught exceptions). Reached through App().
//
// The Qt application itself is tbApplication (it routes exceptions out of event
// handlers here); keeping the two apart lets tests, which run under a plain
// QApplication, still use App().Engine.
class tbDuzuzaririr : public QObject {
    Q_OBJECT
public:
    tbDuzuzaririr();
    ~tbDuzuzaririr() override;

    // The single engine; null until Open (or a test) creates it.
    std::unique_ptr<::Engine> Engine;

    // Events, in the order of the framework's table.
    void Activate();
    void AppearanceChanged();
    // True cancels the quit.
    bool CancelClose();
    void Close();
    // Creates the engine and runs its start-up.
    void Open();
    // True when the exception was handled and the application goes on.
    bool UnhandledException(const RuntimeException &error);

    // Ask to quit: runs CancelClose, ends the dialogs and menus under way,
    // asks the windows that may refuse (one refusal cancels the quit and
    // closes nothing), closes the windows, runs Close and then ends every
    // event loop with the exit code. Returns false when the quit was
    // cancelled. A quit asked for while one is under way only ends the
    // dialogs when the session is ending.
    bool Quit(int exitCode = 0);
    // A quit is under way: from its confirmation until it ends or is cancelled.
    bool Quitting() const { return m_quitting; }

    // The windows a quit closed, deleted now. They are kept until then: a
    // quit may come inside a dialog's event loop, and a window deleted under
    // that loop would take the dialog with it. Called once every loop has
    // returned (after the application's exec).
    void ReleaseClosedWindows();

    // The session is ending (logout, shutdown): the observer is told of the
    // notice by its name and no quit confirmation is asked from now on.
    void SessionEnding(const QString &notice);
    // How long a write waits for a time database another program holds once
    // the session is ending.
    static constexpr int kSessionEndLockWaitMs = 1000;
    // A shutdown announced to come was called off: the session goes on, and
    // quits ask again what they ask, as before the announcement.
    void SessionGoesOn();

    // From here on, a process that exit() ends before EventLoopEnded keeps
    // what was typed into the windows first (HeldEditsJournal::KeepTyped):
    // Qt's X11 plug-in ends the process that way, in the middle of the
    // event loop, once its connection to the X server breaks.
    static void KeepTypedAtAnExit();
    // The event loop has returned: an exit from now on is the quit's own.
    void EventLoopEnded() { m_loopEnded = true; }
    // A quit that went through before the event loop began (the session
    // ended while a start-up box was up): exit() only ends a running loop,
    // so the start-up ends with this code instead of entering one.
    std::optional<int> QuitBeforeTheLoop() const { return m_loopEntered ? std::nullopt : m_quitCode; }
    void EventLoopEntered() { m_loopEntered = true; }

private:
    static void KeepTypedNow();

    // Closes the open menus and ends the modal dialogs: their loops return
    // once the caller's event handling is done.
    static void EndModalLoops();
    // Asks, then closes, every shown window; false when one refused.
    bool CloseWindows();

    bool m_quitting = false;
    bool m_loopEnded = false;
    bool m_loopEntered = false;
    std::optional<int> m_quitCode;
    QList<QPointer<QWidget>> m_closedAtQuit;
};

// The global accessor of the single application object.
tbDuzuzaririr &App();
