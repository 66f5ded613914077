#pragma once

// What the window tests of the time-tracker half share: a window shown and
// drawn on the X server, its picture kept for a person to look at, the cases
// of their tables, and windows opened as the user opens them.

#include "core/app/tbDuzuzaririr.h"
#include "core/engine/Engine.h"
#include "core/windows/tbStatusWindow.h"
#include "settings/tbPreferences.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace ShownWindows {

// The X server maps and draws the window (bounded).
inline void Expose(QWidget *window)
{
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->windowHandle() && window->windowHandle()->isExposed())
            break;
    }
    QApplication::processEvents();
}

// The event loop runs until `done` holds; false when it never did within the
// bound (a failure, not a wait for time to pass).
inline bool RunUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Into $TB_SCREENSHOT_DIR (default: the test home).
inline void KeepPicture(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder());
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// One window as the user sees it: how to open it (returns the window to
// check, which the case then owns or leaves to its own close) and a name for
// its picture.
struct WindowCase {
    const char *name;
    std::function<QWidget *(std::unique_ptr<QWidget> &owned)> open;
};

// At the tab given, with the first destination or activity chosen where the
// tab lists them.
inline QWidget *OpenPreferences(int tab)
{
    tbPreferences &window = tbPreferences::Instance();
    window.Show();
    window.ShowTab(tab);
    if (tab == tbPreferences::EntryPublishing)
        window.lstPublishTargets->setCurrentRow(0);
    if (tab == tbPreferences::Activities)
        window.lstActivities->setCurrentRow(0);
    return &window;
}

inline QWidget *OpenStatusWindow()
{
    Engine &engine = *App().Engine;
    engine.InitForeground();
    engine.CreateMenu();
    engine.CreateStatusItem();  // Xvfb has no system tray
    return engine.StatusWindow.get();
}

}  // namespace ShownWindows
