#pragma once

#include <QString>

// The browser's and the slider's diagnostics: one line on the application
// log's "APP" stream, never shown to the user.
class BrowserLog {
public:
    static void Write(const QString &line);
};
