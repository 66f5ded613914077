#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class RuntimeException;

// The block of system and process details every bug report carries. The
// figures are gathered from Linux (/proc, getrusage, uname, getifaddrs) and
// Qt's system information; composing them is kept apart so that the layout
// and its thresholds can be checked with figures of a test's choosing.
class SystemDetails {
public:
    // The longest part of a crash file copied into a report.
    static constexpr qint64 kCrashFileCap = 256 * 1024;

    struct Figures {
        bool haveExecutable = false;
        QString executableName, executablePath;
        qint64 executableSize = 0;
        QDateTime executableModified, executableCreated;  // invalid: unknown

        bool haveApplication = false;
        QString version, longVersion, shortVersion, packageInfo;

        QString userName, computerName, osName, osVersion, commandLine;
        int processorCount = 0;
        double physicalRAM = 0, memoryUsed = 0;
        qint64 objectCount = 0;

        double residentSize = 0, virtualSize = 0, maxResidentSize = 0, pageIns = 0;
        double freeMemory = 0, inactiveMemory = 0, activeMemory = 0, wiredMemory = 0;

        QStringList networkInterfaces;  // "address/mask, mac"
    };

    struct Input {
        QString reason;
        const RuntimeException *exception = nullptr;
        QString crashFile;        // "" when none
        QString customData;
        QStringList backtrace;    // of a fatal failure; "" when none
    };

    // The user's full name, or the login name where none is set.
    static QString UserName();

    // The figures of this process and computer now.
    static Figures Gather();

    // The details lines. Every line except those of the crash file and the
    // system backtrace also goes to `log` (the system log). A crash file that
    // was read is deleted; one that cannot be read is renamed
    // "<name>.unreadable", so it is kept but not offered again.
    static QStringList Compose(const Figures &figures, const Input &input, const QDateTime &now,
                               const std::function<void(const QString &)> &log);

    // "0 Bytes", "1499 Bytes", "1 KB", "1500 KB", "1 MB": the unrounded value
    // is compared with 1500 in each unit, the unit is 1024.
    static QString FormatMemory(double bytes);
    // "YYYY-MM-DD HH:MM:SS" in local time; "n/a" for an invalid date.
    static QString DateString(const QDateTime &date);

    // The lines of a crash file as ASCII (other bytes become "?"), cut at
    // kCrashFileCap with a note. false when it could not be opened or read.
    static bool ReadCrashFile(const QString &path, QStringList &lines);
    // Crash-file lines with the C++ names of the backtrace and of the
    // exception's type demangled; everything else as it was.
    static QStringList Demangled(QStringList lines);

    // The byte count of a "Key:   123 kB" line of /proc/meminfo or
    // /proc/self/status; 0 when the key is missing.
    static double ProcKilobytes(const QString &procText, const QString &key);
};
