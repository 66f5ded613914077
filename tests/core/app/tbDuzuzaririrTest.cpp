#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"

#include "core/app/BuildSettings.h"
#include "core/services/CoreServices.h"
#include "core/menus/EasyStatusItem.h"
#include "core/engine/EngineTimer.h"
#include "core/helpers/NamedStrings.h"
#include "core/services/StandIns.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/windows/tbAbout.h"
#include "core/windows/tbLog.h"
#include "core/menus/tbMenuItem.h"
#include "core/windows/tbStatusWindow.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/RuntimeException.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>
#include <fcntl.h>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Cuts each line after its first "] ". In "[2026-03-09 09:00:00] Version" that bracket is at index
// 20, so the text from index 22 on is kept. A later tag such as "[SQL] " survives the cut, and the
// cases below search for it. The cut relies on the prefix: without any "] " the search gives -1
// and one character would be lost.
QStringList Messages(const Engine &engine)
{
    QStringList messages;
    for (const QString &line : engine.AppLog())
        messages.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    return messages;
}

// Holds what the cases share. Both members are destroyed after TearDown, so the fixed clock and
// the box answers still serve while windows close and the engine goes away.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        CoreServices::Instance().ResetToStandIns();
    }
    // Closes the windows first, while the engine they report to still exists, and drops the engine
    // last. Existing() is null when a window is not open, which is the usual case here.
    void TearDown() override
    {
        if (tbLog *log = tbLog::Existing())
            log->close();
        if (tbAbout *about = tbAbout::Existing())
            about->close();
        EngineTestHelper::Stop();
    }

    // The time that shows up in the log prefixes: "[2026-03-09 09:00:00] ", as the standard error
    // case expects it.
    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(9, 0, 0))};
    // Answers are used up one per box, and the records pile up over the whole case, so a case with
    // several rounds compares counts before and after.
    CoreDialogAnswers dialogs;
};

TEST_F(ApplicationTest, StartUpOnAnEmptyHomeBringsEverythingUpInOrder)
{
    // The user's own data folder, as a real start uses it.
    App().Engine = std::make_unique<Engine>();
    Engine &engine = *App().Engine;
    // Has to come before Init, which runs the whole start-up in one call and would otherwise go
    // through the pauses.
    engine.SetMigrationPauseMilliseconds(0);
    engine.Init();

    const QString data = Engine::DefaultDataFolder();
    EXPECT_TRUE(data.endsWith(QStringLiteral("/.local/share/tbDuzuzaririr")));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/tbDuzuzaririr.preferences")).isFile());
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/time.db")).isFile());

    const QStringList messages = Messages(engine);
    // Stops the case here if the banner is short, since the lines below index messages 0 to 4
    // directly.
    ASSERT_GE(messages.size(), 5);
    EXPECT_EQ(messages[0], QStringLiteral("== Tarrowby Zizazoduvud =="));
    EXPECT_EQ(messages[1], QStringLiteral("== by Tarrowby Software =="));
    EXPECT_EQ(messages[2], QStringLiteral("Version: 1.0.0        (build 1)"));
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("Visit ")) && messages[3].endsWith(QStringLiteral(
                                                                        " for support and for more great software!\n")));
    EXPECT_EQ(messages[4], QString());
    // A missing line gives -1 and fails the check below, so one comparison covers both that the
    // line is there and that it comes after the five banner lines. The update check line must then
    // follow it directly.
    const qsizetype interval = messages.indexOf(QStringLiteral("Service timer interval is 60 seconds"));
    EXPECT_GT(interval, 4);
    EXPECT_EQ(messages.indexOf(QStringLiteral("Auto update check enabled")), interval + 1);
    EXPECT_FALSE(messages.filter(QStringLiteral("[SQL] ")).isEmpty());

    ASSERT_TRUE(engine.ServiceTimer && engine.CleanupTimer);
    EXPECT_EQ(engine.ServiceTimer->Period(), 5000);
    EXPECT_EQ(engine.ServiceTimer->Mode(), EngineTimer::ModeMultiple);
    EXPECT_TRUE(engine.ServiceTimer->Enabled());
    EXPECT_EQ(engine.CleanupTimer->Period(), 14400000);
    ASSERT_TRUE(engine.TimeEntries && engine.Zizazoduvud);
    auto bundles = dynamic_cast<BundleManagerStandIn *>(engine.BundleManager.get());
    ASSERT_NE(bundles, nullptr);
    // The start-up hook waits for the event loop.
    EXPECT_TRUE(bundles->HooksRun().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(bundles->HooksRun(), QStringList{QStringLiteral("app:startup")});
    auto updater = std::dynamic_pointer_cast<UpdaterStandIn>(CoreServices::Instance().Updater);
    EXPECT_TRUE(updater->FeedAddress().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(updater->FeedAddress().endsWith(QStringLiteral("/releases/duzuzaririr.xml")));

    // Agent mode: only "App", hidden.
    EXPECT_EQ(engine.CountForegroundWindows(), 0);
    EXPECT_EQ(engine.ForegroundFlags->Items()->Count(), 1);
    EXPECT_TRUE(dialogs.Shown().isEmpty());
    // No tray on the offscreen platform: the status window stands in.
    ASSERT_TRUE(engine.StatusWindow);
    EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("tbStatusWindow")));
}

// Loads just the settings, since StartUpdater needs no time database here. Switching the check off
// changes the logged line, but the updater is still handed its feed address, so a check asked for
// by hand has somewhere to look.
TEST_F(ApplicationTest, TheUpdateCheckOffStillStartsTheUpdater)
{
    Engine &engine = EngineTestHelper::Create();
    engine.LoadSettings();
    engine.SetCheckForUpdates(false);
    engine.StartUpdater();
    EXPECT_EQ(Messages(engine).last(), QStringLiteral("Auto update check disabled"));
    EXPECT_FALSE(std::dynamic_pointer_cast<UpdaterStandIn>(CoreServices::Instance().Updater)->FeedAddress().isEmpty());
}

// Checks the menu's rows and then runs commands by both routes: triggering a row's action, and
// calling DoMenuItem with the row's tag.
TEST_F(ApplicationTest, StatusMenuRowsAndTheirCommands)
{
    Engine &engine = EngineTestHelper::Start();
    engine.CreateMenu();
    QStringList rows;
    for (QAction *item : engine.Items) {
        auto *row = qobject_cast<tbMenuItem *>(item);
        // A separator becomes "-" without touching row, which may be null for an item that is not
        // a tbMenuItem. Other rows read as title and tag, such as "Show Log:104".
        rows.append(item->isSeparator() ? QStringLiteral("-") : row->Title() + QLatin1Char(':') + QString::number(row->Tag()));
    }
    EXPECT_EQ(rows, (QStringList{"Show Screenshot Browser:103", "Show Entry Browser:111", "Reports:113", "Show Log:104",
                                 "Preferences...:102", "-", "About...:110", "Visit Website...:105",
                                 "Check for updates...:109", "Report Bug...:106", "Request Feature...:107", "-",
                                 "Quit:101"}));
    // Compares the action pointers, so the menu must hold the very same items in the same order as
    // engine.Items.
    EXPECT_EQ(engine.Menu->actions(), engine.Items);

    // "Show Log" twice: one window, and no notice.
    engine.Items[3]->trigger();
    tbLog *log = tbLog::Existing();
    ASSERT_NE(log, nullptr);
    engine.Items[3]->trigger();
    EXPECT_EQ(tbLog::Existing(), log);
    // Both clicks are logged although the second one finds the window already open.
    EXPECT_EQ(Messages(engine).filter(QStringLiteral("Menu click: Show Log")).size(), 2);
    EXPECT_FALSE(tbLog::NoticeShown());
    EXPECT_TRUE(engine.WindowIsOpen(QStringLiteral("tbLog")));

    // About: opens once, registered while open.
    engine.DoMenuItem(110);
    engine.DoMenuItem(110);
    ASSERT_NE(tbAbout::Existing(), nullptr);
    EXPECT_EQ(tbAbout::Existing()->lblVersion()->text(), QStringLiteral("1.0.0        (build 1)"));
    // Two counts the log window, still open from above, and About, which was asked for twice but
    // registered once.
    EXPECT_EQ(engine.CountForegroundWindows(), 2);
    auto sender = std::dynamic_pointer_cast<AnalyticsStandIn>(engine.GA);
    // The second request brings no second hit: the page view belongs to opening the window, not to
    // the command.
    EXPECT_EQ(sender->Hits().filter(QStringLiteral("pageview About")).size(), 1);
    tbAbout::Existing()->close();
    log->close();
    EXPECT_EQ(engine.CountForegroundWindows(), 0);
    EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("tbAbout")));

    // Commands of windows other parts build reach their registry entry.
    int browser = 0;
    CoreServices::Instance().Windows.ShowBrowser = [&] { ++browser; };
    engine.DoMenuItem(103);
    // Neither 0 nor 108 is the tag of a command row in the list above. Such a tag must pass
    // quietly, leaving the browser count at 1 and showing no box.
    engine.DoMenuItem(0);
    engine.DoMenuItem(108);
    EXPECT_EQ(browser, 1);
    engine.DoMenuItem(109);
    // The prefix cut stops at the first "] ", so the "[Updater] " tag is still there to match.
    EXPECT_TRUE(Messages(engine).last().startsWith(QStringLiteral("[Updater] Internal error")));
    EXPECT_TRUE(dialogs.Shown().isEmpty());
}

// CancelClose returns true when the application is to keep running. The case goes through the
// answers directly, then through the menu, then with the session ending.
TEST_F(ApplicationTest, QuitIsConfirmedUnlessTheSystemIsShuttingDown)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    // One answer to the quit box: the button pressed, whether the close is called off, and the log
    // line expected, with null for no line at all.
    struct Case {
        int button;
        bool cancels;
        const char *line;
    };
    // Button 2 is the hidden cancel button: the box closed by its close box.
    const Case cases[] = {{0, true, "User didn't quit"}, {1, false, "User confirmed quit"}, {2, true, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        dialogs.Answer(c.button);
        // Taking the count first lets mid(before) pick out the lines this round added, whatever
        // the start-up and earlier rounds logged.
        const qsizetype before = engine.AppLogCount();
        EXPECT_EQ(App().CancelClose(), c.cancels);
        if (c.line)
            EXPECT_EQ(Messages(engine).mid(before), QStringList{QString::fromUtf8(c.line)});
        else
            EXPECT_EQ(engine.AppLogCount(), before);
        // The box registers under this name like a window; however it is answered, the flag must
        // be down again afterwards, or the application would go on counting as having a window
        // open.
        EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("QuitConfirm")));
    }
    ASSERT_EQ(dialogs.Records().size(), 3);
    const DialogRecord asked = dialogs.Records()[0];
    EXPECT_EQ(asked.message, QStringLiteral("Are you sure you want to quit?"));
    EXPECT_EQ(asked.explanation,
              QStringLiteral("If you quit Tarrowby Zizazoduvud, we won't be able to record your activity for you."));
    // The order fixes the meaning of the answers: button 0 is "Don't Quit" and button 1 is "Quit",
    // so the default action keeps the application running.
    EXPECT_EQ(asked.buttons, (QStringList{"Don't Quit", "Quit"}));
    EXPECT_EQ(asked.icon, 1);

    // "Quit" from the menu, answered "Don't Quit": the application keeps running.
    engine.CreateMenu();
    dialogs.Answer(0);
    engine.Items.last()->trigger();
    const QStringList messages = Messages(engine);
    EXPECT_EQ(messages.mid(messages.size() - 2), (QStringList{"Menu click: Quit", "User didn't quit"}));

    // The session ends: no dialog.
    const qsizetype asked2 = dialogs.Records().size();
    // From here CancelClose must let the close through unasked. No answer is queued and the record
    // count stays at 4: three from the table and one from the menu.
    App().SessionEnding(QStringLiteral("PrepareForShutdown"));
    EXPECT_FALSE(App().CancelClose());
    EXPECT_EQ(dialogs.Records().size(), asked2);
}

// The time of the last capture still waits for the file when the program
// ends, and the file cannot be written (a data folder made read-only, a full
// disk). A quit of the user's own says so in a box; at the end of the session
// nobody is there to answer one, and a box would hold up the logout.
TEST_F(ApplicationTest, ASettingsFileThatCannotBeWrittenHoldsUpNoEndOfTheSession)
{
    // The boxes column is the number of boxes added by that round, not the total.
    const struct {
        const char *name;
        bool sessionEnds;
        int boxes;
    } cases[] = {
        { "the user quits", false, 1 },
        { "the session ends", true, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Engine &engine = EngineTestHelper::Start();
        // The first time is written at once; the second falls 60 seconds later and is held back,
        // which leaves something unsaved for Close to write.
        engine.SetLastScreenshotAt(Date(2026, 3, 9, 8, 59, 0));
        // Within the interval: written with the next setting or at the end.
        engine.SetLastScreenshotAt(Date(2026, 3, 9, 9, 0, 0));
        // The file's name taken by a folder: no write gets through, even as root.
        ASSERT_TRUE(QFile::remove(engine.PrefsFile));
        // A write to this name must now fail. Taking away write permission would not do, since
        // root ignores it.
        ASSERT_TRUE(QDir().mkpath(engine.PrefsFile));
        // The recorder lives as long as the case: the first round goes from 0 boxes to 1, and the
        // second starts at 1 and must stay there.
        const qsizetype before = dialogs.Records().size();
        if (c.sessionEnds)
            App().SessionEnding(QStringLiteral("SIGTERM"));
        App().Close();
        // Close leaves the main thread marked as quitting; the mark is taken back so that the next
        // round starts like a running application.
        MainThread::SetQuitting(false);
        EXPECT_EQ(dialogs.Records().size(), before + c.boxes);
        if (tbLog *log = tbLog::Existing())
            log->close();
        // Gives the next round a new engine on a new folder. The fixture's Stop at the end then
        // finds no engine, which does no harm.
        EngineTestHelper::Stop();
    }
}

TEST_F(ApplicationTest, CloseStopsTheAnalyticsSender)
{
    Engine &engine = EngineTestHelper::Start();
    // Shares ownership of the sender, so it can still be asked after Close, whatever the engine
    // does with its own pointer.
    auto sender = std::dynamic_pointer_cast<AnalyticsStandIn>(engine.GA);
    App().Close();
    EXPECT_TRUE(sender->QuitCalled());
    EXPECT_TRUE(sender->Hits().isEmpty());
}

// Flags are kept by name, not counted per call: four calls with three different names give 3, and
// lowering two of them leaves 1. A name never raised reads as closed, and lowering it changes
// nothing.
TEST_F(ApplicationTest, ForegroundFlagsFollowTheWindows)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    EXPECT_EQ(engine.CountForegroundWindows(), 0);
    engine.MakeForeground(true, QStringLiteral("tbBrowser"));
    engine.MakeForeground(true, QStringLiteral("tbBrowser"));
    engine.MakeForeground(true, QStringLiteral("tbReports1"));
    engine.MakeForeground(true, QStringLiteral("tbReports2"));
    EXPECT_EQ(engine.CountForegroundWindows(), 3);
    engine.MakeForeground(false, QStringLiteral("TBBROWSER"));  // names ignore case
    engine.MakeForeground(false, QStringLiteral("tbReports1"));
    EXPECT_TRUE(engine.WindowIsOpen(QStringLiteral("tbReports2")));
    EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("tbBrowser")));
    EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("never")));
    engine.MakeForeground(false, QStringLiteral("never"));
    EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("never")));
    EXPECT_EQ(engine.CountForegroundWindows(), 1);
}

TEST_F(ApplicationTest, StatusWindowRunsTheMenuCommandsAndOnlyMinimises)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    engine.CreateMenu();
    engine.CreateStatusItem();
    ASSERT_TRUE(engine.StatusWindow);
    tbStatusWindow &window = *engine.StatusWindow;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud"));
    // The buttons read as the menu's rows, their letters included.
    QStringList captions;
    for (QPushButton *button : window.Buttons())
        captions.append(button->text());
    QStringList rows;
    for (QAction *item : engine.Items)
        if (!item->isSeparator())
            rows.append(item->text());
    EXPECT_EQ(captions, rows);
    // The menu's 13 rows less its 2 separators.
    EXPECT_EQ(rows.size(), 11);
    // Index 3 is "Show Log" both here and in engine.Items, because the first separator comes
    // later, at row 5. Beyond that row the two lists no longer share their indexes.
    window.Buttons()[3]->click();
    EXPECT_NE(tbLog::Existing(), nullptr);
    EXPECT_TRUE(Messages(engine).contains(QStringLiteral("Menu click: Show Log")));
    EXPECT_EQ(engine.CountForegroundWindows(), 1);  // the log window, not the status window
    window.show();
    // Closing must leave the window minimised but not hidden: with no tray it is the only way to
    // the commands, and a hidden one could not be brought back.
    window.close();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(window.isHidden());
    EXPECT_EQ(engine.CountForegroundWindows(), 1);
    // An appearance change rebuilds the status item: still one status window.
    tbStatusWindow *before = engine.StatusWindow.get();
    App().AppearanceChanged();
    // Compares addresses, so a new window built in place of the old one would fail too.
    EXPECT_EQ(engine.StatusWindow.get(), before);
}

// A keyboard user picks a command by its letter: alone in the open tray menu,
// with Alt in the status window. No two commands share a letter.
TEST_F(ApplicationTest, StatusCommandsAnswerTheirLetters)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    engine.CreateMenu();
    engine.CreateStatusItem();
    ASSERT_TRUE(engine.StatusWindow);
    QStringList letters;
    for (QAction *item : engine.Items) {
        if (item->isSeparator())
            continue;
        const qsizetype at = item->text().indexOf(QLatin1Char('&'));
        // The "&" must have a character after it; a caption that ends in "&" would give an empty
        // letter.
        ASSERT_TRUE(at >= 0 && at + 1 < item->text().size()) << item->text().toStdString();
        letters.append(item->text().mid(at + 1, 1).toLower());
    }
    QStringList unique = letters;
    unique.removeDuplicates();
    // removeDuplicates shortens the list if two commands share a letter, so equality means that
    // all differ. Letters were lowered first, so "R" and "r" would clash.
    EXPECT_EQ(unique, letters);

    tbStatusWindow &window = *engine.StatusWindow;
    // One way of pressing a letter. An ASSERT inside press leaves just the lambda, not the test,
    // so the checks after the call still run and report.
    struct Way {
        const char *what;
        std::function<void(Qt::Key)> press;
    };
    const QList<Way> ways = {
        {"tray menu",
         [&](Qt::Key key) {
             engine.Menu->popup(QPoint(20, 20));
             ASSERT_TRUE(QTest::qWaitForWindowExposed(engine.Menu.get()));
             QTest::keyClick(engine.Menu.get(), key);
         }},
        {"status window",
         [&](Qt::Key key) {
             window.showNormal();
             window.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
             // With no widget in focus the key goes to the window itself, which still handles the
             // Alt shortcut.
             QWidget *focus = QApplication::focusWidget();
             QTest::keyClick(focus ? focus : &window, key, Qt::AltModifier);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        // The log keeps the clicks of earlier rounds, so each round expects one more than it
        // found: 0 to 1, then 1 to 2.
        const qsizetype clicks = Messages(engine).filter(QStringLiteral("Menu click: Show Log")).size();
        // A log window left over would satisfy the wait below at once, without the key having done
        // anything.
        ASSERT_EQ(tbLog::Existing(), nullptr);
        way.press(Qt::Key_L);
        // A button pressed by its letter shows itself pressed for a moment first.
        EXPECT_TRUE(QTest::qWaitFor([] { return tbLog::Existing() != nullptr; }));
        EXPECT_EQ(Messages(engine).filter(QStringLiteral("Menu click: Show Log")).size(), clicks + 1);
        if (tbLog *log = tbLog::Existing())
            log->close();
        QCoreApplication::processEvents();
        // A popup still open would take the keys meant for the status window in the next round.
        engine.Menu->hide();
    }
}

// With no browser installed the desktop takes no web address: Visit
// Website then says where the site is instead of doing nothing.
TEST_F(ApplicationTest, VisitWebsiteWithoutABrowserTellsTheAddress)
{
    Engine &engine = EngineTestHelper::Start();
    // An empty folder as the whole search path: no program can be found by name, so no browser
    // either.
    QTemporaryDir noPrograms;
    ASSERT_TRUE(noPrograms.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldBrowser = qgetenv("BROWSER");
    qputenv("PATH", QFile::encodeName(noPrograms.path()));
    qunsetenv("BROWSER");
    engine.DoMenuItem(105);
    // The environment belongs to the whole process, so it is put back before the first ASSERT that
    // could leave the case early. An empty oldBrowser means the variable was not set, and it then
    // stays unset.
    qputenv("PATH", oldPath);
    if (!oldBrowser.isEmpty())
        qputenv("BROWSER", oldBrowser);
    ASSERT_EQ(dialogs.Shown().size(), 1);
    EXPECT_TRUE(dialogs.Shown().first().contains(BuildSettings::ProductWebSite())) << dialogs.Shown().first().toStdString();
    EXPECT_TRUE(dialogs.Shown().first().contains(QStringLiteral("No web browser"))) << dialogs.Shown().first().toStdString();
}

// Started at login, the application may come before the panel that holds
// the tray: the status window stands in, and gives way to the tray icon
// once a tray is there, or stays when none comes in the time looked.
TEST_F(ApplicationTest, TheTrayIconTakesTheStatusWindowsPlaceWhenATrayComesLater)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    engine.CreateMenu();
    bool tray = false;
    // Replaces the engine's question to the desktop with a variable of the case, so a tray can
    // come and go on demand.
    engine.SystemTrayAvailable = [&] { return tray; };
    engine.CreateStatusItem();
    ASSERT_TRUE(engine.StatusWindow);
    EXPECT_FALSE(engine.StatusItem);
    ASSERT_TRUE(engine.TrayLook);
    EXPECT_TRUE(engine.TrayLook->isActive());
    EXPECT_EQ(engine.TrayLook->interval(), Engine::kTrayLookMs);
    // Called by hand instead of waiting for the timer. Without a tray, a look changes nothing and
    // the looking goes on.
    engine.LookForTray();
    EXPECT_TRUE(engine.StatusWindow);
    EXPECT_TRUE(engine.TrayLook->isActive());

    tray = true;
    engine.LookForTray();
    EXPECT_FALSE(engine.StatusWindow);
    ASSERT_TRUE(engine.StatusItem);
    EXPECT_EQ(engine.StatusItem->Tray().contextMenu(), engine.Menu.get());
    EXPECT_FALSE(engine.TrayLook->isActive());
    EXPECT_TRUE(Messages(engine).contains(
        QStringLiteral("A system tray is available now: the status window gives way to it")));

    // The tray gone again (the panel restarted): the status window, looked
    // for a while, then left as it is.
    tray = false;
    // Building the status item again also starts the looking afresh. The two looks made above do
    // not count, otherwise the timer would already have stopped before the check after the loop.
    engine.CreateStatusItem();
    ASSERT_TRUE(engine.StatusWindow);
    EXPECT_FALSE(engine.StatusItem);
    // One look short of the limit, so the timer must still run; the single look after it reaches
    // the limit, stops the timer and keeps the window.
    for (int i = 0; i < Engine::kTrayLooks - 1; ++i)
        engine.LookForTray();
    EXPECT_TRUE(engine.TrayLook->isActive());
    engine.LookForTray();
    EXPECT_FALSE(engine.TrayLook->isActive());
    EXPECT_TRUE(engine.StatusWindow);
}

TEST_F(ApplicationTest, QuitFromTheStatusWindowEndsTheApplicationOnceConfirmed)
{
    Engine &engine = EngineTestHelper::Start();
    engine.InitForeground();
    engine.CreateMenu();
    engine.CreateStatusItem();
    ASSERT_TRUE(engine.StatusWindow);
    QPushButton *quit = engine.StatusWindow->Buttons().last();
    ASSERT_EQ(quit->text(), QStringLiteral("&Quit"));
    auto sender = std::dynamic_pointer_cast<AnalyticsStandIn>(engine.GA);

    // "Don't Quit": the application goes on, the sender keeps running.
    dialogs.Answer(0);
    quit->click();
    EXPECT_FALSE(sender->QuitCalled());

    // "Quit": the running event loop ends with exit code 0 after Close. A
    // second timer only bounds the test should the quit never come.
    dialogs.Answer(1);
    // The click is queued because the quit has to end a running loop: clicked before exec, there
    // would be none to end. Naming the button as context drops the click should the button be
    // gone.
    QTimer::singleShot(0, quit, [quit] { quit->click(); });
    // Code 99 makes a quit that never came fail the comparison with 0 instead of hanging the test.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(sender->QuitCalled());
    const QStringList messages = Messages(engine);
    EXPECT_EQ(messages.filter(QStringLiteral("Menu click: Quit")).size(), 2);
    EXPECT_EQ(messages.mid(messages.size() - 2), (QStringList{"Menu click: Quit", "User confirmed quit"}));
    EXPECT_EQ(dialogs.Records().size(), 2);
}

// Stands for any timer whose work fails: the exception leaves Action, and what becomes of it is up
// to the caller.
class ThrowingTimer : public EngineTimer {
public:
    void Action() override { throw NilObjectException(QStringLiteral("nothing there")); }
};

// The exception is thrown from within the event loop, where no code of the case could catch it. It
// must end up as a log line, with the timer switched off as after a normal tick.
TEST_F(ApplicationTest, AnExceptionFromATimersTickReachesTheBugReporter)
{
    Engine &engine = EngineTestHelper::Start();
    ThrowingTimer timer;
    timer.SetPeriod(0);
    timer.SetMode(EngineTimer::ModeSingle);
    timer.SetEnabled(true);
    // Let the event loop deliver the tick (bounded; the period is zero).
    for (int i = 0; i < 100 && timer.Mode() != EngineTimer::ModeOff; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(timer.Mode(), EngineTimer::ModeOff);  // a single-shot timer turns itself off
    EXPECT_EQ(Messages(engine).last(), QStringLiteral("Unhandled exception: NilObjectException: nothing there"));
}

// The same routing without an event loop: Guard catches what the function throws, reports it and
// returns false. A plain standard exception is reported as well, not just the platform's own kind.
TEST_F(ApplicationTest, ExceptionsThatEscapeReachTheBugReporter)
{
    Engine &engine = EngineTestHelper::Start();
    ThrowingTimer timer;
    EXPECT_FALSE(UnhandledExceptionRouter::Guard([&] { timer.Action(); }));
    EXPECT_EQ(Messages(engine).last(), QStringLiteral("Unhandled exception: NilObjectException: nothing there"));
    EXPECT_FALSE(UnhandledExceptionRouter::Guard([] { throw std::runtime_error("plain"); }));
    EXPECT_TRUE(Messages(engine).last().endsWith(QStringLiteral("plain")));
}

TEST_F(ApplicationTest, TheBannerAlsoGoesToStandardError)
{
    Engine &engine = EngineTestHelper::Create();
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/stderr.txt");
    // Empties what is buffered before descriptor 2 is redirected, so that earlier output does not
    // land in the file.
    fflush(stderr);
    // Keeps a second handle on the real standard error, the only way back once dup2 has replaced
    // descriptor 2.
    const int saved = dup(2);
    const int file = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    engine.WriteLogBanner();
    engine.Log(QStringLiteral("SQL"), QStringLiteral("only the message line goes there"), false);
    // Must come before descriptor 2 is restored, or text still buffered would go to the real
    // standard error and be missing from the file.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[2026-03-09 09:00:00] == Tarrowby Zizazoduvud ==")));
    EXPECT_TRUE(text.contains(QStringLiteral("[2026-03-09 09:00:00] Version: 1.0.0        (build 1)")));
    EXPECT_TRUE(text.contains(QStringLiteral("only the message line goes there")));
    EXPECT_FALSE(text.contains(QStringLiteral("Bad Log Stream")));
}

TEST_F(ApplicationTest, StatusIconIsTheCameraShapeInTheAppearancesGrey)
{
    const QImage icon = EasyStatusItem::MakeIcon();
    ASSERT_EQ(icon.size(), QSize(45, 45));
    // Nothing above row 12 or left of column 5; the glyph's body is opaque black.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 45; ++x)
            ASSERT_EQ(qAlpha(icon.pixel(x, y)), 0) << x << "," << y;
    // Points are written as the glyph's corner (5, 12) plus an offset within it: this one is (8,
    // 32) in the image.
    EXPECT_EQ(icon.pixel(5 + 3, 12 + 20), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(icon.pixel(5 + 17, 12 + 15)), 255);      // the lens centre
    // Six pixels right of the lens centre at (22, 27), so (28, 27): transparent, which sets the
    // lens apart from the body.
    EXPECT_EQ(qAlpha(icon.pixel(5 + 17 + 6, 12 + 15)), 0);    // the ring around it
    // A dark appearance gets the light grey 220 and a light one the dark grey 25, so the icon
    // stands out from its panel. Recolouring must leave the transparent corner transparent.
    for (const auto &[dark, grey] : {std::pair{true, 220}, std::pair{false, 25}}) {
        const QImage coloured = EasyStatusItem::Recolour(icon, dark);
        EXPECT_EQ(coloured.pixel(5 + 3, 12 + 20), qRgba(grey, grey, grey, 255));
        EXPECT_EQ(qAlpha(coloured.pixel(0, 0)), 0);
    }
}

}  // namespace
