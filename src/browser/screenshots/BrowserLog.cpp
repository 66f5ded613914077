#include "browser/screenshots/BrowserLog.h"

#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"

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
