#pragma once

#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// Paths no file can be created at, for the root user too.
inline QStringList UnwritablePaths(const QString &name)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("unwritable"));
    const QString plainFile = QDir(folder).filePath(QStringLiteral("plain"));
    QFile f(plainFile);
    f.open(QIODevice::WriteOnly);
    f.close();
    QStringList paths{
        QDir(folder).filePath(QStringLiteral("missing/") + name),  // no such folder
        plainFile + QLatin1Char('/') + name,                       // a file is no folder
        QStringLiteral("/proc/self/") + name,                      // a read-only file system
        folder,                                                    // a folder is no file
    };
    if (geteuid() != 0) {
        const QString locked = TestEnvironment::NewFolder(QStringLiteral("locked"));
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        paths << QDir(locked).filePath(name);
    }
    return paths;
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

#include <QImage>
#include <QProcess>

// Standard output of a tool run to its end.
inline QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The symbols zbarimg reads in a picture, sorted, one "TYPE:data" each.
inline QStringList ScanBarcodes(const QImage &image)
{
    const QString path = QDir(TestEnvironment::NewFolder(QStringLiteral("scan"))).filePath(QStringLiteral("page.png"));
    image.save(path);
    QStringList found = RunTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), path})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    found.sort();
    return found;
}
