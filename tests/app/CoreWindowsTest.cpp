// The core's windows on a real X server (Xvfb): sizes, places, what they show.
// Each test also leaves a screenshot in $TB_SCREENSHOT_DIR (default: the test
// home) for a person to look at.
#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"

#include "core/menus/MenuBars.h"
#include "core/windows/tbAbout.h"
#include "core/windows/tbLog.h"
#include "core/windows/tbStatusWindow.h"
#include "platform/Clock.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QWindow>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Lets the X server map and draw the window (bounded).
bool WaitForExposed(QWidget *window)
{
    // The loop ends at the first exposure and returns false after about five seconds, so callers
    // assert on the result. The native handle is null until the window has been created, which is
    // why it is tested before isExposed().
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->windowHandle() && window->windowHandle()->isExposed())
            return true;
    }
    return false;
}

void Screenshot(QWidget &window, const QString &name)
{
    // An unset variable sends the pictures to the test home, and mkpath also succeeds when the
    // folder is already there.
    const QString folder = qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder());
    QDir().mkpath(folder);
    QApplication::processEvents();
    // The screen as the X server has it, cut to the window's frame.
    const QRect frame = window.frameGeometry();
    // Window id 0 grabs from the whole screen, so the picture holds the frame and anything lying
    // over the window. When that gives nothing, the widget renders itself, without its frame.
    QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull())
        shot = window.grab();
    shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class CoreWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before the engine starts, so time read through it during the start is
        // already the fixed 09:30.
        clock.Install();
        EngineTestHelper::Start();
    }
    void TearDown() override
    {
        // Existing() may return null and does not open a window just to close it. Both windows are
        // closed while the engine still runs.
        if (tbLog *log = tbLog::Existing())
            log->close();
        if (tbAbout *about = tbAbout::Existing())
            about->close();
        EngineTestHelper::Stop();
    }
    FakeClock clock{QDateTime(QDate(2026, 3, 9), QTime(9, 30, 0))};
    CoreDialogAnswers dialogs;
};

TEST_F(CoreWindowsTest, LogWindowKeepsItsStripAtTheBottomAndScrollsOnRequest)
{
    Engine &engine = *App().Engine;
    // The view is 624 pixels high, so this many lines overflow it and give the scroll bar a range
    // for the checks below.
    for (int i = 0; i < 120; ++i)
        engine.Log(QStringLiteral("APP"), QStringLiteral("Line number ") + QString::number(i), false);
    engine.Log(QStringLiteral("SQL"), QStringLiteral("a line on a bad stream"), false);
    tbLog &log = tbLog::Instance();
    ASSERT_TRUE(WaitForExposed(&log));
    EXPECT_EQ(log.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Log"));
    EXPECT_EQ(log.centralWidget()->size(), QSize(492, 644));
    // The parts fill the 492 by 644 content exactly: 624 of text and 20 of strip make 644, and the
    // 80 wide button starts at 492 - 80 = 412.
    EXPECT_EQ(log.txtLog()->geometry(), QRect(0, 0, 492, 624));
    EXPECT_EQ(log.chkAutoScroll()->geometry(), QRect(0, 624, 100, 20));
    EXPECT_EQ(log.btnBottom()->geometry(), QRect(412, 624, 80, 20));
    EXPECT_FALSE(log.chkAutoScroll()->isChecked());
    EXPECT_EQ(log.chkAutoScroll()->text(), QStringLiteral("Auto scroll"));
    EXPECT_EQ(log.btnBottom()->text(), QStringLiteral("Bottom"));
    ASSERT_NE(log.Menu()->Item(QStringLiteral("CloseWindow")), nullptr);
    EXPECT_EQ(log.Menu()->Item(QStringLiteral("CloseWindow"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    EXPECT_EQ(log.Menu()->Item(QStringLiteral("FileClose")), nullptr);
    EXPECT_EQ(log.Menu()->Item(QStringLiteral("EditSelectAll"))->text(), QStringLiteral("Select &All"));

    log.RenderLog();
    QScrollBar *bar = log.txtLog()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);  // auto scroll off: the text is replaced, the view stays
    log.btnBottom()->click();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Without a range, the equality above would hold as 0 == 0 and prove nothing.
    EXPECT_GT(bar->maximum(), 0);

    // An unchanged log leaves the selection alone.
    log.txtLog()->selectAll();
    // Replacing the text would drop the selection, so a surviving selection shows that this call
    // left the text alone.
    log.RenderLog();
    EXPECT_TRUE(log.txtLog()->textCursor().hasSelection());

    // Auto scroll follows new lines.
    bar->setValue(0);
    log.chkAutoScroll()->setChecked(true);
    engine.Log(QStringLiteral("APP"), QStringLiteral("one more"), false);
    log.RenderLog();
    EXPECT_EQ(bar->value(), bar->maximum());

    log.resize(700, 800);
    QApplication::processEvents();
    // The menu bar takes part of the 800 pixels, so the expected places are worked out from the
    // content size as measured after the resize.
    const QSize content = log.centralWidget()->size();
    EXPECT_EQ(log.txtLog()->geometry(), QRect(0, 0, content.width(), content.height() - 20));
    EXPECT_EQ(log.btnBottom()->geometry(), QRect(content.width() - 80, content.height() - 20, 80, 20));
    // The content gets its opening height of 644 back by adding the menu bar's height, so the
    // picture shows the default layout.
    log.resize(492, 644 + log.menuBar()->height());
    QApplication::processEvents();
    Screenshot(log, QStringLiteral("log-window"));

    // Ctrl+W closes it through the tool-window bar; the window goes away.
    log.Menu()->Item(QStringLiteral("CloseWindow"))->trigger();
    QApplication::processEvents();
    // The window is gone from here on, so the reference taken at the top must not be used any
    // more.
    EXPECT_EQ(tbLog::Existing(), nullptr);
    EXPECT_FALSE(engine.WindowIsOpen(QStringLiteral("tbLog")));
}

TEST_F(CoreWindowsTest, AnIdleLogKeepsTheReadersPlaceWhateverItsLinesHold)
{
    // Lines as bundles and outside services hand them over: their characters
    // come back changed from the text area, yet the log has not changed.
    const struct {
        const char *name;
        QString message;
    } cases[] = {
        {"CR LF", QStringLiteral("HTTP/1.1 500\r\nServer: x\r\n")},
        {"lone CR", QStringLiteral("progress 10%\rprogress 20%")},
        {"no-break space", QStringLiteral("12\u00a0h")},
        {"paragraph separator", QStringLiteral("one\u2029two")},
    };
    Engine &engine = *App().Engine;
    for (int i = 0; i < 80; ++i)
        engine.Log(QStringLiteral("APP"), QStringLiteral("Line number ") + QString::number(i), false);
    tbLog &log = tbLog::Instance();
    ASSERT_TRUE(WaitForExposed(&log));
    QScrollBar *bar = log.txtLog()->verticalScrollBar();
    // The cases share one log: each message stays in the text while the later cases run.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine.Log(QStringLiteral("APP"), c.message, false);
        // This call takes in the new line, so that the second call below has nothing new to show.
        log.RenderLog();
        // A range above 10 puts position 5 clear of both ends, so a jump to the top or to the
        // bottom would be noticed.
        ASSERT_GT(bar->maximum(), 10);
        log.txtLog()->selectAll();
        // The place is set after the selection, so scrolling caused by selecting cannot disturb
        // it, and it is read back below instead of being taken as 5.
        bar->setValue(5);
        QApplication::processEvents();
        const int place = bar->value();
        log.RenderLog();  // a refresh tick with nothing new
        QApplication::processEvents();
        EXPECT_TRUE(log.txtLog()->textCursor().hasSelection());
        EXPECT_EQ(bar->value(), place);
        EXPECT_LT(place, bar->maximum());
    }
}

TEST_F(CoreWindowsTest, AboutWindowIsCentredAndShowsTheVersion)
{
    // Half of the space left over, rounded down: (1440 - 610) / 2 = 415 and (900 - 371) / 2 =
    // 264.5, which gives 264.
    EXPECT_EQ(tbAbout::CentredPosition(QSize(1440, 900), QSize(610, 371)), QPoint(415, 264));
    EXPECT_EQ(tbAbout::CentredPosition(QSize(1366, 768), QSize(610, 371)), QPoint(378, 198));
    EXPECT_EQ(tbAbout::VersionText(QStringLiteral("2.0.1"), 42), QStringLiteral("2.0.1        (build 42)"));

    // The window is opened through the engine's menu command, so the test covers that route too.
    App().Engine->DoMenuItem(110);
    tbAbout *about = tbAbout::Existing();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(WaitForExposed(about));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Tarrowby Zizazoduvud"));
    EXPECT_EQ(about->centralWidget()->size(), QSize(610, 371));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());  // not resizable
    // Down the window: the banner ends at 189, a gap of 12 leads to 201, the group ends at 265,
    // another 12 leads to 277, and the text ends at 351, 20 above the bottom edge. Across, 20 +
    // 570 + 20 = 610.
    EXPECT_EQ(about->ImageWell1()->geometry(), QRect(0, 0, 610, 189));
    EXPECT_EQ(about->GroupBox1()->geometry(), QRect(20, 201, 570, 64));
    EXPECT_EQ(about->TextArea1()->geometry(), QRect(20, 277, 570, 74));
    EXPECT_TRUE(about->TextArea1()->isReadOnly());
    EXPECT_EQ(about->Label4()->text(), QStringLiteral("Version"));
    EXPECT_EQ(about->lblVersion()->text(), QStringLiteral("1.0.0        (build 1)"));
    // The banner is drawn: its middle is not the window's ground.
    const QImage banner = about->ImageWell1()->grab().toImage();
    // One pixel is sampled, at 20, 20; it differs from the window colour only if something has
    // been painted there.
    EXPECT_NE(banner.pixelColor(20, 20), about->palette().color(QPalette::Window));
    const QSize screen = about->screen()->geometry().size();
    EXPECT_EQ(about->pos(), tbAbout::CentredPosition(screen, about->size()));
    Screenshot(*about, QStringLiteral("about-window"));
}

TEST_F(CoreWindowsTest, StatusWindowStandsInForTheTray)
{
    Engine &engine = *App().Engine;
    engine.InitForeground();
    engine.CreateMenu();
    engine.CreateStatusItem();  // Xvfb has no system tray
    // Checked before the dereference below, since the window exists only when the engine has made
    // one in place of a tray icon.
    ASSERT_TRUE(engine.StatusWindow);
    tbStatusWindow &window = *engine.StatusWindow;
    ASSERT_TRUE(WaitForExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud"));
    // The count and the index 5 used below both depend on the order of the commands; the next test
    // relies on the same index.
    EXPECT_EQ(window.Buttons().size(), 11);
    Screenshot(window, QStringLiteral("status-window"));
    window.Buttons()[5]->click();  // About...
    ASSERT_NE(tbAbout::Existing(), nullptr);
    window.close();
    QApplication::processEvents();
    // Closing may minimise the window or leave it up, but must not hide it: without a tray the
    // user would lose the way to the commands.
    EXPECT_TRUE(window.isMinimized() || window.isVisible());
}

TEST_F(CoreWindowsTest, StatusWindowPressesTheFocusedCommandWithReturnOrEnter)
{
    Engine &engine = *App().Engine;
    engine.InitForeground();
    engine.CreateMenu();
    engine.CreateStatusItem();
    ASSERT_TRUE(engine.StatusWindow);
    tbStatusWindow &window = *engine.StatusWindow;
    ASSERT_TRUE(WaitForExposed(&window));
    QPushButton *about = window.Buttons()[5];
    // A changed order of commands fails here with a clear text, not later as a key that seems to
    // do nothing.
    ASSERT_EQ(about->text(), QStringLiteral("&About..."));
    const struct {
        Qt::Key key;
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter with
        // the keypad modifier, so both are tried.
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        // The window opened by the previous key has to be gone, or the second key would pass
        // without doing anything.
        if (tbAbout *open = tbAbout::Existing())
            open->close();
        // processEvents() alone does not promise to carry out deferred deletions outside a running
        // event loop, so they are delivered explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(tbAbout::Existing(), nullptr);
        window.activateWindow();
        about->setFocus(Qt::TabFocusReason);
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, QStringLiteral("\r"));
        // Both events go straight to the button, so the result does not hang on the X server
        // giving this window the keyboard.
        QApplication::sendEvent(about, &press);
        QApplication::sendEvent(about, &release);
        QApplication::processEvents();
        EXPECT_NE(tbAbout::Existing(), nullptr);
    }
}

}  // namespace
