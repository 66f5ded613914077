/*
 * Each function tests the application's engine pointer, then forwards the call or falls back,
 * sparing callers a null check.
 */
#include "bundles/tbBundleEngine.h"

#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"

#include <cstdio>

namespace tbBundleEngine {

void Log(const QString &message, bool show)
{
    if (auto *engine = App().Engine.get()) {
        engine->Log(QStringLiteral("APP"), message, show);
        return;
    }
    // The temporary byte array lives until this statement ends, so its pointer stays valid; show
    // has no effect here.
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

void Tell(const QString &message)
{
    if (auto *engine = App().Engine.get()) {
        engine->LogAndTell(QStringLiteral("APP"), message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

QString GetActivities()
{
    if (auto *engine = App().Engine.get())
        return engine->GetActivities();
    return QString();
}

bool WindowIsOpen(const QString &name)
{
    if (auto *engine = App().Engine.get())
        return engine->WindowIsOpen(name);
    // Without an engine, a window counts as closed.
    return false;
}

}  // namespace tbBundleEngine
