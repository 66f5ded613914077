#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Every test process runs in its own HOME and XDG folders, in a fixed time
// zone and language, so no test touches the user's data or depends on the
// machine it runs on.
namespace TestEnvironment {

// The throw-away home folder of this test process.
QString HomeFolder();

// tests/ in the source tree, for fixtures kept beside the tests.
QString SourceFolder();

// A fresh empty folder under the test home, removed with the home.
QString NewFolder(const QString &hint = QStringLiteral("dir"));

// Runs the event loop's pending work until `done` holds; false when it still
// does not after `timeoutMs` (a bound for a broken test subject, not a wait
// for time to pass).
bool ProcessEventsUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// The environment of the program started as a process of its own, on the
// X server, in a fresh home with its own XDG folders (HOME is the home).
QProcessEnvironment ProgramEnvironment();

// The X window whose title holds the text, once it is mapped; empty when none
// comes (bounded).
QString WaitForWindow(const QString &title);

// What xprop says of one property of the X window.
QString WindowProperty(const QString &window, const QString &property);

// What ImageMagick's identify says of a picture file, in its -format
// `format` (e.g. "%w %h %Q"); the reason when it cannot say.
QString Identify(const QString &path, const QString &format);

}  // namespace TestEnvironment
