#pragma once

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

// What ImageMagick's identify says of a picture file, in its -format
// `format` (e.g. "%w %h %Q"); the reason when it cannot say.
QString Identify(const QString &path, const QString &format);

}  // namespace TestEnvironment
