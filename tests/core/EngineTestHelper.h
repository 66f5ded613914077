#pragma once

// How a test gets an engine: a fresh data folder of its own, the 0.1 s pauses of
// the migration records off, the start-up steps that need no tray or window
// (settings, time database, data stores), installed as App().Engine so that
// everything that reaches the engine through App() finds it. Core's stand-ins
// serve the services other parts build (CoreServices).
//
//     EngineTestHelper::Start();            // settings, "time.db", stores
//     Engine &engine = *App().Engine;
//     ...
//     EngineTestHelper::Stop();             // or let the process end
//
// Header-only: any test executable that links tb_core can include it.

#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/helpers/SQLiteHelpers.h"
#include "core/data/modDuzuzaririr.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/MainThread.h"
#include "support/TestEnvironment.h"

#include <QString>
#include <QStringList>

namespace EngineTestHelper {

// A new engine on `dataFolder` (a fresh folder when empty), installed as
// App().Engine, with no start-up step run yet.
inline Engine &Create(const QString &dataFolder = QString())
{
    SQLiteHelpers::ResetTableCache();
    const QString folder = dataFolder.isEmpty() ? TestEnvironment::NewFolder(QStringLiteral("data")) : dataFolder;
    App().Engine = std::make_unique<Engine>(folder);
    App().Engine->SetMigrationPauseMilliseconds(0);
    return *App().Engine;
}

// Create, then load the settings, open the time database and make the stores.
inline Engine &Start(const QString &dataFolder = QString())
{
    Engine &engine = Create(dataFolder);
    // As in the running system, every prepared statement is logged.
    modDuzuzaririr::LogStatementsTBS = true;
    engine.LoadSettings();
    engine.OpenTimeDatabase();
    engine.CreateStores();
    return engine;
}

// Start, with a time database another program may hold locked: the start
// waits lockWaitMilliseconds for it, and its tries in the background follow
// each other at once (each is one timer event).
inline Engine &StartWaitingForLocks(const QString &dataFolder, int lockWaitMilliseconds)
{
    Engine &engine = Create(dataFolder);
    modDuzuzaririr::LogStatementsTBS = true;
    engine.SetTimeDatabaseLockTiming(lockWaitMilliseconds, 0);
    engine.LoadSettings();
    engine.OpenTimeDatabase();
    engine.CreateStores();
    return engine;
}

// The engine's log lines without their "[date time] " prefix, oldest first.
inline QStringList Messages(const Engine &engine)
{
    QStringList messages;
    for (const QString &line : engine.AppLog())
        messages.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    return messages;
}

inline void Stop()
{
    App().Engine.reset();
    // A test that closed the application leaves it quitting.
    MainThread::SetQuitting(false);
    SQLiteHelpers::ResetTableCache();
}

}  // namespace EngineTestHelper
