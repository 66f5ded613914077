#pragma once

#include <QString>

// What the engine and the windows need of the usage-analytics sender. The sender
// itself lives with the services; the engine owns one for the life of the process
// (`Engine::GA`) and reaches it only through this interface.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;

    // Queue one event hit. Empty texts are no error: an empty action or category
    // is sent as an empty field, an empty value or label is left out.
    virtual void AddEvent(const QString &action, const QString &category, const QString &value,
                          const QString &label) = 0;
    // Queue one page-view hit for the page.
    virtual void AddPageView(const QString &page) = 0;
    // Queue one timing hit of the given number of seconds.
    virtual void AddTiming(const QString &category, const QString &variable, qint64 seconds,
                           const QString &label) = 0;
    // Start the sender's thread.
    virtual void Run() = 0;
    // Set the stop flag: queued hits are dropped, nothing is posted afterwards.
    virtual void Quit() = 0;
    // Wait at most the given time for the sender's thread to end; true when it has
    // ended (or never ran). A thread still running is left alone, never destroyed.
    virtual bool Wait(int milliseconds) = 0;
};
