#pragma once

#include <QString>
#include <QStringList>

#include <exception>

class Date;

// What the capture and cleanup timers use of the rest of the system: the
// engine's settings, log and capture bookkeeping, the analytics sender, the
// windows and the unhandled-exception path. EngineCaptureHost is the one
// production form; tests hand the timers a recording one.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;

    // One line on the application log (stream "APP", not shown).
    virtual void Log(const QString &message) = 0;

    virtual qint64 GetInterval() = 0;
    virtual qint64 GetQuality() = 0;
    virtual qint64 GetCleanupDays() = 0;
    virtual Date GetLastScreenshotAt() = 0;
    virtual void SetLastScreenshotAt(const Date &time) = 0;
    // The number of capturing ticks since the last change of day.
    virtual qint64 ScreenshotCount() = 0;
    virtual void SetScreenshotCount(qint64 count) = 0;

    // The folder that holds the preferences file and the capture tree.
    virtual QString DataFolder() = 0;

    virtual void AddEvent(const QString &action, const QString &category, const QString &value,
                          const QString &label) = 0;

    virtual bool WindowIsOpen(const QString &name) = 0;
    // Has the open screenshot browser take in what changed in the store: new
    // captures, days that came or went.
    virtual void RefreshBrowserDateLists() = 0;
    // Tells the open screenshot browser which capture files a tick has just
    // written into a day folder (possibly none), so it takes in those alone
    // instead of reading a day of thousands of files again.
    virtual void ShowNewCaptures(const QString &dayFolder, const QStringList &fileNames) = 0;
    // Puts the log window in front, scrolled to its end, and shows `text` in
    // an alert that does not block the event loop.
    virtual void ShowLogAndAlert(const QString &text) = 0;

    // Hands an exception that the timers do not handle themselves to the
    // application's unhandled-exception path.
    virtual void UnhandledException(std::exception_ptr error) = 0;
};
