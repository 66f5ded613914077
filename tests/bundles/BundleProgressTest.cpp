/*
 * Tests the window that follows a running hook and the thread that runs the hook for it. A test
 * gives the window a tbBundleThread, starts it and then calls the window's timer actions by hand,
 * so that each tick falls at a known point. BlockingInputUI holds a script inside Input, which
 * provides a moment when the run is certainly under way. The window reads status lines from the
 * bundle and, once the thread is complete, goes over from watching to its closing countdown. The
 * last tests use the thread alone, for an early cancel, a cached result and a missing bundle.
 */
#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleThread.h"
#include "bundles/wBundle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

namespace {

using BundleProgressTest = BundleTest;

// Each window opens 50 pixels further right and down than the one before. After 300 the place
// starts over at 50, so the seventh window is back where the first was.
TEST_F(BundleProgressTest, WindowsCascadeFromTheirFirstPlace)
{
    const QPoint expected[] = {{50, 50}, {100, 100}, {150, 150}, {200, 200}, {250, 250}, {300, 300}, {50, 50}};
    // The place is kept in static members and moves with each window made, so it has to be set
    // before the first one for the expected list to fit.
    wBundle::lastLeft = 50;
    wBundle::lastTop = 50;
    for (const QPoint &place : expected) {
        // Gone again at the end of each turn: the cascade depends on the static place, not on
        // windows that are still open.
        wBundle window;
        EXPECT_EQ(window.pos(), place);
        EXPECT_EQ(window.height(), 102);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Bundle Running..."));
    }
}

// Follows one run from start to finish: a look while the script is held, a look after its end,
// then the countdown until the window closes.
TEST_F(BundleProgressTest, ShowsStatusLinesThenCountsDownAndCloses)
{
    auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("answer"));
    tbBundleUI::SetCurrent(ui);
    // The script sends both status lines before it stops at Input and prints its result only
    // afterwards, so the first look finds status text but no finished run.
    auto bundle = MakeBundle(QStringLiteral("Jobs"),
                             {{QStringLiteral("entry:listJobs"),
                               QStringLiteral("Status(\"first\")\nStatus2(\"Count\", 2)\nDim s As String = Input(\"?\")\n"
                                              "Print \"J-1\"\nScriptComplete kNoError")}});
    // Logged before the window exists and still expected in its text area, because the window
    // shows the lines the bundle has kept.
    bundle->Status(QStringLiteral("from an earlier run"));

    bool prefsOpen = true;
    QList<bool> listStates;
    App().Engine->MakeForeground(true, QStringLiteral("tbPreferences"));
    // Records each state the window asks for, so that the checks can tell a list kept disabled
    // during the run from one enabled at the end.
    wBundle::ActivityListEnabler() = [&](bool enabled) {
        if (prefsOpen)
            listStates.append(enabled);
    };

    wBundle window;
    window.Label1->setText(QStringLiteral("Office::entry:listJobs"));
    window.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("entry:listJobs"), true, QString());
    window.BundleThread->start();
    // Once this returns, the script is held in Input and cannot finish before Release, which makes
    // the checks that follow independent of timing.
    ui->WaitEntered();
    window.tThreadWatcher_Action();
    // The label shows only the newest line. Status2 joins its two arguments as name and value,
    // without the [Script] prefix that Status adds.
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Count = 2"));
    EXPECT_EQ(window.TextArea1->toPlainText(),
              QStringLiteral("[Script] from an earlier run\n[Script] first\nCount = 2"));
    EXPECT_TRUE(window.tThreadWatcher->isActive());
    ASSERT_FALSE(listStates.isEmpty());
    EXPECT_FALSE(listStates.contains(true));

    ui->Release();
    // The thread has to be over before the next tick, or the watcher could still find the hook
    // running and go on polling.
    window.BundleThread->wait();
    window.tThreadWatcher_Action();
    EXPECT_EQ(window.Label1->text(), QStringLiteral("entry:listJobs done"));
    EXPECT_FALSE(window.tThreadWatcher->isActive());
    EXPECT_TRUE(window.tCloseTimer->isActive());
    EXPECT_TRUE(listStates.last());
    // The list is enabled once, at the end of the run, and not at each tick.
    EXPECT_EQ(listStates.count(true), 1);
    EXPECT_EQ(window.BundleThread->Result(), QStringLiteral("J-1\n"));

    QStringList captions;
    // Six ticks take the caption from 5 seconds to 0. The window is still visible when the sixth
    // begins, and that tick closes it.
    for (int tick = 0; tick < 6; ++tick) {
        EXPECT_TRUE(window.isVisible()) << tick;
        window.tCloseTimer_Action();
        captions.append(window.chkAutoClose->text());
    }
    EXPECT_EQ(captions.first(), QStringLiteral("Auto close in 5 seconds..."));
    EXPECT_EQ(captions.last(), QStringLiteral("Auto close in 0 seconds..."));
    EXPECT_FALSE(window.isVisible());
    App().Engine->MakeForeground(false, QStringLiteral("tbPreferences"));
    // The callback refers to local variables of this test, so it must not outlive them: a window
    // in a later test would call into destroyed objects.
    wBundle::ActivityListEnabler() = nullptr;
}

// Every run may add up to its log limit of status lines, and nothing clears
// them: the bundle keeps the newest, and a window shows each kept line once.
TEST_F(BundleProgressTest, StatusLinesOfAllRunsStayBoundedAndEachIsShownOnce)
{
    // The first case aims at the limit on lines: with half of it plus 10 in each run, two runs
    // already go past it. The second aims at the limit on characters: 600 lines of over 4000
    // characters make more than 2.4 million a run.
    const struct {
        const char *label;
        int perRun;
        int padding;  // characters added to each line
    } cases[] = {
        {"many short lines", int(tbBundle::kMaxStatusLines / 2) + 10, 0},
        {"long lines", 600, 4000},
    };
    // Each line starts with run number and counter, such as 3:17, so a line can be traced to its
    // run; the padding comes last.
    const QString script = QStringLiteral(
        "For i As Integer = 1 To Val(Setting(\"count\"))\n"
        "  Status(Param(\"run\") + \":\" + Str(i) + Setting(\"pad\"))\n"
        "Next");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto bundle = MakeBundle(QStringLiteral("Chatty"), {{QStringLiteral("test:run"), script}},
                                 {{QStringLiteral("count"), QString::number(c.perRun)},
                                  {QStringLiteral("pad"), QString(c.padding, QLatin1Char('x'))}});
        // Runs the script on the calling thread with fresh params, so the lines of a run are
        // complete when the call returns.
        const auto run = [&](int number) {
            tbHookRun bind;
            bind.Params = std::make_shared<Dictionary>();
            bind.Params->SetValue(QStringLiteral("run"), QString::number(number));
            bundle->Run(QStringLiteral("test:run"), false, QString(), bind);
        };
        for (int number = 1; number <= 3; ++number)
            run(number);
        const QStringList kept = bundle->StatusLines();
        qsizetype characters = 0;
        for (const QString &text : kept)
            characters += text.size();
        EXPECT_LE(kept.size(), tbBundle::kMaxStatusLines);
        EXPECT_LE(characters, tbBundle::kMaxStatusCharacters);
        ASSERT_GE(kept.size(), 2);
        // The script's last line is expected second from the end, because one more line follows
        // it. Finding it there shows that the oldest lines were dropped, not the newest.
        EXPECT_TRUE(kept.at(kept.size() - 2).startsWith(QStringLiteral("[Script] 3:%1").arg(c.perRun)));

        wBundle window;
        // This thread is not started; the window needs it only to get at the bundle and its lines.
        window.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("test:run"), false, QString());
        window.tThreadWatcher_Action();
        EXPECT_EQ(window.TextArea1->toPlainText(), kept.join(QLatin1Char('\n')));
        // A run while the window watches: its lines each once, and the
        // window no bigger than what the bundle keeps.
        run(4);
        window.tThreadWatcher_Action();
        const QStringList shown = window.TextArea1->toPlainText().split(QLatin1Char('\n'));
        const QStringList now = bundle->StatusLines();
        EXPECT_LE(shown.size(), tbBundle::kMaxStatusLines);
        ASSERT_GE(shown.size(), 3);
        // The ends must agree, so the new lines arrived in order and none of the newest was lost.
        EXPECT_EQ(shown.mid(shown.size() - 3), now.mid(now.size() - 3));
        // The count compares whole lines, so 4:10 is not taken for 4:1. A result of 2 would mean
        // that the window added lines it already had.
        EXPECT_EQ(shown.count(QStringLiteral("[Script] 4:1") + QString(c.padding, QLatin1Char('x'))), 1);
        EXPECT_EQ(window.Label1->text(), now.last());
        window.BundleThread.reset();
    }
}

// Unticking the box during the countdown must keep the window open, and the details must fold out
// and back without moving anything else.
TEST_F(BundleProgressTest, UntickingStopsTheCountdownAndDetailsExpand)
{
    auto bundle = MakeBundle(QStringLiteral("Quick"), {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"x\"")}});
    wBundle window;
    window.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("entry:listJobs"), true, QString());
    window.BundleThread->start();
    window.BundleThread->wait();
    window.tThreadWatcher_Action();
    ASSERT_TRUE(window.tCloseTimer->isActive());
    window.tCloseTimer_Action();
    window.chkAutoClose->setChecked(false);
    // The tick after the box was cleared stops the timer and restores the caption in place of
    // counting on.
    window.tCloseTimer_Action();
    EXPECT_FALSE(window.tCloseTimer->isActive());
    EXPECT_EQ(window.chkAutoClose->text(), QStringLiteral("Auto close when complete"));
    EXPECT_TRUE(window.isVisible());

    const int width = window.width();
    window.DisclosureTriangle1->setChecked(true);
    // The window grows by 198 pixels, from 102 to 300, and the box moves down by the same amount,
    // from 75 to 273. It stays 27 pixels above the lower edge in both states.
    EXPECT_EQ(window.height(), 300);
    EXPECT_EQ(window.TextArea1->height(), 194);
    EXPECT_EQ(window.chkAutoClose->y(), 273);
    window.DisclosureTriangle1->setChecked(false);
    EXPECT_EQ(window.height(), 102);
    EXPECT_EQ(window.chkAutoClose->y(), 75);
    EXPECT_EQ(window.width(), width);
}

TEST_F(BundleProgressTest, CancelOrClosingTheWindowStopsTheRunAndTheNextRunWorks)
{
    // The run waits in a dialog that only an answer or a cancel ends: left
    // running behind a closed window, it could no longer be stopped, and the
    // bundle would refuse every later run.
    const struct {
        const char *how;
        void (*stop)(wBundle &);
    } cases[] = {
        {"Cancel", [](wBundle &window) { window.btnCancel->click(); }},
        {"closing the window", [](wBundle &window) { window.close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto ui = std::make_shared<BlockingInputUI>(QStringLiteral("answer"));
        tbBundleUI::SetCurrent(ui);
        // With ask set, the script goes on into an endless loop even if Input returns, so nothing
        // but a cancel can end this run. With ask empty it prints J-1 and is done.
        auto bundle = MakeBundle(QStringLiteral("Slow"),
                                 {{QStringLiteral("entry:listJobs"),
                                   QStringLiteral("If Setting(\"ask\") = \"\" Then\n  Print \"J-1\"\nElse\n"
                                                  "  Dim s As String = Input(\"?\")\n  While True\n  Wend\nEnd If")}},
                                 {{QStringLiteral("ask"), QStringLiteral("1")}});
        wBundle window;
        window.BundleThread = std::make_shared<tbBundleThread>(bundle, QStringLiteral("entry:listJobs"), true, QString());
        window.BundleThread->start();
        ui->WaitEntered();
        c.stop(window);
        // The limit of 30 seconds turns a run that was not stopped into a failed test, not one
        // that hangs.
        ASSERT_TRUE(window.BundleThread->wait(QDeadlineTimer(30000))) << "the run went on";
        EXPECT_TRUE(window.BundleThread->Complete());
        EXPECT_TRUE(window.BundleThread->Outcome().Cancelled);
        EXPECT_EQ(window.BundleThread->Outcome().ExitCode, -1);
        EXPECT_FALSE(bundle->Running());
        // A cancelled run must leave nothing in the cache, or a later request for the list would
        // be answered from it.
        EXPECT_EQ(bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QString()), QString());

        // Only this copy of the settings has ask emptied. Bound to the next run, it sends the same
        // bundle down the short branch.
        DictionaryRef quick = bundle->Settings();
        quick->SetValue(QStringLiteral("ask"), QString());
        tbHookRun bind;
        bind.Settings = quick;
        tbBundleThread next(bundle, QStringLiteral("entry:listJobs"), false, QString(), bind);
        next.start();
        ASSERT_TRUE(next.wait(QDeadlineTimer(30000)));
        EXPECT_EQ(next.Outcome().Result, QStringLiteral("J-1\n"));
        EXPECT_FALSE(next.Outcome().Cancelled);
    }
}

// The cancel comes before start, so the thread has to remember it until the worker gets going.
TEST_F(BundleProgressTest, AThreadCancelledBeforeItRunsDoesNotRunItsScript)
{
    // The window's Cancel (or the quit) may come before the worker reaches
    // the bundle: the run must still be stopped, never finish as a success.
    auto bundle = MakeBundle(QStringLiteral("Early"),
                             {{QStringLiteral("entry:publish"),
                               QStringLiteral("Print \"sent\"\nScriptComplete(kNoError)")}});
    tbBundleThread thread(bundle, QStringLiteral("entry:publish"), false, QString());
    thread.Cancel();
    thread.start();
    thread.wait();
    // Completion is reported for a cancelled run too; a window waiting for it would otherwise
    // never stop watching.
    ASSERT_TRUE(thread.Complete());
    EXPECT_EQ(thread.Result(), QString());
    EXPECT_EQ(thread.Outcome().ExitCode, -1);
    EXPECT_FALSE(bundle->Running());

    // The next run of the bundle is not touched by that cancel.
    tbBundleThread again(bundle, QStringLiteral("entry:publish"), false, QString());
    // A new thread on the same bundle: the cancel belongs to the first thread, not to the bundle.
    again.start();
    again.wait();
    EXPECT_EQ(again.Result(), QStringLiteral("sent\n"));
    EXPECT_EQ(again.Outcome().ExitCode, 0);
}

// A first run fills the cache, and a thread can then be given that text as its result and count as
// complete without being started.
TEST_F(BundleProgressTest, ACachedListNeedsNoThread)
{
    auto bundle = MakeBundle(QStringLiteral("Cached"), {{QStringLiteral("entry:listJobs"), QStringLiteral("Print \"J-9\"")}});
    ASSERT_EQ(bundle->RunHook(QStringLiteral("entry:listJobs"), true, QString()), QStringLiteral("J-9\n"));
    tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), true, QString());
    // Uses the same hook, flag and params as the run above, so that the lookup finds its entry.
    const QString cached = bundle->GetHookCache(QStringLiteral("entry:listJobs"), true, QString());
    ASSERT_FALSE(cached.isEmpty());
    thread.SetComplete(cached);
    EXPECT_TRUE(thread.Complete());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.Result(), QStringLiteral("J-9\n"));
}

// A null bundle must end in a log line and a completed thread with an empty result, not in a crash
// or a wait without end.
TEST_F(BundleProgressTest, AThreadWithoutABundleStillCompletes)
{
    tbBundleThread thread(nullptr, QStringLiteral("entry:listJobs"), true, QString());
    const auto mark = LogMark();
    thread.start();
    thread.wait();
    EXPECT_TRUE(thread.Complete());
    EXPECT_EQ(thread.Result(), QString());
    // Only the start of the line is checked, so the reason after the colon may be worded freely.
    EXPECT_TRUE(LogHas(QStringLiteral("Bundle thread for hook entry:listJobs failed: "), mark));
}

}  // namespace
