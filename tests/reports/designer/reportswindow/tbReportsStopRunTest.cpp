// What the window shows of a run that is no longer the one under way: a run
// the user stops by leaving the preview (Design, the "Edit Report" switch,
// Tools ▸ Connect…) takes the wheel at the bottom left and "Running
// report..." with it, and a new run shows no page count or Print of the run
// before it.

#include "EntriesReportWindow.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/connection/winDBConnection.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/ProgressWheel.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/engine/QMR_Thread.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A body script that never ends: its run goes on until it is stopped.
const char *const kEndless = "While True\nWend\n";

class ReportsStopRunTest : public EntriesReportWindow {
protected:
    void SetUp() override
    {
        EntriesReportWindow::SetUp();
        endless = Write("Endless.zadaru_report", kEndless);
        plain = Write("Plain.zadaru_report", "");
    }

    // Tools ▸ Connect…, its window cancelled as a user does.
    void ConnectAndCancel()
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [] {
            auto *prompt = qobject_cast<winDBConnection *>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible())
                return;
            prompt->pbCancel()->click();
            if (prompt->isVisible())
                prompt->reject();
        });
        poll.start(10);
        window->Event_EnableMenuItems();
        window->MenuItem(QStringLiteral("FileConnect"))->trigger();
    }

    QString endless, plain;
};

}  // namespace

TEST_F(ReportsStopRunTest, LeavingThePreviewStopsTheRunAndItsWheelAndStatus)
{
    struct Way {
        const char *name;
        std::function<void()> stop;
    };
    const Way ways[] = {
        {"Report ▸ Design", [this] { window->MenuItem(QStringLiteral("ReportDesign"))->trigger(); }},
        {"Edit Report", [this] { window->tbModes_Action(0); }},
        {"Tools ▸ Connect…", [this] { ConnectAndCancel(); }},
    };
    ASSERT_NO_FATAL_FAILURE(Open(endless));
    PreviewCC *preview = window->ctlPreview();
    for (const Way &way : ways) {
        // Stopped before the run's start, and while its worker is in the
        // endless script.
        for (const bool started : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (started ? ", running" : ", about to start"));
            Run();
            ASSERT_EQ(window->ppView()->currentIndex(), 1);
            ASSERT_TRUE(window->pwStatus()->isVisibleTo(window->Content()));
            ASSERT_EQ(window->lblLoadStatus()->text(), QStringLiteral("Running report..."));
            if (started) {
                ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
                    [&] { return preview->rptThread()->State() == QMR_Thread::Running; }));
            }
            way.stop();
            EXPECT_EQ(window->ppView()->currentIndex(), 0);
            EXPECT_FALSE(window->pwStatus()->isVisibleTo(window->Content()));
            EXPECT_NE(window->lblLoadStatus()->text(), QStringLiteral("Running report..."));
            ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
                [&] { return preview->rptThread()->LiveWorkers() == 0; }));
            DesignerWindows::Settle();
            EXPECT_FALSE(window->pwStatus()->isVisibleTo(window->Content()));
        }
    }
}

TEST_F(ReportsStopRunTest, ANewRunShowsNoPageCountOrPrintOfTheRunBefore)
{
    ASSERT_NO_FATAL_FAILURE(Open(plain));
    PreviewCC *preview = window->ctlPreview();
    const auto finished = std::make_shared<int>(0);
    QObject::connect(preview, &PreviewCC::ReportFinished, [finished] { ++*finished; });
    Run();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished == 1; }, 60000));
    ASSERT_TRUE(preview->cvsPageControls()->isVisibleTo(preview));
    ASSERT_EQ(preview->lblMaxPages()->text(), QStringLiteral("/1"));
    ASSERT_TRUE(window->btnPrint()->isEnabled());

    // The endless run is the one under way: until it has pages, there is
    // no page to go to and nothing to print.
    ASSERT_NO_FATAL_FAILURE(Open(endless));
    Run();
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "running" : "about to start");
        if (started) {
            ASSERT_TRUE(TestEnvironment::ProcessEventsUntil(
                [&] { return preview->rptThread()->State() == QMR_Thread::Running; }));
        }
        EXPECT_FALSE(preview->cvsPageControls()->isVisibleTo(preview));
        EXPECT_TRUE(preview->lblNoDocument()->isVisibleTo(preview));
        EXPECT_FALSE(window->btnPrint()->isEnabled());
    }
    window->tbModes_Action(0);
    ASSERT_TRUE(
        TestEnvironment::ProcessEventsUntil([&] { return preview->rptThread()->LiveWorkers() == 0; }));
    EXPECT_EQ(*finished, 1);
}
