#pragma once

// The application's Quit ends every event loop from then on and marks the
// main thread as quitting. A test that quits in earnest and goes on (the next
// case of a table, the fixture's tear-down) takes this: at the end of its
// scope the windows closed by the quit are released, one loop runs to its
// end so the next ones run again, and the main thread is no longer quitting.
//
// Header-only: any test executable that links tb_core can include it.

#include "core/app/tbDuzuzaririr.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

class AfterQuit {
public:
    AfterQuit() = default;
    ~AfterQuit()
    {
        App().ReleaseClosedWindows();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        MainThread::SetQuitting(false);
    }
    AfterQuit(const AfterQuit &) = delete;
    AfterQuit &operator=(const AfterQuit &) = delete;
};
