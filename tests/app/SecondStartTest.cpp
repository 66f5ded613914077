// The application started twice over one data folder, as real processes on the
// X server: the second start must hand over to the first and leave its files be.
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Every file under the folder with a digest of its contents.
QMap<QString, QByteArray> FolderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QByteArray digest = "unreadable";
        if (file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        contents.insert(path, digest);
    }
    return contents;
}

// Reads the process's standard error until it holds the text (bounded).
bool WaitForError(QProcess &process, QByteArray &seen, const QByteArray &text)
{
    QElapsedTimer waited;
    waited.start();
    while (!seen.contains(text) && waited.elapsed() < 60000) {
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(200);
        seen += process.readAllStandardError();
    }
    seen += process.readAllStandardError();
    return seen.contains(text);
}

class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment = TestEnvironment::ProgramEnvironment();
        dataFolder
            = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share/tbDuzuzaririr");
        first.setProcessEnvironment(environment);
        second.setProcessEnvironment(environment);
    }
    void TearDown() override
    {
        for (QProcess *process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    QProcessEnvironment environment;
    QString dataFolder;
    QProcess first;
    QProcess second;
};

TEST_F(SecondStartTest, ASecondStartExitsAtOnceAndLeavesTheFirstOnesFilesAsTheyWere)
{
    QByteArray firstLog;
    first.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first copy has opened its time database and armed its timers.
    ASSERT_TRUE(WaitForError(first, firstLog, "Service timer interval is")) << firstLog.toStdString();
    ASSERT_TRUE(QFile::exists(dataFolder + QStringLiteral("/time.db")));

    // Held still, the first copy writes nothing of its own while the second runs,
    // so any change to the folder would be the second's.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    const QMap<QString, QByteArray> before = FolderContents(dataFolder);

    second.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray secondLog = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondLog.toStdString();
    EXPECT_TRUE(secondLog.contains("Already running")) << secondLog.toStdString();
    // It stopped before the engine's start-up: no banner, no database, no timer.
    EXPECT_FALSE(secondLog.contains("Tarrowby Zizazoduvud")) << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("Service timer interval")) << secondLog.toStdString();

    EXPECT_EQ(FolderContents(dataFolder), before);

    // The first copy, running again, takes the request to come forward.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    EXPECT_TRUE(WaitForError(first, firstLog, "Another start asked for the status menu")) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SecondStartTest, ASecondStartFindsTheFirstAfterTheDataFolderWasRemovedUnderIt)
{
    QByteArray firstLog;
    first.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitForError(first, firstLog, "Service timer interval is")) << firstLog.toStdString();
    // A user starting afresh: the lock file goes with the folder. Held still
    // meanwhile, the first copy writes nothing into the folder being removed.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    const bool removed = QDir(dataFolder).removeRecursively();
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    ASSERT_TRUE(removed);

    second.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray secondLog = second.readAllStandardError();
    EXPECT_EQ(second.exitCode(), 0) << secondLog.toStdString();
    EXPECT_TRUE(secondLog.contains("Already running")) << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("Service timer interval")) << secondLog.toStdString();
    EXPECT_TRUE(WaitForError(first, firstLog, "Another start asked for the status menu"))
        << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SecondStartTest, AFirstCopyThatCrashedLeavesNothingThatBlocksTheNextStart)
{
    QByteArray firstLog;
    first.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitForError(first, firstLog, "Service timer interval is")) << firstLog.toStdString();
    first.kill();  // as a crash: no clean-up at all
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(dataFolder + QStringLiteral("/tbDuzuzaririr.lock")));

    QByteArray secondLog;
    second.start(QStringLiteral(TB_APP_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(WaitForError(second, secondLog, "Service timer interval is")) << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("Already running"));
}

void WriteReport(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A report on an empty database of its own: it opens without one on disk.
    file.write("{\"Connection\": {\"db\": \"\"}}\n");
}

TEST_F(SecondStartTest, ReportFilesOpenInTheRunningCopyWhoeverWasGivenThem)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("my reports"));
    const QString first_report = folder + QStringLiteral("/Hours per week.zadaru_report");
    const QString handed_report = folder + QStringLiteral("/Hours per activity.zadaru_report");
    WriteReport(first_report);
    WriteReport(handed_report);

    // Started with a file, as the menu entry's Exec line does.
    QByteArray firstLog;
    first.start(QStringLiteral(TB_APP_EXECUTABLE), {first_report});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitForError(first, firstLog, "Opening report file " + first_report.toUtf8())) << firstLog.toStdString();
    const QString window = TestEnvironment::WaitForWindow(QStringLiteral(" - Hours per week.zadaru_report"));
    ASSERT_FALSE(window.isEmpty()) << firstLog.toStdString();
    // The window is of the class the menu entry names as its windows'.
    EXPECT_EQ(TestEnvironment::WindowProperty(window, QStringLiteral("WM_CLASS")),
        QStringLiteral("WM_CLASS(STRING) = \"tbDuzuzaririr\", \"tbDuzuzaririr\""));

    // A later start with a path relative to its own working folder hands it
    // over and ends.
    second.setWorkingDirectory(folder);
    second.start(QStringLiteral(TB_APP_EXECUTABLE), {QStringLiteral("Hours per activity.zadaru_report")});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray secondLog = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondLog.toStdString();
    EXPECT_TRUE(secondLog.contains("Already running")) << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("did not answer")) << secondLog.toStdString();

    EXPECT_TRUE(WaitForError(first, firstLog, "Opening report file " + handed_report.toUtf8())) << firstLog.toStdString();
    EXPECT_FALSE(
        TestEnvironment::WaitForWindow(QStringLiteral(" - Hours per activity.zadaru_report")).isEmpty())
        << firstLog.toStdString();
    // It opened a report rather than coming forward.
    EXPECT_FALSE(firstLog.contains("Another start asked for the status menu")) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
