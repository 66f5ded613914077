/*
 * Gives tests their folders, bounded waits, and a way to look at windows and pictures through
 * command-line tools. Folders hang off the HOME of the running process, so HOME has to point at
 * the scratch home before one is asked for. The environment for a separate program is built on
 * such a folder and handed back as a copy, leaving this process's own variables alone. Waits poll
 * against a deadline, and the tool queries report failure through the returned string.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <algorithm>

namespace TestEnvironment {

QString HomeFolder()
{
    return qEnvironmentVariable("HOME");
}

QString SourceFolder()
{
    const QString set = qEnvironmentVariable("TB_TEST_SOURCE_DIR");
    // An empty variable counts as unset and falls back to the path compiled in.
    return set.isEmpty() ? QStringLiteral(TB_TEST_SOURCES) : set;
}

QString NewFolder(const QString &hint)
{
    // The UUID keeps two calls with the same hint apart, also across processes sharing a HOME.
    const QString path = HomeFolder() + QStringLiteral("/tmp/") + hint + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

bool ProcessEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // Looked at only after `done` has failed, so a condition met during the last round still
        // counts, and a timeout of 0 still gets one check.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QProcessEnvironment ProgramEnvironment()
{
    const QString home = NewFolder(QStringLiteral("home"));
    for (const char *sub : { "/.local/share", "/.config", "/.cache", "/runtime" })
        QDir().mkpath(home + QLatin1String(sub));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // Replaces an inherited value, such as the offscreen platform a test process may run on.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // libxkbcommon hands strndup a keymap name that is not NUL-terminated
    // within the given length; the strict check reports that library's read,
    // not ours, when a fresh process connects to the X server.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    return environment;
}

QString WaitForWindow(const QString &title)
{
    // xdotool ends with an X error when a window it looks at is destroyed
    // under it, as other tests' windows come and go on the same display: it
    // is asked again until the bound.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), title });
        // Retries share the one deadline, so each search gets only what is left of it, and at
        // least 1 ms. The wait also fails when xdotool cannot be started, which ends the search at
        // once instead of looping.
        if (!search.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            search.kill();
            search.waitForFinished(5000);
            return QString();
        }
        // With several matches the first id wins; no output gives an empty string and another
        // round.
        const QString window = QString::fromLatin1(search.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .value(0);
        if (!window.isEmpty())
            return window;
    }
    return QString();
}

QString WindowProperty(const QString &window, const QString &property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), { QStringLiteral("-id"), window, property });
    xprop.waitForFinished(30000);
    return QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
}

QString Identify(const QString &path, const QString &format)
{
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, path});
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (!identify.waitForFinished(60000) || identify.exitStatus() != QProcess::NormalExit || identify.exitCode() != 0)
        return QStringLiteral("identify failed: ") + identify.errorString() + QLatin1Char(' ')
               + QString::fromLocal8Bit(identify.readAllStandardError());
    return QString::fromLocal8Bit(identify.readAllStandardOutput()).trimmed();
}

}  // namespace TestEnvironment
