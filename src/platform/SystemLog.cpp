/*
 * Builds each text into one UTF-8 line first, then writes and flushes it to standard error under
 * one lock.
 */
#include "platform/SystemLog.h"

#include "platform/Text.h"

#include <cstdio>
#include <mutex>

void SystemLog::Write(const QString &text)
{
    static std::mutex mutex;
    const QByteArray line = ReplaceLineEndings(text, QStringLiteral(" ")).toUtf8() + '\n';
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
