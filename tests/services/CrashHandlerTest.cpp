// The fatal-signal and terminate handlers, checked the only honest way: the
// test binary is started again as a child that installs them and crashes, and
// the parent reads what the child left behind.
#include "platform/CrashHandler.h"
#include "services/SystemDetails.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include "core/QStringPrinter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

// Exported (the test binary links with -rdynamic) so the backtrace names it.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void tbForceSegfault()
{
    // The target is volatile, so the compiler has to keep the store although nothing reads it.
    // Address zero is also what the segfault test later looks for in the file.
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

// Kept out of line so that the throw really crosses from one function into the noexcept one above
// it.
extern "C" __attribute__((noinline)) void tbThrowFromChild()
{
    throw std::runtime_error("boom from the child");
}

extern "C" __attribute__((noinline)) void tbForceTerminate() noexcept
{
    // Escaping a noexcept function ends in std::terminate.
    tbThrowFromChild();
}

// C++ names (mangled in the file, exported) for the backtrace to show.
namespace tbCrashTest {

// Volatile, so the compiler cannot work out that the recursion has no reachable end. Depth starts
// at 0 and counts up, and the stack runs out long before it could equal -1.
volatile int g_depthThatNeverComes = -1;

__attribute__((noinline)) int Recurse(int depth)
{
    // Each call uses at least these 512 bytes, so an 8 MiB stack, for example, is gone within
    // 16384 calls.
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == g_depthThatNeverComes)
        return 0;
    // Adding frame[0] after the call leaves work to do on return. A plain tail call could be
    // turned into a loop, which would never overflow.
    return Recurse(depth + 1) + frame[0];
}

// Overflows the stack of a thread of its own, with or without an alternate
// signal stack for that thread.
void OverflowOnAThread(bool withStack)
{
    std::thread thread([withStack] {
        std::optional<CrashHandler::ThreadStack> stack;
        if (withStack) {
            // An alternate signal stack belongs to one thread, so it is built here inside the
            // lambda and not by the caller. The optional outlives the recursion, so the stack is
            // still in place when the fault comes.
            stack.emplace();
            if (!stack->Active())
                ::_exit(5);
        } else {
            // A sanitizer may have given the thread a stack of its own.
            stack_t none{};
            // This affects the calling thread only. Without an alternate stack, a signal handler
            // would have to run on the very stack that has just been used up.
            none.ss_flags = SS_DISABLE;
            ::sigaltstack(&none, nullptr);
        }
        Recurse(0);
    });
    thread.join();
}

}  // namespace tbCrashTest

namespace {

// Reads the arguments from /proc because it is called before main, when no argv is at hand.
// Returns the text after "--name=", or an empty string if the argument is absent or the file
// cannot be opened.
std::string childArgument(const char *name)
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    // For "crash-child" the prefix is "--crash-child=", 14 characters, so "--crash-child=segv"
    // yields "segv".
    const QByteArray prefix = QByteArray("--") + name + "=";
    for (const QByteArray &arg : cmdline.readAll().split('\0')) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size()).toStdString();
    }
    return {};
}

// Runs before main in the child: install, then fail the way asked.
struct CrashChild {
    // In an ordinary test run the mode is empty and this returns at once, letting main start. In a
    // child it does not return: the process ends by the chosen failure or by _exit. The codes 3, 4
    // and 5 mark a failed install, a failure that did not end the process and a missing thread
    // stack, so none can pass for the handler's 1.
    CrashChild()
    {
        const std::string mode = childArgument("crash-child");
        if (mode.empty())
            return;
        // Must come before Install, which a sanitizer build otherwise refuses.
        CrashHandler::AllowUnderSanitizer(true);
        if (!CrashHandler::Install(QString::fromStdString(childArgument("crash-folder")),
                                   QStringLiteral("9.8.7 (build 6)")))
            ::_exit(3);
        if (mode == "segv")
            tbForceSegfault();
        else if (mode == "abort")
            std::abort();
        else if (mode == "fpe")
            std::raise(SIGFPE);
        else if (mode == "bus")
            std::raise(SIGBUS);
        else if (mode == "terminate")
            tbForceTerminate();
        else if (mode == "term")
            std::raise(SIGTERM);
        else if (mode == "thread-overflow")
            tbCrashTest::OverflowOnAThread(true);
        else if (mode == "bare-thread-overflow")
            tbCrashTest::OverflowOnAThread(false);
        ::_exit(4);
    }
} g_crashChild;

// The defaults describe a child that never started: exit code -1 and CrashExit, which fails the
// checks for a reported crash.
struct ChildRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    qint64 pid = 0;
    QString folder;
    QByteArray stderrText;
};

// Starts this same binary with the mode and folder as arguments, where g_crashChild picks them up,
// and collects how it ended. Each run gets a new folder, so files from other runs cannot be
// counted.
ChildRun runChild(const QString &mode)
{
    ChildRun run;
    // Two missing levels: the handler makes both.
    run.folder = TestEnvironment::NewFolder(QStringLiteral("crash")) + QStringLiteral("/data/Crashes");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sanitizer leaves these signals to the handlers under test.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:"
                              "allow_user_segv_handler=1:detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--crash-child=") + mode, QStringLiteral("--crash-folder=") + run.folder});
    if (!child.waitForStarted(10000))
        return run;
    // Read while the child is known to have started, since QProcess gives 0 once the process is
    // gone. The tests match this number against the file name and the PID line.
    run.pid = child.processId();
    child.waitForFinished(60000);
    run.exitCode = child.exitCode();
    run.status = child.exitStatus();
    run.stderrText = child.readAllStandardError();
    return run;
}

// Hidden files are listed too, so a leftover dot file would also be counted. A folder that was
// never made gives an empty list.
QStringList crashFilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// The one crash file a child left, or "" (with a failure noted).
QByteArray onlyCrashFile(const ChildRun &run)
{
    const QStringList files = crashFilesIn(run.folder);
    EXPECT_EQ(files.size(), 1) << run.stderrText.constData();
    // EXPECT_EQ only records the failure and carries on, and ASSERT_EQ cannot be used in a
    // function that returns a value, so first() on an empty list has to be avoided by hand.
    if (files.size() != 1)
        return QByteArray();
    QFile file(run.folder + QLatin1Char('/') + files.first());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

}  // namespace

// An empty signalLine means the case has no signal to check, as with std::terminate.
struct FatalCase {
    const char *mode;
    const char *reason;
    const char *signalLine;
};

class CrashHandlerChild : public ::testing::TestWithParam<FatalCase> {};

TEST_P(CrashHandlerChild, WritesAPrivateCrashFileAndExitsWithOne)
{
    const FatalCase c = GetParam();
    const ChildRun run = runChild(QString::fromLatin1(c.mode));
    // NormalExit means the process left through an exit call, so the signal was caught and did not
    // kill it.
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.stderrText.constData();
    EXPECT_EQ(run.exitCode, 1) << run.stderrText.constData();

    const QStringList files = crashFilesIn(run.folder);
    ASSERT_EQ(files.size(), 1) << run.stderrText.constData();
    const QRegularExpression name(QStringLiteral("^tbDuzuzaririr-\\d{8}T\\d{6}Z-%1\\.crash$").arg(run.pid));
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << files.first().toStdString();

    const QString path = run.folder + QLatin1Char('/') + files.first();
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone. The folder below also needs the search bit, hence 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(run.folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC$"))
                    .match(lines.at(0))
                    .hasMatch())
        << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(1), QStringLiteral("Version: 9.8.7 (build 6)"));
    EXPECT_EQ(lines.at(2), QStringLiteral("PID: %1").arg(run.pid));
    EXPECT_EQ(lines.at(3), QStringLiteral("Reason: ") + QString::fromLatin1(c.reason));
    if (*c.signalLine) {
        EXPECT_EQ(lines.at(4), QString::fromLatin1(c.signalLine));
    }
    const qsizetype backtrace = lines.indexOf(QStringLiteral("Backtrace:"));
    ASSERT_GT(backtrace, 3);
    // The difference counts the heading itself, so at least three more entries must follow it. If
    // the text ends in a newline, the last of them is the empty string that split leaves.
    EXPECT_GT(lines.size() - backtrace, 3) << text.toStdString();
    // The stamp in the name is the time written inside, in UTC.
    const QDateTime stamp = QDateTime::fromString(files.first().mid(14, 16), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The prefix "tbDuzuzaririr-" takes 14 characters and a stamp such as 19700101T000000Z takes
    // 16. The quoted Z is matched as plain text, so the digits are compared as written, with no
    // zone conversion.
    ASSERT_TRUE(stamp.isValid());
    EXPECT_EQ(lines.at(0), QStringLiteral("Time: ") + stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               + QStringLiteral(" UTC"));
    // It names the file on standard error too, and opens nothing.
    EXPECT_TRUE(run.stderrText.contains(QFile::encodeName(path))) << run.stderrText.constData();
}

// The signal numbers are the Linux ones. The mode doubles as the test name suffix, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Signals, CrashHandlerChild,
    ::testing::Values(FatalCase{"segv", "Signal 11 on Linux", "Signal: 11 (SIGSEGV)"},
                      FatalCase{"abort", "Signal 6 on Linux", "Signal: 6 (SIGABRT)"},
                      FatalCase{"fpe", "Signal 8 on Linux", "Signal: 8 (SIGFPE)"},
                      FatalCase{"bus", "Signal 7 on Linux", "Signal: 7 (SIGBUS)"},
                      FatalCase{"terminate", "std::terminate", ""}),
    [](const ::testing::TestParamInfo<FatalCase> &info) { return std::string(info.param.mode); });

TEST(CrashHandlerChildDetails, ASegfaultNamesTheFunctionThatFailed)
{
    const QByteArray text = onlyCrashFile(runChild(QStringLiteral("segv")));
    EXPECT_TRUE(text.contains("tbForceSegfault")) << text.constData();
    // The newline is part of the match, so a longer address that merely begins with 0x0 does not
    // pass.
    EXPECT_TRUE(text.contains("Address: 0x0\n")) << text.constData();
}

TEST(CrashHandlerChildDetails, TerminateNamesTheExceptionThatEscaped)
{
    const QByteArray text = onlyCrashFile(runChild(QStringLiteral("terminate")));
    // The file itself holds the mangled type name: St stands for std:: and 13 is the length of
    // runtime_error. Demangling happens on reading, in SystemDetails::ReadCrashFile.
    EXPECT_TRUE(text.contains("Exception: St13runtime_error: boom from the child\n")) << text.constData();
}

TEST(CrashHandlerChildDetails, AStackOverflowOnAThreadOfOursIsReported)
{
    const ChildRun run = runChild(QStringLiteral("thread-overflow"));
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.stderrText.constData();
    EXPECT_EQ(run.exitCode, 1) << run.stderrText.constData();
    const QStringList files = crashFilesIn(run.folder);
    ASSERT_EQ(files.size(), 1) << run.stderrText.constData();
    QStringList lines;
    ASSERT_TRUE(SystemDetails::ReadCrashFile(run.folder + QLatin1Char('/') + files.first(), lines));
    EXPECT_TRUE(lines.contains(QStringLiteral("Signal: 11 (SIGSEGV)"))) << lines.join('\n').toStdString();
    // Read back, the frames carry their C++ names.
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QLatin1String("(tbCrashTest::Recurse(int)+0x"))) << text.toStdString();
    // The mangled form of the namespace, 11 being the length of tbCrashTest, must be gone after
    // reading.
    EXPECT_FALSE(text.contains(QLatin1String("_ZN11tbCrashTest"))) << text.toStdString();

    // The same overflow on a thread without a stack of its own: the handler
    // has nowhere to run, and the process dies of the signal, unreported.
    const ChildRun bare = runChild(QStringLiteral("bare-thread-overflow"));
    EXPECT_EQ(bare.status, QProcess::CrashExit) << bare.stderrText.constData();
    EXPECT_TRUE(crashFilesIn(bare.folder).isEmpty());
}

TEST(CrashHandlerChildDetails, TheEscapedExceptionReadsBackDemangled)
{
    const ChildRun run = runChild(QStringLiteral("terminate"));
    const QStringList files = crashFilesIn(run.folder);
    ASSERT_EQ(files.size(), 1) << run.stderrText.constData();
    QStringList lines;
    ASSERT_TRUE(SystemDetails::ReadCrashFile(run.folder + QLatin1Char('/') + files.first(), lines));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exception: std::runtime_error: boom from the child")))
        << lines.join('\n').toStdString();
    // An extern "C" function has no mangled name, so it reads the same before and after.
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QLatin1String("(tbForceTerminate+0x")));
}

TEST(CrashHandlerChildDetails, TerminationRequestIsNoCrash)
{
    const ChildRun run = runChild(QStringLiteral("term"));
    // SIGTERM keeps its default action here: the process ends by the signal
    // and leaves no crash file.
    EXPECT_EQ(run.status, QProcess::CrashExit);
    EXPECT_TRUE(crashFilesIn(run.folder).isEmpty());
}

TEST(CrashHandlerFileName, MatchesTheCalendarInUtc)
{
    // Edges of the calendar: both sides of the first midnight, the first and last second of 29
    // February 2000, 29 February 2024, the last second of 2099, and 1 March 2100, which follows 28
    // February because 2100 is no leap year.
    const long long moments[] = {0,          1,          59,         86399,      86400,     951782400,
                                 951868799,  1709164800, 4102444799, 4107542400, 1796957715};
    for (long long t : moments) {
        char name[128];
        // The returned length, not a terminator, decides how much of the buffer is compared.
        const size_t length = CrashHandler::FormatFileName(name, sizeof name, t, 4242);
        ASSERT_GT(length, 0u);
        const QString expected = QStringLiteral("tbDuzuzaririr-")
            + QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
            + QStringLiteral("-4242.crash");
        EXPECT_EQ(QString::fromLatin1(name, int(length)), expected) << t;
    }
}

TEST(CrashHandlerFileName, ATooSmallBufferGivesNothing)
{
    // The shortest name here, for time 0 and PID 1, needs 38 characters, so 20 cannot hold it. The
    // result must be 0 and not a cut-off name.
    char name[20];
    EXPECT_EQ(CrashHandler::FormatFileName(name, sizeof name, 0, 1), 0u);
}

TEST(CrashHandlerInstall, SanitizerBuildsInstallOnlyWhenAllowed)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // This runs in the parent, where g_crashChild returned before installing anything, so
    // Installed reflects only the refused call.
    CrashHandler::AllowUnderSanitizer(false);
    EXPECT_FALSE(CrashHandler::Install(TestEnvironment::NewFolder(), QStringLiteral("1")));
    EXPECT_FALSE(CrashHandler::Installed());
#else
    GTEST_SKIP() << "only sanitizer builds hold the handlers back";
#endif
}
