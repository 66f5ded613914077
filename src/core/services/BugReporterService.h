#pragma once

class RuntimeException;

// What the application object and the status menu need of the bug reporter.
class BugReporterService {
public:
    virtual ~BugReporterService() = default;

    // Install the crash handlers.
    virtual void init() = 0;
    // Report an exception that nothing caught; true when the application goes on.
    // Safe to call from any thread: off the main thread the report is deferred.
    virtual bool UnhandledException(const RuntimeException &error) = 0;
    virtual void showBugReport() = 0;
    virtual void showFeatureRequest() = 0;
};
