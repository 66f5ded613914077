/*
 * Builds the plain-text system report for an error or crash. Gather reads the machine and the
 * process into a Figures, and Compose turns that, the Input and a given time into ordered lines.
 * Memory sizes stay doubles in bytes until FormatMemory makes them text, and a /proc file that
 * cannot be read counts as zero. Compose also takes in a crash file through ReadCrashFile and
 * Demangled, then deletes or renames it, so composing twice from one Input can give different
 * reports.
 */
#include "services/SystemDetails.h"

#include "core/app/BuildSettings.h"
#include "platform/Backtrace.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QWidget>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <malloc.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <map>

namespace {

// A file that cannot be opened gives an empty string, which ProcKilobytes turns into 0.
QString readProcFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

// Null, which a missing netmask can be, and a failed conversion both give an empty string. Any
// family but AF_INET6 is sized as IPv4, so networkInterfaces filters the addresses first.
// NI_NUMERICHOST avoids a name lookup.
QString numericHost(const sockaddr *address)
{
    if (!address)
        return QString();
    char host[NI_MAXHOST];
    const socklen_t size = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return QString();
    return QString::fromLatin1(host);
}

// Gives one line per IP address: address/netmask, then the MAC. The MAC comes in a separate
// AF_PACKET entry, so a first pass collects MACs by interface name and a second looks them up,
// whatever the order of the entries. An interface without one gets an empty MAC.
QStringList networkInterfaces()
{
    QStringList out;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    std::map<QString, QString> macs;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(i->ifa_addr);
        QStringList bytes;
        // Bytes 0, 26 and 255 become 00:1A:FF. sll_addr is declared with 8 bytes, so a longer
        // hardware address is cut there.
        for (int b = 0; b < link->sll_halen && b < 8; ++b)
            bytes << QStringLiteral("%1").arg(link->sll_addr[b], 2, 16, QLatin1Char('0')).toUpper();
        macs[QString::fromLocal8Bit(i->ifa_name)] = bytes.join(QLatin1Char(':'));
    }
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        const QString name = QString::fromLocal8Bit(i->ifa_name);
        out << numericHost(i->ifa_addr) + QLatin1Char('/') + numericHost(i->ifa_netmask) + QStringLiteral(", ")
                + macs[name];
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace

// Prefers the full name to the login name; a failed lookup or a user without an entry falls back
// to the USER variable, which may be empty.
QString SystemDetails::UserName()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 for no fixed limit. The strings in entry point into this buffer, so it
    // must live until the names are copied out.
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found) {
        // The full name is the first field of the comment, where one is set.
        const QString full = QString::fromLocal8Bit(found->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        return full.isEmpty() ? QString::fromLocal8Bit(found->pw_name) : full;
    }
    return qEnvironmentVariable("USER");
}

namespace {

// The application object counts itself: with four descendants and no widgets the result is 5, and
// without an application it is 0.
qint64 objectCount()
{
    // Qt keeps no count of live objects: the widgets and the application
    // object's children are the nearest measure.
    qint64 count = 0;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        count += QApplication::allWidgets().size();
    if (QCoreApplication *app = QCoreApplication::instance())
        count += app->findChildren<QObject *>().size() + 1;
    return count;
}

}  // namespace

// A unit is kept up to 1500 rather than 1024, so 1400 gives 1400 Bytes, 2048 gives 2 KB, and
// 3145728, being 3072 KB, gives 3 MB. Larger values stay in MB.
QString SystemDetails::FormatMemory(double bytes)
{
    const auto whole = [](double v) { return Format(v, QStringLiteral("-0")); };
    if (bytes < 1500)
        return whole(bytes) + QStringLiteral(" Bytes");
    const double kb = bytes / 1024;
    if (kb < 1500)
        return whole(kb) + QStringLiteral(" KB");
    return whole(kb / 1024) + QStringLiteral(" MB");
}

// An invalid date, such as the creation time on a file system that keeps none, shows as n/a.
QString SystemDetails::DateString(const QDateTime &date)
{
    if (!date.isValid())
        return QStringLiteral("n/a");
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Returns bytes: a MemFree line with 2048 kB gives 2097152. The line anchor and the colon keep
// Active from matching Inactive: or Active(anon):. A missing key gives 0.
double SystemDetails::ProcKilobytes(const QString &procText, const QString &key)
{
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key)
                                      + QStringLiteral(":\\s*(\\d+)"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(procText);
    return m.hasMatch() ? m.captured(1).toDouble() * 1024.0 : 0.0;
}

// The path, version and arguments are read only while an application object exists; haveExecutable
// and haveApplication tell Compose which blocks to leave out.
SystemDetails::Figures SystemDetails::Gather()
{
    Figures f;
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QFileInfo exeInfo(exe);
    if (!exe.isEmpty() && exeInfo.exists()) {
        f.haveExecutable = true;
        f.executableName = exeInfo.fileName();
        f.executablePath = exeInfo.absoluteFilePath();
        f.executableSize = exeInfo.size();
        f.executableModified = exeInfo.lastModified();
        f.executableCreated = exeInfo.birthTime();
    }
    if (QCoreApplication::instance()) {
        f.haveApplication = true;
        QStringList parts = BuildSettings::ShortVersion().split(QLatin1Char('.'));
        // The loop below reads three parts, so 2.5 is padded and, with a NonReleaseVersion of 7,
        // becomes 2.5.0.7. Parts after the third are ignored.
        while (parts.size() < 3)
            parts << QStringLiteral("0");
        QStringList numbers;
        for (int i = 0; i < 3; ++i)
            numbers << QString::number(int(Val(parts.at(i))));
        numbers << QString::number(BuildSettings::NonReleaseVersion());
        f.version = numbers.join(QLatin1Char('.'));
        f.longVersion = BuildSettings::LongVersion();
        f.shortVersion = BuildSettings::ShortVersion();
        f.packageInfo = BuildSettings::PackageInfo();
    }

    const struct mallinfo2 heap = ::mallinfo2();
    // Large blocks that malloc maps separately appear only in hblkhd, so both figures are needed.
    f.memoryUsed = double(heap.uordblks) + double(heap.hblkhd);
    f.userName = UserName();
    f.computerName = QSysInfo::machineHostName();
    f.osName = QSysInfo::prettyProductName();
    utsname names{};
    if (::uname(&names) == 0)
        f.osVersion = QString::fromLocal8Bit(names.release) + QLatin1Char(' ') + QString::fromLocal8Bit(names.version);
    f.processorCount = QThread::idealThreadCount();
    if (QCoreApplication::instance())
        f.commandLine = QCoreApplication::arguments().join(QLatin1Char(' '));
    // Read once, so that the computer's memory figures come from one moment and can be added up in
    // Compose.
    const QString meminfo = readProcFile("/proc/meminfo");
    f.physicalRAM = ProcKilobytes(meminfo, QStringLiteral("MemTotal"));
    f.objectCount = objectCount();

    const QString status = readProcFile("/proc/self/status");
    f.residentSize = ProcKilobytes(status, QStringLiteral("VmRSS"));
    f.virtualSize = ProcKilobytes(status, QStringLiteral("VmSize"));
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        f.maxResidentSize = double(usage.ru_maxrss) * 1024.0;  // reported in KB
        f.pageIns = double(usage.ru_majflt);
    }
    f.freeMemory = ProcKilobytes(meminfo, QStringLiteral("MemFree"));
    f.inactiveMemory = ProcKilobytes(meminfo, QStringLiteral("Inactive"));
    f.activeMemory = ProcKilobytes(meminfo, QStringLiteral("Active"));
    // Memory the kernel may not page out is Linux's nearest to wired memory.
    f.wiredMemory = ProcKilobytes(meminfo, QStringLiteral("Unevictable"));
    f.networkInterfaces = networkInterfaces();
    return f;
}

// Up to the Backtrace: marker only the type name in an exception line is replaced; after it every
// line goes through DemangleLine.
QStringList SystemDetails::Demangled(QStringList lines)
{
    // The crash handler may not allocate, so it writes names as the linker
    // knows them; they are made readable here, once the process is sound.
    static const QString exception = QStringLiteral("Exception: ");
    bool inBacktrace = false;
    for (QString &line : lines) {
        if (inBacktrace) {
            line = Backtrace::DemangleLine(line);
        } else if (line == QLatin1String("Backtrace:")) {
            inBacktrace = true;
        } else if (line.startsWith(exception)) {
            // The type name ends at the next colon and blank, or at the line end. In "Exception:
            // St9bad_alloc: no memory" it starts at 11, end is 23 and length 12, so the message is
            // kept.
            const qsizetype end = line.indexOf(QStringLiteral(": "), exception.size());
            const qsizetype length = (end < 0 ? line.size() : end) - exception.size();
            line.replace(exception.size(), length, Backtrace::DemangleType(line.mid(exception.size(), length)));
        }
    }
    return lines;
}

// Appends to lines, or returns false with lines untouched when opening or reading fails. An empty
// file succeeds and adds nothing.
bool SystemDetails::ReadCrashFile(const QString &path, QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The extra byte tells a file longer than the cap from one that just fills it.
    QByteArray data = file.read(kCrashFileCap + 1);
    if (file.error() != QFile::NoError)
        return false;
    const bool cut = data.size() > kCrashFileCap || !file.atEnd();
    if (cut)
        data.truncate(kCrashFileCap);
    // Each byte is replaced singly, so a two-byte UTF-8 letter becomes two question marks.
    for (char &c : data) {
        if (static_cast<unsigned char>(c) > 127 || c == '\0')
            c = '?';
    }
    QString text = QString::fromLatin1(data);
    // One final line end is taken off, line feed before carriage return to cover CRLF, so that the
    // split gives no extra empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (!text.isEmpty()) {
        // CRLF must be replaced first, or its carriage return would become a second line break.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines << Demangled(text.split(QLatin1Char('\n')));
    }
    if (cut)
        lines << QStringLiteral("[The crash file is longer than %1 bytes; the rest is left out.]").arg(kCrashFileCap);
    return true;
}

// Lines added through logged also reach log, when one is set; the crash file's lines and the
// system backtrace go only into the returned list.
QStringList SystemDetails::Compose(const Figures &f, const Input &input, const QDateTime &now,
                                   const std::function<void(const QString &)> &log)
{
    QStringList lines;
    const auto logged = [&](const QString &line) {
        if (log)
            log(line);
        lines << line;
    };
    logged(input.reason);
    logged(QString());
    logged(QStringLiteral("Current date: ") + DateString(now));
    logged(QString());
    if (f.haveExecutable) {
        logged(QStringLiteral("Executable Name: ") + f.executableName);
        logged(QStringLiteral("Executable Path: ") + f.executablePath);
        logged(QStringLiteral("Executable Size: ") + QString::number(f.executableSize));
        logged(QStringLiteral("Executable Modification Date: ") + DateString(f.executableModified));
        logged(QStringLiteral("Executable Creation Date: ") + DateString(f.executableCreated));
        logged(QString());
    }
    if (f.haveApplication) {
        logged(QStringLiteral("Version: ") + f.version);
        logged(QStringLiteral("Long Version: ") + f.longVersion);
        logged(QStringLiteral("Short Version: ") + f.shortVersion);
        logged(QStringLiteral("Package Info: ") + f.packageInfo);
        logged(QString());
    }
    logged(QStringLiteral("User name: ") + f.userName);
    logged(QStringLiteral("Computer name: ") + f.computerName);
    logged(QStringLiteral("OS Name: ") + f.osName);
    logged(QStringLiteral("OS Version: ") + f.osVersion);
    logged(QStringLiteral("ProcessorCount: ") + QString::number(f.processorCount));
    logged(QStringLiteral("CommandLine: ") + f.commandLine);
    logged(QStringLiteral("PhysicalRAM: ") + FormatMemory(f.physicalRAM));
    logged(QStringLiteral("Runtime.MemoryUsed: ") + FormatMemory(f.memoryUsed));
    logged(QStringLiteral("Runtime.ObjectCount: ") + QString::number(f.objectCount));
    logged(QString());
    logged(QStringLiteral("Application Resident Size: ") + FormatMemory(f.residentSize));
    logged(QStringLiteral("Application Virtual Size: ") + FormatMemory(f.virtualSize));
    logged(QStringLiteral("Application Integral Max Resident Size: ") + FormatMemory(f.maxResidentSize));
    logged(QStringLiteral("Application Page Ins: ") + Str(f.pageIns));
    logged(QStringLiteral("Computer Free Memory: ") + FormatMemory(f.freeMemory));
    logged(QStringLiteral("Computer Inactive Memory: ") + FormatMemory(f.inactiveMemory));
    logged(QStringLiteral("Computer Active Memory: ") + FormatMemory(f.activeMemory));
    logged(QStringLiteral("Computer Wired Memory: ") + FormatMemory(f.wiredMemory));
    // The sum is taken in bytes before rounding: 1 GB inactive and 512 MB free give 1536 MB.
    logged(QStringLiteral("Computer Total Free Memory: ") + FormatMemory(f.inactiveMemory + f.freeMemory));
    logged(QStringLiteral("Computer Total Used Memory: ") + FormatMemory(f.activeMemory + f.wiredMemory));
    // Tests the peak, not the current size, against 2 GB, so memory already given back still
    // counts; exactly 2 GB adds no note.
    if (f.maxResidentSize > 2147483648.0) {
        logged(QString());
        logged(QStringLiteral("This may be a crash due to heavy memory usage!"));
    }
    logged(QString());
    logged(QStringLiteral("Network Intefaces:"));
    for (const QString &line : f.networkInterfaces)
        logged(line);
    logged(QString());
    if (input.exception) {
        const RuntimeException &e = *input.exception;
        logged(QStringLiteral("Exception Type: ") + e.ClassName());
        logged(QStringLiteral("Message: ") + e.Message());
        logged(QStringLiteral("Error Number: ") + QString::number(e.ErrorNumber()));
        logged(QString());
        logged(QStringLiteral("Vellum Backtrace:"));
        for (const QString &frame : Backtrace::Symbolize(e.StackFrames()))
            logged(frame);
        logged(QString());
    }
    if (!input.crashFile.isEmpty()) {
        const QFileInfo info(input.crashFile);
        lines << QStringLiteral("Crashreport: ") + info.fileName();
        QStringList crashLines;
        // The file is removed once its lines are in the list, so the caller must keep the result.
        // After a failed read only the heading is reported, and the file is renamed to keep its
        // content.
        if (ReadCrashFile(input.crashFile, crashLines)) {
            lines << crashLines;
            QFile::remove(input.crashFile);
        } else {
            QFile::rename(input.crashFile, input.crashFile + QStringLiteral(".unreadable"));
        }
    }
    const QString state = QStringLiteral("-not used-");
    logged(state);
    logged(QString());
    if (!input.customData.isEmpty()) {
        logged(input.customData);
        logged(QString());
    }
    if (!input.backtrace.isEmpty()) {
        lines << QStringLiteral("System Backtrace:");
        lines << input.backtrace;
        lines << QString();
    }
    return lines;
}
