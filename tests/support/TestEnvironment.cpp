#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QUuid>

namespace TestEnvironment {

QString HomeFolder()
{
    return qEnvironmentVariable("HOME");
}

QString SourceFolder()
{
    return qEnvironmentVariable("TB_TEST_SOURCE_DIR");
}

QString NewFolder(const QString &hint)
{
    const QString path = HomeFolder() + QStringLiteral("/tmp/") + hint + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

bool ProcessEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

}  // namespace TestEnvironment
