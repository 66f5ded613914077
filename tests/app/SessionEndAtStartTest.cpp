// The session ends (SIGTERM at a logout) while start-up still waits on a box
// the user has not answered: the application must end, not stay up past it.
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A shown window of the process with the exact title, as xdotool finds it.
bool WaitForWindowOf(qint64 pid, const QString &title)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(pid), QStringLiteral("--name"),
                QLatin1Char('^') + title + QLatin1Char('$') });
        if (search.waitForFinished(10000) && !search.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

TEST(SessionEndAtStartTest, ASessionEndingWhileAStartUpBoxIsUpEndsTheApplication)
{
    QProcessEnvironment environment = TestEnvironment::ProgramEnvironment();
    // A file where the data folder's parent should be: start-up says so in
    // a box and waits for it to be answered.
    const QString inTheWay = environment.value(QStringLiteral("HOME")) + QStringLiteral("/not a folder");
    QFile file(inTheWay);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), inTheWay);

    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(WaitForWindowOf(app.processId(), QStringLiteral("tbDuzuzaririr")))
        << app.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
    const bool ended = app.waitForFinished(60000);
    const QByteArray log = app.readAllStandardError();
    if (!ended) {
        app.kill();
        app.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "still running after the session ended:\n" << log.toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("WorkspaceNotification: SIGTERM")) << log.toStdString();
}

} // namespace
