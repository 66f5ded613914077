#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// A figure of this process's memory from /proc/self/status, in KiB ("VmRSS",
// "RssAnon", "RssShmem", ...); -1 when it cannot be read.
inline long ProcessStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}
