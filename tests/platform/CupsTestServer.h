#pragma once

// A real CUPS scheduler for printing tests: a private cupsd of its own,
// reached through a local socket that this process is pointed at
// (CUPS_SERVER), with one print queue whose device keeps each job's document
// and job options as files instead of printing them. Needs cupsd and lpadmin
// (Debian's cups-daemon and cups-client).

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cups/cups.h>

#include <algorithm>
#include <utility>
#include <vector>

class CupsTestServer {
public:
    CupsTestServer()
        : m_root(QDir::tempPath() + QStringLiteral("/tbcups-XXXXXX"))
    {
    }
    ~CupsTestServer() { Stop(); }

    static bool Available()
    {
        return QFile::exists(QStringLiteral("/usr/sbin/cupsd"))
            && QFile::exists(QStringLiteral("/usr/sbin/lpadmin"));
    }

    // Starts the scheduler with the queue `queue`; false with the reason in Error().
    bool Start(const QString &queue)
    {
        if (!m_root.isValid())
            return fail(QStringLiteral("no folder for the scheduler"));
        const QDir root(m_root.path());
        QFile::setPermissions(root.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther);
        for (const char *sub : { "etc", "spool", "tmp", "cache", "state", "log", "bin/backend", "jobs" })
            root.mkpath(QString::fromLatin1(sub));
        // The scheduler's helpers are the system's; the backend is this one.
        for (const QString &helper :
            QDir(QStringLiteral("/usr/lib/cups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (helper != QLatin1String("backend"))
                QFile::link(QStringLiteral("/usr/lib/cups/") + helper,
                    root.filePath(QStringLiteral("bin/") + helper));
        const QString backend = root.filePath(QStringLiteral("bin/backend/tbcapture"));
        write(backend,
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'direct tbcapture \"Unknown\" \"Job capture\"'; exit 0; fi\n"
            "dir=${DEVICE_URI#tbcapture:}\n"
            "name=$dir/job-$(printf %06d \"$1\")\n"
            "printf '%s copies=%s' \"$5\" \"$4\" > \"$dir/.$1.options\" && mv \"$dir/.$1.options\" "
            "\"$name.options\"\n"
            "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/.$1.pdf\" && "
            "mv \"$dir/.$1.pdf\" \"$name.pdf\"\n");
        // Run by the scheduler as root only when no one else may touch it.
        QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A driver that hands PDF on as it is, for a printer with the sheets
        // and the two-sided printing a print dialog offers.
        write(root.filePath(QStringLiteral("etc/capture.ppd")), R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "CAPTURE.PPD"
*Manufacturer: "Test"
*Product: "(Capture)"
*ModelName: "Job Capture"
*ShortNickName: "Job Capture"
*NickName: "Job Capture"
*PSVersion: "(3010.000) 0"
*ColorDevice: False
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*ImageableArea A5: "0 0 420 595"
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
*PaperDimension A5: "420 595"
*PaperDimension Letter: "612 792"
*OpenUI *Duplex/2-Sided Printing: PickOne
*DefaultDuplex: None
*Duplex None/Off: ""
*Duplex DuplexNoTumble/Long Edge: ""
*Duplex DuplexTumble/Short Edge: ""
*CloseUI: *Duplex
)PPD");
        m_socket = root.filePath(QStringLiteral("cups.sock"));
        write(root.filePath(QStringLiteral("etc/cupsd.conf")),
            QStringLiteral(
                "Listen %1\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                .arg(m_socket)
                .toUtf8());
        write(root.filePath(QStringLiteral("etc/cups-files.conf")),
            QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                           "StateDir %1/state\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                           "PageLog %1/log/page_log\nServerBin %1/bin\nDataDir /usr/share/cups\n")
                .arg(root.path())
                .toUtf8());
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
            { QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("etc/cupsd.conf")),
                QStringLiteral("-s"), root.filePath(QStringLiteral("etc/cups-files.conf")) });
        if (!m_cupsd.waitForStarted(10000))
            return fail(QStringLiteral("cupsd did not start: ") + m_cupsd.errorString());
        if (!TestEnvironment::ProcessEventsUntil(
                [&] { return QFile::exists(m_socket) || m_cupsd.state() != QProcess::Running; }, 30000)
            || m_cupsd.state() != QProcess::Running)
            return fail(QStringLiteral("cupsd ended: ") + QString::fromUtf8(m_cupsd.readAll()));
        qputenv("CUPS_SERVER", QFile::encodeName(m_socket));
        cupsSetServer(QFile::encodeName(m_socket).constData());
        QProcess lpadmin;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        lpadmin.setProcessEnvironment(env);
        lpadmin.setProcessChannelMode(QProcess::MergedChannels);
        // Tried until the scheduler answers on its socket.
        for (int attempt = 0; attempt < 50; ++attempt) {
            lpadmin.start(QStringLiteral("/usr/sbin/lpadmin"),
                { QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("tbcapture:") + root.filePath(QStringLiteral("jobs")),
                    QStringLiteral("-P"), root.filePath(QStringLiteral("etc/capture.ppd")) });
            if (lpadmin.waitForFinished(30000) && lpadmin.exitCode() == 0)
                return true;
            TestEnvironment::ProcessEventsUntil([] { return false; }, 100);
        }
        return fail(QStringLiteral("lpadmin: ") + QString::fromUtf8(lpadmin.readAll()));
    }

    void Stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(10000);
            }
        }
        if (!m_socket.isEmpty()) {
            qunsetenv("CUPS_SERVER");
            cupsSetServer(nullptr);
            m_socket.clear();
        }
    }

    const QString &Error() const { return m_error; }

    // The documents the queue's device received, in the order of the jobs.
    QStringList Documents() const { return delivered(QStringLiteral("*.pdf")); }
    // The job options the device was given for each of them.
    QStringList Options() const
    {
        QStringList all;
        for (const QString &path : delivered(QStringLiteral("*.options"))) {
            QFile file(path);
            all << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
        }
        return all;
    }
    // Every job the scheduler knows of, done or not.
    int JobCount() const
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        return count;
    }
    // The titles of the jobs the scheduler knows of, in job order.
    QStringList JobTitles() const
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        std::vector<std::pair<int, QString>> found;
        for (int i = 0; i < count; ++i)
            found.emplace_back(jobs[i].id, QString::fromUtf8(jobs[i].title));
        cupsFreeJobs(count, jobs);
        std::sort(found.begin(), found.end());
        QStringList titles;
        for (const auto &job : found)
            titles << job.second;
        return titles;
    }
    // Until `count` documents have come through (false when they do not).
    bool WaitForDocuments(int count) const
    {
        return TestEnvironment::ProcessEventsUntil([&] { return Documents().size() >= count; }, 60000);
    }

private:
    bool fail(const QString &reason)
    {
        m_error = reason;
        return false;
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    QStringList delivered(const QString &pattern) const
    {
        const QDir jobs(QDir(m_root.path()).filePath(QStringLiteral("jobs")));
        QStringList paths;
        for (const QString &name : jobs.entryList({ pattern }, QDir::Files, QDir::Name))
            paths << jobs.filePath(name);
        return paths;
    }

    QTemporaryDir m_root;
    QProcess m_cupsd;
    QString m_socket;
    QString m_error;
};
