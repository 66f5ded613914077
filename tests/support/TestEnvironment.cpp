#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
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

QString Identify(const QString &path, const QString &format)
{
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, path});
    if (!identify.waitForFinished(60000) || identify.exitStatus() != QProcess::NormalExit || identify.exitCode() != 0)
        return QStringLiteral("identify failed: ") + identify.errorString() + QLatin1Char(' ')
               + QString::fromLocal8Bit(identify.readAllStandardError());
    return QString::fromLocal8Bit(identify.readAllStandardOutput()).trimmed();
}

}  // namespace TestEnvironment
