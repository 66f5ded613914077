#pragma once

// A window that may refuse to close (a report with unsaved changes). A quit
// asks every such window before it closes any, so one refusal leaves all the
// windows as they were and the application running.
class WindowCloseQuestion {
public:
    virtual ~WindowCloseQuestion() = default;

    // The application is quitting: true keeps this window open and stops the
    // quit. False is a promise that the window's close goes ahead without a
    // question.
    virtual bool QuitCancelClose() = 0;
    // Another window refused after this one agreed: the promise is void.
    virtual void QuitCancelled() = 0;
};
