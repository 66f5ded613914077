// Every test process works in a scratch home of its own (TestMain.cpp). It
// must go with the process, also where a test or the code under test ends
// the process through exit() and main never returns, and a child process a
// test starts must not leave its own behind either.
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const kChildMode = "TB_SCRATCH_CHILD";

// Run in a child process of its own (see below): says where its scratch home
// is, then ends as asked.
TEST(TestScratchFolderTest, ChildEndsAsAsked)
{
    const QString mode = qEnvironmentVariable(kChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs in the child processes of the tests below";
    std::printf("scratch home %s\n", qPrintable(TestEnvironment::HomeFolder()));
    std::fflush(stdout);
    if (mode == QStringLiteral("exit"))
        std::exit(0);
    // "wait": until the test kills it.
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
}

struct Child {
    QString home;
    bool finished = false;
};

// Starts this executable as a child in the mode; kill: ends it with SIGKILL
// once it has said where its home is.
Child RunChild(const char *mode, bool kill)
{
    Child run;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
    // Ended on purpose with everything still in use.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestScratchFolderTest.ChildEndsAsAsked")});
    QByteArray out;
    const QByteArray marker = "scratch home ";
    while (!out.contains(marker) || !out.mid(out.indexOf(marker)).contains('\n')) {
        if (!child.waitForReadyRead(60000))
            break;
        out += child.readAllStandardOutput();
    }
    const qsizetype at = out.indexOf(marker);
    if (at >= 0) {
        const qsizetype start = at + marker.size();
        run.home = QString::fromLocal8Bit(out.mid(start, out.indexOf('\n', start) - start));
    }
    if (kill)
        child.kill();
    run.finished = child.waitForFinished(60000);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(30000);
    }
    return run;
}

TEST(TestScratchFolderTest, AProcessThatEndsThroughExitTakesItsScratchHomeAlong)
{
    const Child child = RunChild("exit", false);
    ASSERT_TRUE(child.finished);
    ASSERT_FALSE(child.home.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(child.home)) << child.home.toStdString();
}

// A child killed cannot clean up: its home is inside this process's, and
// goes with it.
TEST(TestScratchFolderTest, AKilledChildsScratchHomeIsInsideItsParents)
{
    const Child child = RunChild("wait", true);
    ASSERT_TRUE(child.finished);
    EXPECT_TRUE(child.home.startsWith(TestEnvironment::HomeFolder() + QLatin1Char('/')))
        << child.home.toStdString();
}

// A death test's child is forked: it shares the parent's home, and its exit
// must leave that to the parent.
TEST(TestScratchFolderTest, AForkedChildThatExitsLeavesItsParentsHomeAlone)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_TRUE(QDir(TestEnvironment::HomeFolder()).exists());
    EXPECT_TRUE(QFileInfo::exists(TestEnvironment::HomeFolder() + QStringLiteral("/.local/share")));
}

}  // namespace
