#include "browser/BrowserLog.h"

#include "core/Engine.h"
#include "core/tbDuzuzaririr.h"

#include <cstdio>

void BrowserLog::Write(const QString &line)
{
    if (App().Engine) {
        App().Engine->Log(QStringLiteral("APP"), line, false);
        return;
    }
    // Before the engine exists the line still reaches the system log.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}
