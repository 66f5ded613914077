/*
 * These tests hand SystemDetails::Compose a fixed set of figures, an input and a fixed time, and
 * compare the report it returns line by line. A callback collects the lines meant for the system
 * log, which shows what the report holds but the log must not. Crash files are the one input with
 * a side effect: composing a report deletes them or renames them. The helpers for sizes, dates,
 * demangling and /proc text are checked on their own, and the last test gathers the figures of the
 * running process.
 */
#include "services/SystemDetails.h"

#include "platform/RuntimeException.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include "core/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Each figure is chosen so that its printed form is exact. The creation date and the network
// interfaces are left unset, which gives "n/a" and an empty interface list.
SystemDetails::Figures fixedFigures()
{
    SystemDetails::Figures f;
    // This flag and haveApplication each switch a whole block of lines; with them false, the
    // executable and version lines are left out whatever the other fields hold.
    f.haveExecutable = true;
    f.executableName = QStringLiteral("tbDuzuzaririr");
    f.executablePath = QStringLiteral("/opt/tb/bin/tbDuzuzaririr");
    f.executableSize = 123456;
    f.executableModified = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    f.haveApplication = true;
    f.version = QStringLiteral("1.0.0.1");
    f.longVersion = QStringLiteral("Tarrowby Zizazoduvud 1.0.0");
    f.shortVersion = QStringLiteral("1.0.0");
    f.packageInfo = QStringLiteral("tbDuzuzaririr 1.0.0");
    f.userName = QStringLiteral("Ada");
    f.computerName = QStringLiteral("box");
    f.osName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    f.osVersion = QStringLiteral("6.1.0 #1 SMP");
    f.processorCount = 8;
    f.commandLine = QStringLiteral("/opt/tb/bin/tbDuzuzaririr");
    // The leading 16.0 makes the whole product a double. With a plain 16 it would overflow an int.
    f.physicalRAM = 16.0 * 1024 * 1024 * 1024;
    f.memoryUsed = 2048;
    f.objectCount = 42;
    f.residentSize = 100 * 1024 * 1024;
    f.virtualSize = 900 * 1024 * 1024;
    // Exactly 2 GB, the largest value that does not yet bring the warning about heavy memory
    // usage.
    f.maxResidentSize = 2147483648.0;
    f.pageIns = 12;
    f.freeMemory = 1024 * 1024 * 1024;
    // Free and inactive memory add up to the reported total free memory, 1024 + 512 = 1536 MB.
    // Active and wired memory make the total used, 256 + 4 = 260 MB.
    f.inactiveMemory = 512 * 1024 * 1024;
    f.activeMemory = 256 * 1024 * 1024;
    f.wiredMemory = 4 * 1024 * 1024;
    return f;
}

// Passed in place of the clock, so the "Current date" line can be compared exactly.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

}  // namespace

struct MemoryCase {
    double bytes;
    const char *text;
};

TEST(SystemDetails, FormatMemoryTable)
{
    // The unit changes when the number reaches 1500, not 1024, and the result is rounded to a
    // whole number. 1535999 bytes are 1499.999 KB and print as "1500 KB"; one byte more is 1500 KB
    // exactly and moves on to "1 MB". Megabytes are the largest unit here, so 16 GB print as
    // "16384 MB".
    const MemoryCase cases[] = {
        {0, "0 Bytes"},           {1499, "1499 Bytes"},     {1500, "1 KB"},
        {1535999, "1500 KB"},     {1536000, "1 MB"},        {17179869184.0, "16384 MB"},
        {-5, "-5 Bytes"},         {1023.4, "1023 Bytes"},   {2048, "2 KB"},
    };
    for (const MemoryCase &c : cases)
        EXPECT_EQ(SystemDetails::FormatMemory(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(SystemDetails, DateStringTable)
{
    EXPECT_EQ(SystemDetails::DateString(QDateTime()), QStringLiteral("n/a"));
    EXPECT_EQ(SystemDetails::DateString(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))),
              QStringLiteral("2026-12-31 23:59:58"));
    // A UTC moment is shown in local time (the test runs in Europe/Berlin).
    EXPECT_EQ(SystemDetails::DateString(QDateTime(QDate(2026, 7, 1), QTime(10, 0, 0), Qt::UTC)),
              QStringLiteral("2026-07-01 12:00:00"));
}

TEST(SystemDetails, BlockLayoutWithoutExtras)
{
    // Only the reason is set: no exception, crash file, custom data or backtrace. What remains is
    // the fixed frame of the report.
    SystemDetails::Input input;
    input.reason = QStringLiteral("NilObjectException");
    QStringList logged;
    const QStringList lines = SystemDetails::Compose(fixedFigures(), input, kNow,
                                                     [&](const QString &l) { logged << l; });
    // The blank lines are part of the layout and are compared too. A new figure in the report
    // needs its line here, at its exact place.
    const QStringList expected{
        QStringLiteral("NilObjectException"),
        QString(),
        QStringLiteral("Current date: 2026-03-04 05:06:07"),
        QString(),
        QStringLiteral("Executable Name: tbDuzuzaririr"),
        QStringLiteral("Executable Path: /opt/tb/bin/tbDuzuzaririr"),
        QStringLiteral("Executable Size: 123456"),
        QStringLiteral("Executable Modification Date: 2026-01-02 03:04:05"),
        QStringLiteral("Executable Creation Date: n/a"),
        QString(),
        QStringLiteral("Version: 1.0.0.1"),
        QStringLiteral("Long Version: Tarrowby Zizazoduvud 1.0.0"),
        QStringLiteral("Short Version: 1.0.0"),
        QStringLiteral("Package Info: tbDuzuzaririr 1.0.0"),
        QString(),
        QStringLiteral("User name: Ada"),
        QStringLiteral("Computer name: box"),
        QStringLiteral("OS Name: Debian GNU/Linux 12 (bookworm)"),
        QStringLiteral("OS Version: 6.1.0 #1 SMP"),
        QStringLiteral("ProcessorCount: 8"),
        QStringLiteral("CommandLine: /opt/tb/bin/tbDuzuzaririr"),
        QStringLiteral("PhysicalRAM: 16384 MB"),
        QStringLiteral("Runtime.MemoryUsed: 2 KB"),
        QStringLiteral("Runtime.ObjectCount: 42"),
        QString(),
        QStringLiteral("Application Resident Size: 100 MB"),
        QStringLiteral("Application Virtual Size: 900 MB"),
        QStringLiteral("Application Integral Max Resident Size: 2048 MB"),
        QStringLiteral("Application Page Ins: 12"),
        QStringLiteral("Computer Free Memory: 1024 MB"),
        QStringLiteral("Computer Inactive Memory: 512 MB"),
        QStringLiteral("Computer Active Memory: 256 MB"),
        QStringLiteral("Computer Wired Memory: 4 MB"),
        QStringLiteral("Computer Total Free Memory: 1536 MB"),
        QStringLiteral("Computer Total Used Memory: 260 MB"),
        QString(),
        QStringLiteral("Network Intefaces:"),
        QString(),
        QStringLiteral("-not used-"),
        QString(),
    };
    EXPECT_EQ(lines, expected);
    // Every line of this block also goes to the system log.
    EXPECT_EQ(logged, expected);
}

TEST(SystemDetails, HeavyMemoryWarningStartsAboveTwoGigabytes)
{
    // The limit itself gives no warning, one byte above it does. Passing nullptr shows that the
    // log callback may be left out.
    SystemDetails::Figures f = fixedFigures();
    const QString warning = QStringLiteral("This may be a crash due to heavy memory usage!");
    EXPECT_FALSE(SystemDetails::Compose(f, {}, kNow, nullptr).contains(warning));
    f.maxResidentSize = 2147483649.0;
    const QStringList lines = SystemDetails::Compose(f, {}, kNow, nullptr);
    const qsizetype at = lines.indexOf(warning);
    // A missing line gives -1, and the checks below read up to two lines before the warning, so
    // the test has to stop here.
    ASSERT_GT(at, 0);
    EXPECT_TRUE(lines.at(at - 1).isEmpty());
    EXPECT_TRUE(lines.at(at - 2).startsWith(QLatin1String("Computer Total Used Memory: ")));
    EXPECT_TRUE(lines.at(at + 1).isEmpty());
    EXPECT_EQ(lines.at(at + 2), QStringLiteral("Network Intefaces:"));
}

TEST(SystemDetails, InterfacesExceptionCustomDataAndBacktrace)
{
    SystemDetails::Figures f = fixedFigures();
    f.haveExecutable = false;
    f.haveApplication = false;
    f.networkInterfaces = {QStringLiteral("127.0.0.1/255.0.0.0, 00:00:00:00:00:00")};
    // Built in the test itself, because the stack is recorded on construction. Compose gets only a
    // pointer to it, so it must live until the report is made.
    const NilObjectException error(QStringLiteral("nothing there"), 7);
    SystemDetails::Input input;
    input.exception = &error;
    input.customData = QStringLiteral("custom");
    input.backtrace = {QStringLiteral("frame one"), QStringLiteral("frame two")};
    QStringList logged;
    const QStringList lines = SystemDetails::Compose(f, input, kNow, [&](const QString &l) { logged << l; });
    EXPECT_FALSE(lines.contains(QStringLiteral("Executable Name: tbDuzuzaririr")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Version: 1.0.0.1")));
    // The lines that follow are addressed from this heading, so the tests for the blocks above it
    // can change without touching these offsets.
    const qsizetype net = lines.indexOf(QStringLiteral("Network Intefaces:"));
    ASSERT_GT(net, 0);
    EXPECT_EQ(lines.at(net + 1), QStringLiteral("127.0.0.1/255.0.0.0, 00:00:00:00:00:00"));
    EXPECT_EQ(lines.at(net + 2), QString());
    EXPECT_EQ(lines.at(net + 3), QStringLiteral("Exception Type: NilObjectException"));
    EXPECT_EQ(lines.at(net + 4), QStringLiteral("Message: nothing there"));
    EXPECT_EQ(lines.at(net + 5), QStringLiteral("Error Number: 7"));
    EXPECT_EQ(lines.at(net + 6), QString());
    EXPECT_EQ(lines.at(net + 7), QStringLiteral("Vellum Backtrace:"));
    // The exception's own stack, made where it was constructed: this test.
    const qsizetype stackEnd = lines.indexOf(QString(), net + 8);
    // The number of stack frames differs between builds, so the end is found by the first blank
    // line from net + 8 on. It has to lie beyond net + 8, which means that at least one frame was
    // listed.
    ASSERT_GT(stackEnd, net + 8);
    EXPECT_EQ(lines.mid(stackEnd + 1),
              (QStringList{QStringLiteral("-not used-"), QString(), QStringLiteral("custom"), QString(),
                           QStringLiteral("System Backtrace:"), QStringLiteral("frame one"),
                           QStringLiteral("frame two"), QString()}));
    // The system backtrace stays out of the system log.
    EXPECT_FALSE(logged.contains(QStringLiteral("frame one")));
    EXPECT_FALSE(logged.contains(QStringLiteral("System Backtrace:")));
    EXPECT_TRUE(logged.contains(QStringLiteral("custom")));
}

TEST(SystemDetails, TheExceptionStackNamesWhereItWasMade)
{
    const RuntimeException error(QStringLiteral("x"));
    SystemDetails::Input input;
    input.exception = &error;
    // The lines are joined because the frame may stand anywhere in the stack. GoogleTest builds
    // the class name from the suite and test names, so renaming this test means changing the text
    // below as well.
    const QString joined = SystemDetails::Compose(fixedFigures(), input, kNow, nullptr).join(QLatin1Char('\n'));
    // The test body is a member of a class the test binary exports.
    EXPECT_TRUE(joined.contains(QLatin1String("SystemDetails_TheExceptionStackNamesWhereItWasMade_Test")))
        << joined.toStdString();
}

struct CrashFileCase {
    const char *name;
    QByteArray contents;   // written as is; a null array makes an unreadable entry
    QStringList expected;  // the lines after "Crashreport: <name>"
    bool deleted;  // false: kept aside as "<name>.unreadable"
};

TEST(SystemDetails, CrashFilesTable)
{
    QByteArray huge;
    while (huge.size() <= SystemDetails::kCrashFileCap + 10)
        huge += "01234567890123456789012345678901\n";  // 33 bytes: the cap falls inside a line
    QStringList hugeLines;
    {
        // 262144 bytes hold 7943 lines of 33 bytes and 25 characters of the next. That cut line is
        // kept as it is, and the note about the left-out rest follows on a line of its own.
        const QByteArray kept = huge.left(SystemDetails::kCrashFileCap);
        for (const QByteArray &l : kept.split('\n'))
            hugeLines << QString::fromLatin1(l);
        hugeLines << QStringLiteral("[The crash file is longer than 262144 bytes; the rest is left out.]");
    }
    // Line ends are removed, whether CR LF or LF, and the last one does not add a blank line. A
    // non-ASCII byte becomes "?", so the two bytes of an accented letter give two, while the
    // control byte \x01 stays. The last case shows that names are demangled when a crash file is
    // read.
    const CrashFileCase cases[] = {
        {"tbDuzuzaririr-a.crash", "Time: x\r\nSignal: 11\n", {"Time: x", "Signal: 11"}, true},
        {"tbDuzuzaririr-b.crash", "caf\xc3\xa9 \x01ok\n", {"caf?? \x01ok"}, true},
        {"tbDuzuzaririr-c.crash", "", {}, true},
        {"tbDuzuzaririr-d.crash", QByteArray(), {}, false},
        {"tbDuzuzaririr-e.crash", huge, hugeLines, true},
        {"tbDuzuzaririr-f.crash",
         "Exception: St13runtime_error: boom: twice\nBacktrace:\n"
         "/opt/tb/bin/tbDuzuzaririr(_ZN11BugReporter8RunModalEv+0x1a) [0x5581]\n",
         {"Exception: std::runtime_error: boom: twice", "Backtrace:",
          "/opt/tb/bin/tbDuzuzaririr(BugReporter::RunModal()+0x1a) [0x5581]"},
         true},
    };
    for (const CrashFileCase &c : cases) {
        // A new folder for each case keeps a file or link left behind by one from affecting the
        // next.
        const QString folder = TestEnvironment::NewFolder(QStringLiteral("crashes"));
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
        // Null and empty differ here: "" makes a real file of no bytes, which is read and deleted,
        // while QByteArray() stands for the entry that cannot be read.
        if (c.contents.isNull()) {
            // A link to nowhere cannot be opened, even by root.
            ASSERT_TRUE(QFile::link(folder + QStringLiteral("/missing"), path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        SystemDetails::Input input;
        input.crashFile = path;
        QStringList logged;
        const QStringList lines = SystemDetails::Compose(fixedFigures(), input, kNow,
                                                         [&](const QString &l) { logged << l; });
        const qsizetype at = lines.indexOf(QStringLiteral("Crashreport: ") + QString::fromLatin1(c.name));
        ASSERT_GT(at, 0) << c.name;
        EXPECT_EQ(lines.mid(at + 1, c.expected.size()), c.expected) << c.name;
        // The next fixed line of the report must follow at once, which proves that the crash file
        // added no lines beyond the expected ones.
        EXPECT_EQ(lines.at(at + 1 + c.expected.size()), QStringLiteral("-not used-")) << c.name;
        // Read or not, it is never offered again.
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()) << c.name;
        // The unreadable entry is a dangling link and is renamed as such. QFileInfo::exists
        // follows links and is false for one without a target, which is why isSymLink is asked
        // here and in the check before.
        EXPECT_EQ(QFileInfo(path + QStringLiteral(".unreadable")).isSymLink(), !c.deleted) << c.name;
        // Crash file lines never reach the system log.
        EXPECT_FALSE(logged.contains(QStringLiteral("Crashreport: ") + QString::fromLatin1(c.name)));
    }
}

TEST(SystemDetails, CrashFileNamesAreDemangledOnlyWhereTheHandlerWroteThem)
{
    // A name is replaced only in the form module(name+offset), and only if it demangles. The other
    // lines must come back exactly as they were, so no part of a backtrace is lost.
    const struct {
        const char *line;
        const char *expected;
    } cases[] = {
        {"./app(_ZN2ns5Outer5innerEPKci+0x1f) [0x401a2b]", "./app(ns::Outer::inner(char const*, int)+0x1f) [0x401a2b]"},
        {"/lib/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x2c) [0x7f00]",
         "/lib/libQt6Core.so.6(QObject::event(QEvent*)+0x2c) [0x7f00]"},
        {"./app(main+0x10) [0x4010]", "./app(main+0x10) [0x4010]"},          // a C name
        {"./app(+0x1234) [0x5634]", "./app(+0x1234) [0x5634]"},              // not exported
        {"[0x7f0012]", "[0x7f0012]"},                                        // no module known
        {"./app(_Zgarbage+0x1) [0x1]", "./app(_Zgarbage+0x1) [0x1]"},        // not a valid name
        {"./app(_ZN2ns1fEv) [0x1]", "./app(_ZN2ns1fEv) [0x1]"},              // no offset: not the form
    };
    for (const auto &c : cases) {
        // The "Backtrace:" line is needed, because frames are only looked for after it.
        const QStringList in{QStringLiteral("Time: x"), QStringLiteral("Backtrace:"), QString::fromLatin1(c.line)};
        const QStringList out = SystemDetails::Demangled(in);
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out.at(2), QString::fromLatin1(c.expected)) << c.line;
    }
    // Before the backtrace nothing is touched but the exception's type.
    const QStringList head{QStringLiteral("Version: _ZN2ns1fEv(+0x1)"), QStringLiteral("Exception: St9bad_alloc"),
                           QStringLiteral("Exception: 7Unknown: what: x"), QStringLiteral("Exception: ")};
    // The type ends at the first ": " after "Exception: ", so in "7Unknown: what: x" just
    // "7Unknown" is demangled and the message keeps its own colon. A line without a type stays as
    // it is.
    const QStringList expected{QStringLiteral("Version: _ZN2ns1fEv(+0x1)"), QStringLiteral("Exception: std::bad_alloc"),
                               QStringLiteral("Exception: Unknown: what: x"), QStringLiteral("Exception: ")};
    EXPECT_EQ(SystemDetails::Demangled(head), expected);
}

TEST(SystemDetails, ProcFiguresAreKilobytes)
{
    // "Active" and "Active(anon)" both begin with the name that is asked for, so the name has to
    // match up to the colon: 2000 kB is right and 5 kB would be wrong. Values are returned in
    // bytes, times 1024, and a name that is not there gives 0.
    const QString meminfo = QStringLiteral("MemTotal:       16310300 kB\nMemFree:         1000 kB\n"
                                           "Active:          2000 kB\nActive(anon):    5 kB\n"
                                           "Inactive:        3000 kB\n");
    EXPECT_EQ(SystemDetails::ProcKilobytes(meminfo, QStringLiteral("MemTotal")), 16310300.0 * 1024);
    EXPECT_EQ(SystemDetails::ProcKilobytes(meminfo, QStringLiteral("Active")), 2000.0 * 1024);
    EXPECT_EQ(SystemDetails::ProcKilobytes(meminfo, QStringLiteral("Inactive")), 3000.0 * 1024);
    EXPECT_EQ(SystemDetails::ProcKilobytes(meminfo, QStringLiteral("Unevictable")), 0.0);
}

TEST(SystemDetails, GatheredFiguresOfThisProcess)
{
    // Real figures differ from machine to machine, so most checks are bounds. The executable name
    // and the version are fixed by the build and must change along with it.
    const SystemDetails::Figures f = SystemDetails::Gather();
    EXPECT_TRUE(f.haveExecutable);
    EXPECT_TRUE(f.executablePath.endsWith(QLatin1String("services_tests")));
    EXPECT_EQ(f.version, QStringLiteral("1.0.0.1"));
    EXPECT_GT(f.physicalRAM, 0);
    EXPECT_GT(f.residentSize, 0);
    // Resident memory is the part of the virtual size that is held in RAM, so it cannot be the
    // larger one.
    EXPECT_GE(f.virtualSize, f.residentSize);
    EXPECT_GT(f.maxResidentSize, 0);
    EXPECT_GT(f.processorCount, 0);
    EXPECT_FALSE(f.osVersion.isEmpty());
    // Looks for the loopback address with its netmask, the one interface that can be expected on
    // any test machine. The list may hold others, in any order.
    bool loopback = false;
    for (const QString &line : f.networkInterfaces)
        loopback = loopback || line.startsWith(QLatin1String("127.0.0.1/255.0.0.0, "));
    EXPECT_TRUE(loopback) << f.networkInterfaces.join(QLatin1Char('|')).toStdString();
}
