#pragma once

#include <QObject>
#include <memory>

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

    // Ask to quit: runs CancelClose and, unless it cancels, Close and then ends
    // the event loop with the exit code. Returns false when the quit was cancelled.
    bool Quit(int exitCode = 0);

    // The session is ending (logout, shutdown): the observer is told of the
    // notice by its name and no quit confirmation is asked from now on.
    void SessionEnding(const QString &notice);
};

// The global accessor of the single application object.
tbDuzuzaririr &App();
