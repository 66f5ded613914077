#pragma once

#include <QString>

// The bundle system's way to the application engine, taken afresh for every
// call: the application log (stream "APP"), the activities setting and the
// window flags. Without an engine (very early or very late in the process)
// log lines go to standard error and the rest answers empty.
namespace tbBundleEngine {

void Log(const QString &message, bool show = false);
// Logs and shows a message that names its own cause: the log window opens
// without asking for a report.
void Tell(const QString &message);
QString GetActivities();
bool WindowIsOpen(const QString &name);

}  // namespace tbBundleEngine
