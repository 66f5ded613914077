#pragma once

#include <QString>
#include <functional>

namespace DID_UdadezodEro {

// Where the report data layer tells the user of something it cannot decide
// itself (a schema it cannot read, a kind it does not support, a join it
// cannot find). The layer opens no window and never waits for one: on the
// main thread the message box is queued, so it shows after the caller has
// finished and holds no lock; on any other thread (a report run) the text
// becomes one SystemLog line. The designer may install its own handler.
class ReportDataNotifier {
public:
    using Handler = std::function<void(const QString &message, const QString &explanation, const QString &logLine)>;

    static void Notify(const QString &message, const QString &explanation, const QString &logLine);
    // nullptr restores the default behaviour described above.
    static void SetHandler(Handler handler);
};

}  // namespace DID_UdadezodEro
