// What the window shows of a run that is no longer the one under way: a run
// the user stops by leaving the preview (Design, the "Edit Report" switch,
// Tools ▸ Connect…) takes the wheel at the bottom left and "Running
// report..." with it, and a new run shows no page count or Print of the run
// before it.

#include "EntriesReportWindow.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/designer/connection/winDBConnection.h"
#include "reports/designer/preview/PreviewCC.h"
#include "reports/designer/reportswindow/ProgressWheel.h"
#include "reports/designer/reportswindow/tbReports.h"
#include "reports/designer/viewer/QMR_ZadaruViewer.h"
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

// Print and the exports once went on offering the last run's pages after
// another report was opened or a connection started a new one: Export PDF
// then wrote the new report's name over the pages of the one before. A file
// the window refuses leaves the report that ran, and its pages with it.
TEST_F(ReportsStopRunTest, ANewReportOffersNoPrintOrExportOfTheRunBefore)
{
    const QString other = Write("Other.zadaru_report", "");
    const QString broken = QDir(folder).filePath(QStringLiteral("Broken.zadaru_report"));
    const QString otherDatabase = QDir(folder).filePath(QStringLiteral("other.db"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"Bands\": [");
        SQLiteDatabase db;
        db.SetDatabaseFile(otherDatabase);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE things (id INTEGER, label TEXT)")));
    }
    window->ctlDesigner()->ConnectionDialog = [&](const QString &) {
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(otherDatabase);
        return wrapper;
    };
    PreviewCC *preview = window->ctlPreview();
    const auto finished = std::make_shared<int>(0);
    QObject::connect(preview, &PreviewCC::ReportFinished, [finished] { ++*finished; });
    const auto offered = [this] {
        window->Event_EnableMenuItems();
        QStringList enabled;
        for (const char *name : { "FilePrint", "ExportCSV", "ExportHTML", "ExportPDF", "ExportPDFinEMail" })
            if (window->MenuItem(QString::fromLatin1(name))->isEnabled())
                enabled << QString::fromLatin1(name);
        if (window->btnPrint()->isEnabled())
            enabled << QStringLiteral("Print button");
        return enabled;
    };
    const QStringList everything
        = { "FilePrint", "ExportCSV", "ExportHTML", "ExportPDF", "ExportPDFinEMail", "Print button" };

    struct Way {
        const char *name;
        std::function<void()> replace;
    };
    const Way ways[] = {
        { "File ▸ Open", [&] { Open(other); } },
        { "Tools ▸ Connect…",
            [&] {
                window->Event_EnableMenuItems();
                window->MenuItem(QStringLiteral("FileConnect"))->trigger();
            } },
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(Open(plain));
        const int runs = *finished;
        Run();
        ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return *finished == runs + 1; }, 60000));
        window->tbModes_Action(0);
        ASSERT_EQ(offered(), everything);
        {
            DialogRecorder recorder;
            recorder.PushTextAnswer(broken);
            window->MenuItem(QStringLiteral("FileOpen"))->trigger();
            ASSERT_EQ(recorder.Count(), 2);
            EXPECT_EQ(recorder.Last().message, QStringLiteral("Invalid File"));
        }
        EXPECT_EQ(offered(), everything);

        way.replace();
        EXPECT_EQ(offered(), QStringList());
        EXPECT_EQ(preview->ctlViewer()->Document(), nullptr);
    }
}
