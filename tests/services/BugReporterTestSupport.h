#pragma once

// What the reporter's tests share: an engine for the application log, a
// recorder that answers every dialog, the process exit replaced by a note,
// and a responder that drives each report window while its modal loop runs.

#include "core/EngineTestHelper.h"
#include "platform/DialogRecorder.h"
#include "services/BugReporter.h"
#include "services/BugReporterWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

// Lets the event loop run until `done` holds; false when it never did within
// the bound (a failure, not a wait for time to pass).
inline bool RunEventsUntil(const std::function<bool()> &done, int boundMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class BugReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Create();
        BugReporter::SetExitFunction([this](int code) { exits.append(code); });
        BugReporter::SetResponder([this](BugReporterWindow &window) {
            ++windowsShown;
            if (respond)
                respond(window);
            if (window.isVisible())
                window.CancelButton()->click();
        });
    }

    void TearDown() override
    {
        BugReporter::SetResponder(nullptr);
        BugReporter::SetExitFunction(nullptr);
        EngineTestHelper::Stop();
    }

    QStringList AppLog() const { return App().Engine ? App().Engine->AppLog() : QStringList(); }

    DialogRecorder recorder;
    QList<int> exits;
    int windowsShown = 0;
    // Drives the window; a window it leaves open is cancelled afterwards.
    std::function<void(BugReporterWindow &)> respond;
};
