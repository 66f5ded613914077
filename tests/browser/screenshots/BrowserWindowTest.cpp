#include "BrowserFixture.h"
#include "browser/QtPrinters.h"

#include "browser/screenshots/BrowserToolbar.h"
#include "browser/screenshots/CaptureList.h"
#include "browser/shared/NavSegments.h"
#include "browser/timeline/tbTimelineSlider.h"

#include <QLabel>
#include <QToolButton>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>

#include "core/menus/MenuBars.h"
#include "core/services/StandIns.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QMenu>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

using BrowserWindowTest = BrowserFixture;

TEST_F(BrowserWindowTest, OpensOnTheNewestDayAndShowsAllDisplaysComposed)
{
    WriteCapture(2023, 12, 31, 9, 0, 0);
    WriteCapture(2024, 2, 7, 9, 0, 0);
    WriteDay(2024, 3, 5, 9, 30, 3, 60);
    WriteCapture(2024, 3, 10, 8, 0, 0, {QRect(0, 0, 160, 90), QRect(160, 20, 120, 80)});
    WriteCapture(2024, 3, 10, 8, 0, 30, {QRect(0, 0, 160, 90), QRect(160, 20, 120, 80)});
    tbBrowser &b = Open();
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Tarrowby Zizazoduvud - Browser"));
    EXPECT_EQ(b.popYear->itemText(0), QStringLiteral("2024"));
    EXPECT_EQ(b.popYear->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(b.popMonth->currentText(), QStringLiteral("3"));
    EXPECT_EQ(b.popMonth->count(), 2);
    EXPECT_EQ(b.popDay->currentText(), QStringLiteral("10"));
    EXPECT_EQ(b.Images->size(), 3u);
    EXPECT_EQ(b.ImageIndex, 1);
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-10 08:00:00"));
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("1/2: 2 displays"));
    EXPECT_EQ(b.popDisplay->count(), 3);
    EXPECT_TRUE(App().Engine->WindowIsOpen(QStringLiteral("tbBrowser")));
    EXPECT_EQ(&tbBrowser::Instance(), &b);

    // All displays composed: red first display on the left, blue second to
    // its right and 20 points lower, grey where no display lies.
    const QImage composed = b.DrawImageSet(280, 100);
    ASSERT_EQ(composed.size(), QSize(280, 100));
    EXPECT_LT(qBlue(composed.pixel(80, 45)), 100);
    EXPECT_GT(qRed(composed.pixel(80, 45)), 150);
    EXPECT_GT(qBlue(composed.pixel(220, 60)), 150);
    EXPECT_EQ(composed.pixelColor(220, 5), QColor(128, 128, 128));

    const QString shot = TestEnvironment::HomeFolder() + QStringLiteral("/browser.png");
    b.resize(1300, 700);
    EXPECT_TRUE(b.grab().save(shot));
    if (qEnvironmentVariableIsSet("TB_KEEP_SHOTS"))
        b.grab().save(qEnvironmentVariable("TB_KEEP_SHOTS") + QStringLiteral("/browser.png"));
}

// The well paints the capture from its decoded pictures: what the screen
// shows is what the composed picture holds, and no composite is handed to
// the label at any step.
TEST_F(BrowserWindowTest, TheWellShowsTheCaptureAsComposedAtEveryStep)
{
    WriteDay(2024, 3, 5, 9, 30, 3, 60);
    tbBrowser &b = Open();
    b.resize(900, 600);
    QApplication::processEvents();
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const QImage expected = b.DrawImageSet(b.ImageView->width() - 20, b.ImageView->height() - 20)
                                    .convertToFormat(QImage::Format_RGB32);
        const QRect area = b.ImageView->CaptureRect();
        ASSERT_EQ(area.size(), expected.size());
        EXPECT_LE((area.center() - b.ImageView->rect().center()).manhattanLength(), 1);
        const QImage shown = b.ImageView->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage inWell = shown.copy(area);
        int differing = 0;
        for (int y = 0; y < inWell.height(); ++y)
            for (int x = 0; x < inWell.width(); ++x) {
                const QRgb a = inWell.pixel(x, y), e = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(e)) > 2 || std::abs(qGreen(a) - qGreen(e)) > 2
                    || std::abs(qBlue(a) - qBlue(e)) > 2)
                    ++differing;
            }
        EXPECT_EQ(differing, 0);
        // Red first display, blue second, grey where none lies.
        EXPECT_GT(qRed(inWell.pixel(inWell.width() / 4, inWell.height() / 2)), 150);
        EXPECT_GT(qBlue(inWell.pixel(inWell.width() * 3 / 4, inWell.height() / 2)), 150);
        EXPECT_EQ(QColor(inWell.pixel(inWell.width() - 2, 1)), QColor(128, 128, 128));
        EXPECT_TRUE(b.ImageView->pixmap().isNull());
        // The view paints around the capture too: the window's own colour.
        ASSERT_GT(area.left(), 2);
        EXPECT_EQ(QColor(shown.pixel(1, area.center().y())),
                  b.ImageView->palette().color(b.ImageView->backgroundRole()));
        b.GoNext();
    }
    // One display alone fills the well's height.
    b.popDisplay->setCurrentIndex(1);
    b.popDisplay_Change();
    EXPECT_NEAR(b.ImageView->CaptureRect().height(), b.ImageView->height() - 20, 1);
    const QImage one = b.ImageView->grab().toImage().copy(b.ImageView->CaptureRect());
    EXPECT_GT(qRed(one.pixel(one.width() - 2, 1)), 150);
}

TEST_F(BrowserWindowTest, ToolbarHoldsTenItemsWithTheControlsPlaced)
{
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser &b = Open();
    const auto &items = b.BrowserToolbar1->Items();
    QStringList names;
    for (const auto &item : items)
        names << item.Name + QLatin1Char(':') + item.Caption;
    EXPECT_EQ(names, (QStringList{"tiYear:Year", "tiMonth:Month", "tiDay:Day", "ToolItem4:Untitled",
                                  "tiPosition:Position", "ToolItem6:Untitled", "tiDisplayLabel:Display:",
                                  "tiDisplay:Display", "ToolItem7:Untitled", "tiNavigation:Navigation"}));
    EXPECT_EQ(b.BrowserToolbar1->ItemControl(0), b.popYear);
    EXPECT_EQ(b.BrowserToolbar1->ItemControl(4), b.TimelineSlider);
    EXPECT_EQ(b.BrowserToolbar1->ItemControl(9), b.tbNavButtons);
    EXPECT_EQ(b.BrowserToolbar1->ItemControl(3), nullptr);
    EXPECT_EQ(b.tbNavButtons->SegmentCount(), 7);
}

TEST_F(BrowserWindowTest, StepsStayWithinTheDay)
{
    WriteDay(2024, 3, 5, 10, 0, 120, 10);
    tbBrowser &b = Open();
    ASSERT_EQ(b.Images->size(), 121u);
    struct Case {
        qint64 from;
        std::function<bool(tbBrowser &)> step;
        bool moved;
        qint64 to;
    } cases[] = {
        {100, &tbBrowser::GoNextVeryFast, true, 120}, {120, &tbBrowser::GoNextVeryFast, false, 120},
        {30, &tbBrowser::GoPrevVeryFast, true, 1},    {52, &tbBrowser::GoPrevVeryFast, true, 2},
        {1, &tbBrowser::GoPrev, false, 1},            {120, &tbBrowser::GoNext, false, 120},
        {5, &tbBrowser::GoNext, true, 6},             {5, &tbBrowser::GoPrev, true, 4},
    };
    for (const Case &c : cases) {
        b.ImageIndex = c.from;
        EXPECT_EQ(c.step(b), c.moved) << c.from;
        EXPECT_EQ(b.ImageIndex, c.to) << c.from;
    }
    // The ten-capture buttons clamp at both ends.
    b.ImageIndex = 7;
    b.btnPreviousFaster_Action();
    EXPECT_EQ(b.ImageIndex, 1);
    b.ImageIndex = 115;
    b.btnNextFaster_Action();
    EXPECT_EQ(b.ImageIndex, 120);
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:19:50"));
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("120/120: 2 displays"));
    EXPECT_EQ(b.TimelineSlider->Value(), b.Images->back().Minute());
}

TEST_F(BrowserWindowTest, KeysStepAndUnknownKeysAreLogged)
{
    WriteDay(2024, 3, 5, 10, 0, 60, 10);
    tbBrowser &b = Open();
    struct Case {
        int code;
        bool handled;
        qint64 to;
    } cases[] = {{29, true, 2}, {31, true, 3}, {28, true, 2}, {30, true, 1}, {30, false, 1},
                 {12, true, 51}, {12, true, 60}, {12, false, 60}, {11, true, 10}, {13, false, 10}};
    for (const Case &c : cases) {
        EXPECT_EQ(b.DoKey(QString(QChar(c.code))), c.handled) << c.code;
        EXPECT_EQ(b.ImageIndex, c.to) << c.code;
    }
    EXPECT_TRUE(App().Engine->AppLog().last().endsWith(QStringLiteral("] Unknown key: 13")));
    b.txtNavKeys->setText(QStringLiteral("x"));
    EXPECT_TRUE(b.txtNavKeys_KeyDown(QString(QChar(29))));
    EXPECT_TRUE(b.txtNavKeys->text().isEmpty());
}

// Real key presses on the fields that hold the focus while the user browses:
// the read-only field that activation focuses, the unseen key field, and an
// entry field, where the arrows stay the field's own.
TEST_F(BrowserWindowTest, NavigationKeysStepFromTheFieldsThatHoldTheFocus)
{
    WriteDay(2024, 3, 5, 10, 0, 60, 10);
    tbBrowser &b = Open();
    struct Case {
        QLineEdit *field;
        Qt::Key key;
        qint64 to;
    } cases[] = {{b.txtFocus, Qt::Key_Right, 2},    {b.txtFocus, Qt::Key_Down, 3},
                 {b.txtFocus, Qt::Key_Left, 2},     {b.txtFocus, Qt::Key_PageDown, 52},
                 {b.txtFocus, Qt::Key_PageUp, 2},   {b.txtNavKeys, Qt::Key_Right, 3},
                 {b.txtNavKeys, Qt::Key_Up, 2},     {b.txtEntry, Qt::Key_Right, 2},
                 {b.txtEntry, Qt::Key_Left, 2}};
    for (const Case &c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(c.field, &press);
        EXPECT_EQ(b.ImageIndex, c.to) << "case " << (&c - cases);
    }
}

TEST_F(BrowserWindowTest, OpensWithTheKeyFieldFocusedAndTabsOnlyThroughWhatIsSeen)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);
    tbBrowser &b = Open();
    EXPECT_EQ(b.focusWidget(), b.txtNavKeys);
    // The Tab stops from the key field round to it again, the seven step
    // and play segments after the display choice. The unseen key field
    // itself is no Tab stop: Tab from Duration goes round to the year, never
    // into a control of no size.
    QList<QWidget *> expected{b.popYear, b.popMonth, b.popDay, b.popDisplay};
    for (int i = 0; i < 7; ++i)
        expected.append(b.tbNavButtons->Segment(i));
    expected.append({b.popActivity, b.txtEntry, b.txtDuration});
    QList<QWidget *> stops;
    QWidget *w = b.txtNavKeys;
    for (int guard = 0; guard < 500 && stops.size() <= expected.size(); ++guard) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            stops.append(w);
        w = w->nextInFocusChain();
        if (w == b.txtNavKeys)
            break;
    }
    EXPECT_EQ(stops, expected);
}

// The step and play segments from the keyboard: Tab reaches them, Space,
// Return and Enter push the focused one and leave the focus on it for the
// next push, and the arrow and page keys still step from there.
TEST_F(BrowserWindowTest, TheSegmentsArePushedFromTheKeyboardAndKeepTheFocus)
{
    WriteDay(2024, 3, 5, 10, 0, 80, 60);
    tbBrowser &b = Open();
    b.show();
    QApplication::setActiveWindow(&b);
    QApplication::processEvents();
    // Pressed and let go as the keyboard does it, text and all.
    const auto stroke = [](QWidget *target, Qt::Key key) {
        QString text;
        if (key == Qt::Key_Tab)
            text = QStringLiteral("\t");
        else if (key == Qt::Key_Space)
            text = QStringLiteral(" ");
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            text = QStringLiteral("\r");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    };
    b.popDisplay->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    stroke(b.popDisplay, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), b.tbNavButtons->Segment(0));
    for (int step = 0; step < 39; ++step)
        b.GoNext();
    ASSERT_EQ(b.ImageIndex, 40);
    const struct {
        int segment;
        Qt::Key key;
        qint64 to;
        bool playing;
    } cases[] = {
        {5, Qt::Key_Space, 50, false},    {5, Qt::Key_Return, 60, false},    {1, Qt::Key_Enter, 50, false},
        {6, Qt::Key_Space, 80, false},    {0, Qt::Key_Return, 30, false},    {4, Qt::Key_Space, 31, false},
        {2, Qt::Key_Return, 30, false},   {3, Qt::Key_Space, 30, true},      {3, Qt::Key_Return, 30, false},
        {4, Qt::Key_Right, 31, false},    {4, Qt::Key_Left, 30, false},      {4, Qt::Key_Down, 31, false},
        {4, Qt::Key_Up, 30, false},       {4, Qt::Key_PageDown, 80, false},  {4, Qt::Key_PageUp, 30, false},
    };
    for (const auto &c : cases) {
        QToolButton *segment = b.tbNavButtons->Segment(c.segment);
        segment->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(segment->hasFocus()) << "case " << (&c - cases);
        stroke(segment, c.key);
        EXPECT_EQ(b.ImageIndex, c.to) << "case " << (&c - cases);
        EXPECT_EQ(b.tPlay->isActive(), c.playing) << "case " << (&c - cases);
        EXPECT_EQ(QApplication::focusWidget(), segment) << "case " << (&c - cases);
    }
    // A click leaves the focus where it was: an entry being typed is saved
    // and the focus goes to the read-only holder, as before.
    b.txtEntry->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    b.tbNavButtons->Segment(4)->click();
    EXPECT_EQ(b.ImageIndex, 31);
    EXPECT_EQ(QApplication::focusWidget(), b.txtFocus);
}

// Tab and Escape pressed as a user presses them: the focus goes where it can
// be seen, and neither key is logged as unknown.
TEST_F(BrowserWindowTest, TabAndEscapeMoveTheFocusWithoutUnknownKeyLines)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);
    tbBrowser &b = Open();
    b.show();
    QApplication::setActiveWindow(&b);
    QApplication::processEvents();
    const qsizetype mark = App().Engine->AppLogCount();
    const auto press = [](QWidget *target, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Tab ? QStringLiteral("\t") : QString(QChar(27)));
        QApplication::sendEvent(target, &down);
        QApplication::processEvents();
    };
    const struct {
        QWidget *from;
        Qt::Key key;
        QWidget *to;
    } cases[] = {
        {b.txtDuration, Qt::Key_Tab, b.popYear},
        {b.txtEntry, Qt::Key_Tab, b.txtDuration},
        {b.txtDuration, Qt::Key_Escape, b.txtNavKeys},
        {b.txtNavKeys, Qt::Key_Tab, b.popYear},
        {b.txtNavKeys, Qt::Key_Escape, b.txtNavKeys},
    };
    for (const auto &c : cases) {
        c.from->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(c.from->hasFocus()) << c.from->objectName().toStdString();
        press(c.from, c.key);
        EXPECT_EQ(QApplication::focusWidget(), c.to)
            << c.from->objectName().toStdString() << " " << c.key << " went to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
    EXPECT_FALSE(b.DoKey(QString(QChar(9))));
    EXPECT_FALSE(b.DoKey(QString(QChar(27))));
    const QStringList log = LogSince(mark);
    EXPECT_TRUE(log.filter(QStringLiteral("Unknown key")).isEmpty()) << log.join('\n').toStdString();
}

// The captures taken while the window is open reach it: the day grows, new
// days join the lists, and the capture on screen stays where it is.
TEST_F(BrowserWindowTest, NewCapturesReachAnOpenWindowWithoutMovingAway)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);
    tbBrowser &b = Open();
    b.GoNext();
    b.GoNext();
    ASSERT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:02:00"));
    b.txtEntry->setText(QStringLiteral("typed, not yet saved"));

    // Two capture ticks: one more of this day, one of the next day.
    WriteCapture(2024, 3, 5, 10, 10, 0, {QRect(0, 0, 160, 90), QRect(160, 20, 120, 80)});
    WriteCapture(2024, 3, 6, 8, 0, 0);
    b.TakeNewCaptures();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:02:00"));
    EXPECT_EQ(b.ImageIndex, 3);
    EXPECT_EQ(b.Images->size(), 7u);
    EXPECT_EQ(b.popDay->currentText(), QStringLiteral("5"));
    EXPECT_NE(b.popDay->findText(QStringLiteral("6")), -1);
    EXPECT_EQ(b.txtEntry->text(), QStringLiteral("typed, not yet saved"));
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("3/6: 2 displays"));
    EXPECT_EQ(b.TimelineSlider->Maximum(), b.Images->back().Minute());

    // "Last" reaches the capture taken while the window was open.
    b.tbNavButtons_Action(6);
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:10:00"));
    // The typed entry was kept for its own capture on the way.
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 10:02:00")), QStringLiteral("0|typed, not yet saved|0"));

    // Asking for the open window again takes in what came since.
    WriteCapture(2024, 3, 5, 10, 20, 0);
    b.Show();
    b.tbNavButtons_Action(6);
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:20:00"));
}

// A capture in a minute the timeline already reaches leaves it as it looks:
// with a capture every few seconds it is not drawn again for each one.
TEST_F(BrowserWindowTest, ACaptureInAMinuteTheTimelineReachesLeavesItUndrawn)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);  // 10:00 to 10:04
    tbBrowser &b = Open();
    b.resize(1300, 700);
    b.show();
    QApplication::processEvents();
    b.GoNext();
    b.GoNext();
    b.GoNext();
    ASSERT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:03:00"));
    b.TimelineSlider->repaint();
    QApplication::processEvents();

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    b.TimelineSlider->installEventFilter(&counter);
    const QString day = Store() + QStringLiteral("/2024/3/5");
    const auto take = [&](int h, int m, int s) {
        const QStringList before = QDir(day).entryList(QDir::Files);
        WriteCapture(2024, 3, 5, h, m, s);
        QStringList added;
        for (const QString &name : QDir(day).entryList(QDir::Files))
            if (!before.contains(name))
                added << name;
        b.TakeNewCaptures(day, added);
        QApplication::processEvents();
    };

    take(10, 4, 30);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("4/6: 2 displays"));
    EXPECT_EQ(b.TimelineSlider->Maximum(), b.Images->back().Minute());
    EXPECT_TRUE(b.TimelineSlider->isEnabled());

    // A new minute moves the end of the timeline: it is drawn again.
    take(10, 7, 0);
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("4/7: 2 displays"));
    EXPECT_EQ(b.TimelineSlider->Maximum(), b.Images->back().Minute());
    EXPECT_EQ(b.TimelineSlider->Value(), (*b.Images)[4].Minute());
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:03:00"));
    b.TimelineSlider->removeEventFilter(&counter);
}

TEST_F(BrowserWindowTest, AnEmptyWindowShowsTheFirstCaptureAsItComes)
{
    tbBrowser &b = Open();
    EXPECT_TRUE(b.lblNoDuzuzaririr->isVisibleTo(&b));
    EXPECT_FALSE(b.lblNoDuzuzaririr->text().contains(QStringLiteral("re-open")));
    WriteCapture(2024, 3, 5, 9, 0, 0);
    b.TakeNewCaptures();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:00:00"));
    EXPECT_FALSE(b.lblNoDuzuzaririr->isVisibleTo(&b));
}

// Where you are in a day: what each navigation segment does is told, play
// does not look like a step, and the timeline names the capture under the
// pointer.
TEST_F(BrowserWindowTest, TheNavigationSaysWhatItDoesAndTheTimelineWhenACaptureWasTaken)
{
    WriteDay(2024, 3, 5, 9, 0, 6, 600);  // 09:00 to 09:50, every ten minutes
    tbBrowser &b = Open();
    b.resize(1300, 700);
    b.show();
    QApplication::processEvents();
    QStringList tips;
    for (int i = 0; i < 7; ++i)
        tips << b.tbNavButtons->ToolTip(i);
    EXPECT_EQ(tips, (QStringList{"Back 50 captures (to the first of the day)", "Back 10 captures", "Previous capture",
                                 "Play or pause the day", "Next capture", "Forward 10 captures",
                                 "Forward 50 captures (to the last of the day)"}));
    const auto picture = [&](int i) { return b.tbNavButtons->Icon(i).pixmap(QSize(14, 14)).toImage(); };
    EXPECT_NE(picture(3), picture(4));
    EXPECT_NE(picture(3), picture(2));
    EXPECT_NE(picture(4), picture(5));

    // The timeline: left end the first capture, right end the last.
    b.TimelineSlider->repaint();
    QApplication::processEvents();
    ASSERT_GT(b.TimelineSlider->GraphicsWidth, 0);
    const int y = b.TimelineSlider->height() / 2;
    EXPECT_EQ(b.TimelineSlider->CaptureTooltip(1, y), QStringLiteral("2024-03-05 09:00:00"));
    EXPECT_EQ(b.TimelineSlider->CaptureTooltip(b.TimelineSlider->width() - 1, y),
        QStringLiteral("2024-03-05 09:50:00"));
    QStringList seen;
    for (int x = 0; x < b.TimelineSlider->width(); x += 2) {
        const QString tip = b.TimelineSlider->CaptureTooltip(x, y);
        if (seen.isEmpty() || seen.last() != tip)
            seen << tip;
    }
    EXPECT_EQ(seen, (QStringList{"2024-03-05 09:00:00", "2024-03-05 09:10:00", "2024-03-05 09:20:00",
                                 "2024-03-05 09:30:00", "2024-03-05 09:40:00", "2024-03-05 09:50:00"}));
    // What a click there shows is what the tooltip said.
    const int x = b.TimelineSlider->width() / 2;
    const QString said = b.TimelineSlider->CaptureTooltip(x, y);
    const QPoint at(x, y);
    QMouseEvent down(QEvent::MouseButtonPress, at, b.TimelineSlider->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(b.TimelineSlider, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, b.TimelineSlider->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(b.TimelineSlider, &up);
    QApplication::processEvents();
    EXPECT_EQ(CurrentTime(b), said);

    const QString folder = qEnvironmentVariable("TB_SCREENSHOT_DIR", TestEnvironment::HomeFolder());
    EXPECT_TRUE(b.tbNavButtons->grab().save(folder + QStringLiteral("/browser-navigation.png")));

    // The tooltips as shown: the window's help event over a segment and over
    // the timeline, each tip grabbed for a person to look at.
    const auto shownTip = [](QWidget *over, const QPoint &at) {
        QHelpEvent help(QEvent::ToolTip, at, over->mapToGlobal(at));
        QApplication::sendEvent(over, &help);
        QApplication::processEvents();
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                return top;
        return static_cast<QWidget *>(nullptr);
    };
    QWidget *segmentTip = shownTip(b.tbNavButtons->Segment(6), QPoint(10, 10));
    ASSERT_TRUE(segmentTip);
    EXPECT_EQ(qobject_cast<QLabel *>(segmentTip)->text(), QStringLiteral("Forward 50 captures (to the last of the day)"));
    EXPECT_TRUE(segmentTip->grab().save(folder + QStringLiteral("/browser-tooltip-segment.png")));
    QToolTip::hideText();
    QWidget *timelineTip = shownTip(b.TimelineSlider, QPoint(b.TimelineSlider->width() - 1, 5));
    ASSERT_TRUE(timelineTip);
    EXPECT_EQ(qobject_cast<QLabel *>(timelineTip)->text(), QStringLiteral("2024-03-05 09:50:00"));
    EXPECT_TRUE(timelineTip->grab().save(folder + QStringLiteral("/browser-tooltip-timeline.png")));
    QToolTip::hideText();
}

TEST_F(BrowserWindowTest, TheToolbarKeepsEveryControlInSightDownToTheSmallestWindow)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);
    tbBrowser &b = Open();
    for (const QSize size : {QSize(800, 400), QSize(1024, 600), QSize(1600, 900)}) {
        b.resize(size);
        QApplication::processEvents();
        ASSERT_EQ(b.width(), size.width());
        const QRect bar = b.BrowserToolbar1->rect();
        for (QWidget *control : std::initializer_list<QWidget *>{b.popYear, b.popMonth, b.popDay, b.TimelineSlider,
                                                                 b.lblDisplay, b.popDisplay, b.tbNavButtons}) {
            EXPECT_TRUE(control->isVisible()) << size.width() << " " << control->metaObject()->className();
            const QRect inBar(control->mapTo(b.BrowserToolbar1, QPoint(0, 0)), control->size());
            EXPECT_TRUE(bar.contains(inBar)) << size.width() << " " << control->metaObject()->className();
        }
    }
}

// A long day on a narrow timeline: one pixel of the track spans some six
// minutes, and neither end capture is taken at second 0 of its minute.
TEST_F(BrowserWindowTest, ATimelineClickShowsWhatItsTooltipSaidAndEachEndItsOwnCapture)
{
    for (int i = 0; i < 1800; ++i) {
        const int t = 7 * 3600 + 17 + 30 * i;  // 07:00:17 to 21:59:47
        WriteCapture(2024, 3, 5, t / 3600, (t / 60) % 60, t % 60);
    }
    tbBrowser &b = Open();
    b.show();
    QApplication::processEvents();
    tbTimelineSlider &slider = *b.TimelineSlider;
    slider.setFixedWidth(150);
    slider.repaint();
    QApplication::processEvents();
    ASSERT_GT(slider.GraphicsWidth, 0);
    const int y = slider.height() / 2;
    const auto click = [&](int x) {
        const QPoint at(x, y);
        QMouseEvent down(QEvent::MouseButtonPress, at, slider.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&slider, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, slider.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&slider, &up);
        QApplication::processEvents();
    };
    const QString first = QStringLiteral("2024-03-05 07:00:17");
    const QString last = QStringLiteral("2024-03-05 21:59:47");
    // The track is drawn from point 5 to point 144; outside it lie the
    // slider's margins.
    struct Case {
        int x;
        const QString &shown;
        // Steps to another capture of the end's minute.
        bool (tbBrowser::*inward)();
    } cases[] = { { 0, first, &tbBrowser::GoNext }, { 5, first, &tbBrowser::GoNext },
        { 144, last, &tbBrowser::GoPrev }, { 149, last, &tbBrowser::GoPrev } };
    const auto onKnob = [&](int x) {
        const double at = slider.BufferPointOfPointer(x);
        return slider.SliderX <= at && at <= slider.SliderX + slider.SliderW;
    };
    for (const Case &c : cases) {
        click(75);
        ASSERT_NE(CurrentTime(b), c.shown);
        click(c.x);
        EXPECT_EQ(CurrentTime(b), c.shown) << c.x;
        EXPECT_EQ(slider.CaptureTooltip(c.x, y), c.shown) << c.x;
        // From the end's own minute a click still goes to the end capture;
        // the knob then covers that end, and a click anywhere on it does too.
        for (int x = 0; x < slider.width(); ++x) {
            if (x != c.x && !onKnob(x))
                continue;
            ASSERT_TRUE((b.*c.inward)());
            ASSERT_NE(CurrentTime(b), c.shown);
            EXPECT_EQ(slider.CaptureTooltip(x, y), c.shown) << c.x << " " << x;
            click(x);
            EXPECT_EQ(CurrentTime(b), c.shown) << c.x << " " << x;
        }
    }
    // A point in from either end is ordinary track again.
    click(6);
    EXPECT_NE(CurrentTime(b), first);
    click(143);
    EXPECT_NE(CurrentTime(b), last);
    // Anywhere along it a click shows the capture that the tooltip named
    // (from the far side, so that the knob is not where the click lands).
    for (int x = 0; x < slider.width(); x += 3) {
        click(x < slider.width() / 2 ? slider.width() - 1 : 0);
        const QString said = slider.CaptureTooltip(x, y);
        click(x);
        EXPECT_EQ(CurrentTime(b), said) << x;
    }
}

TEST_F(BrowserWindowTest, SliderValueShowsTheLastCaptureAtOrBeforeItsMinute)
{
    WriteCapture(2024, 3, 5, 10, 0, 0);
    WriteCapture(2024, 3, 5, 10, 0, 40);
    WriteCapture(2024, 3, 5, 10, 1, 40);
    tbBrowser &b = Open();
    const qint64 m = (*b.Images)[1].Minute();
    EXPECT_EQ(b.TimelineSlider->Minimum(), m);
    EXPECT_EQ(b.TimelineSlider->Maximum(), m + 1);
    struct Case {
        qint64 value;
        const char *shown;
    } cases[] = {{m, "2024-03-05 10:00:00"}, {m + 1, "2024-03-05 10:00:40"}, {m + 2, "2024-03-05 10:00:40"}};
    for (const Case &c : cases) {
        b.TimelineSlider->SetValue(c.value);
        EXPECT_EQ(CurrentTime(b), QString::fromLatin1(c.shown)) << c.value;
    }
    // Capture 3 is shown by stepping; a disabled slider's change is ignored.
    b.GoNext();
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:01:40"));
    b.TimelineSlider->setEnabled(false);
    b.TimelineSlider->SetValue(m);
    b.TimelineSlider->setEnabled(true);
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:01:40"));
}

TEST_F(BrowserWindowTest, PlaybackStepsOnEachTickAndStopsAtTheLastCapture)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);
    tbBrowser &b = Open();
    b.btnPlay->click();
    EXPECT_TRUE(b.tPlay->isActive());
    EXPECT_EQ(b.tPlay->interval(), 1000);
    for (int tick = 0; tick < 4; ++tick)
        b.tPlay_Action();
    EXPECT_EQ(b.ImageIndex, 5);
    EXPECT_TRUE(b.tPlay->isActive());
    b.tPlay_Action();
    EXPECT_EQ(b.ImageIndex, 5);
    EXPECT_FALSE(b.tPlay->isActive());
    EXPECT_FALSE(b.btnPlay->isChecked());
    // Segment 3 switches playback and its icon.
    b.tbNavButtons_Action(3);
    EXPECT_TRUE(b.tPlay->isActive());
    EXPECT_TRUE(b.tbNavButtons->IconName(3).startsWith(QStringLiteral("pause_14")));
    b.tbNavButtons_Action(3);
    EXPECT_FALSE(b.tPlay->isActive());
    EXPECT_TRUE(b.tbNavButtons->IconName(3).startsWith(QStringLiteral("play_14")));
    b.tbNavButtons_Action(0);
    EXPECT_EQ(b.ImageIndex, 1);
    b.tbNavButtons_Action(5);
    EXPECT_EQ(b.ImageIndex, 5);
}

// How often a folder itself was opened (listed) since the watch began.
class FolderOpens {
public:
    explicit FolderOpens(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~FolderOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Count()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return m_count;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // The folder's own opens carry no name; its files' do.
                if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_count = 0;
};

TEST_F(BrowserWindowTest, OpeningTheWindowReadsTheDayFolderOnce)
{
    WriteDay(2024, 3, 5, 10, 0, 20, 10);
    FolderOpens opens(Store() + QStringLiteral("/2024/3/5"));
    // As the status menu asks for it.
    tbBrowser::ShowWindow();
    ASSERT_TRUE(tbBrowser::Existing());
    tbBrowser &b = *tbBrowser::Existing();
    EXPECT_EQ(b.Images->size(), 21u);
    EXPECT_EQ(opens.Count(), 1);
    // Asked for again while open, it looks for new captures.
    WriteCapture(2024, 3, 5, 11, 0, 0);
    tbBrowser::ShowWindow();
    EXPECT_EQ(tbBrowser::Existing(), &b);
    EXPECT_EQ(opens.Count(), 2);
    EXPECT_EQ(b.Images->size(), 22u);
}

// Counts the layout requests that reach any widget of one window.
class LayoutRequests : public QObject {
public:
    explicit LayoutRequests(QWidget *window) : m_window(window) { QApplication::instance()->installEventFilter(this); }
    ~LayoutRequests() override { QApplication::instance()->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            ++m_count;
        return false;
    }

private:
    QWidget *m_window;
    int m_count = 0;
};

// A step shows the next capture and its time without listing the capture
// store to see whether it is empty (its files were found) and without laying
// out the window again for the new time; a store emptied meanwhile is still
// seen and said.
TEST_F(BrowserWindowTest, AStepListsNoFolderAndLaysOutNothing)
{
    WriteDay(2024, 3, 5, 10, 0, 20, 10);
    tbBrowser &b = Open();
    // Wide enough for the time beside the timeline.
    b.resize(1500, 700);
    b.show();
    QApplication::processEvents();
    ASSERT_TRUE(b.lblTime->isVisible());
    // The window comes to rest from its opening: one step and its paint.
    ASSERT_TRUE(b.GoNext());
    QApplication::processEvents();
    QApplication::processEvents();
    b.Pictures().WaitForPrefetch();
    FolderOpens storeOpens(Store());
    LayoutRequests layouts(&b);
    for (int step = 2; step <= 11; ++step) {
        ASSERT_TRUE(b.GoNext());
        QApplication::processEvents();
        b.Pictures().WaitForPrefetch();
        EXPECT_EQ(b.lblTime->text(), QStringLiteral("10:0%1:%2").arg(step / 6).arg(step % 6 * 10, 2, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(storeOpens.Count(), 0);
    EXPECT_EQ(layouts.Count(), 0);
    EXPECT_TRUE(b.ImageView->ShowsCapture());

    ASSERT_TRUE(QDir(Store()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Store()));
    ASSERT_TRUE(b.GoNext());
    EXPECT_TRUE(App().Engine->AppLog().last().endsWith(QStringLiteral("] No screenshots yet")))
        << App().Engine->AppLog().last().toStdString();
    EXPECT_FALSE(b.ImageView->ShowsCapture());
}

TEST_F(BrowserWindowTest, ACaptureWhileOpenKeepsThePicturesAlreadyDecoded)
{
    WriteDay(2024, 3, 5, 10, 0, 10, 10);
    tbBrowser &b = Open();
    b.resize(900, 600);
    b.GoNext();
    QApplication::processEvents();
    b.Pictures().WaitForPrefetch();
    const int decoded = b.Pictures().Count();
    ASSERT_EQ(decoded, 6);
    WriteCapture(2024, 3, 5, 10, 5, 0, {QRect(0, 0, 160, 90), QRect(160, 20, 120, 80)});
    b.TakeNewCaptures();
    EXPECT_EQ(b.Images->size(), 12u);
    EXPECT_EQ(b.ImageIndex, 2);
    EXPECT_EQ(b.Pictures().Count(), decoded);
}

// Every field of every set, to compare a list taken in piece by piece with
// one read whole.
QStringList EveryFieldOf(const ImageSetList &list)
{
    QStringList out;
    for (size_t i = 0; i < list.size(); ++i) {
        const ImageSet &set = list[i];
        QStringList positions;
        for (const ImageSet::Point &p : list.Positions(i))
            positions << QStringLiteral("%1x%2").arg(p.x).arg(p.y);
        QStringList displays;
        for (qint64 d : list.Displays(i))
            displays << QString::number(d);
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(set.Time() ? set.Time()->SQLDateTime() : QStringLiteral("-"), list.Names(i).join(QLatin1Char('+')),
                        displays.join(QLatin1Char('+')), positions.join(QLatin1Char('+')))
                   .arg(set.Seconds)
                   .arg(set.Minute());
    }
    return out;
}

QStringList ReadWhole(const QString &folder)
{
    return EveryFieldOf(CaptureList::ListDay(folder, 2024, 3, 5, {}));
}

TEST_F(BrowserWindowTest, ACaptureTickWhileOpenTakesInItsFilesWithoutReadingTheDayAgain)
{
    WriteDay(2024, 3, 5, 10, 0, 10, 10);
    const QString day = Store() + QStringLiteral("/2024/3/5");
    tbBrowser &b = Open();
    b.GoNext();
    const QString shown = CurrentTime(b);
    FolderOpens opens(day);
    // How often the window read the day folder since the last look (the
    // test's own whole reading left out).
    int seen = 0;
    const auto readsByTheWindow = [&] {
        const int now = opens.Count();
        const int reads = now - seen;
        seen = now;
        return reads;
    };
    const auto readWhole = [&] {
        const QStringList whole = ReadWhole(day);
        seen = opens.Count();
        return whole;
    };
    const QStringList two = {QStringLiteral("10-5-00_disp-1_pos0x0.jpg"), QStringLiteral("10-5-00_disp-2_pos160x20.jpg")};

    // A tick of this day: its files alone come in, at the end.
    WriteCapture(2024, 3, 5, 10, 5, 0, {QRect(0, 0, 160, 90), QRect(160, 20, 120, 80)});
    b.TakeNewCaptures(day, {two[1], two[0]});
    EXPECT_EQ(readsByTheWindow(), 0);
    EXPECT_EQ(EveryFieldOf(*b.Images), readWhole());
    EXPECT_EQ(b.Images->size(), 12u);
    EXPECT_EQ(CurrentTime(b), shown);
    EXPECT_EQ(b.ImageIndex, 2);
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("2/11: 2 displays"));
    EXPECT_EQ(b.TimelineSlider->Maximum(), b.Images->back().Minute());
    b.tbNavButtons_Action(6);
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 10:05:00"));
    b.GoPrevVeryFast();
    b.GoNext();

    // A tick that wrote nothing changes nothing.
    b.TakeNewCaptures(day, {});
    EXPECT_EQ(readsByTheWindow(), 0);
    EXPECT_EQ(b.Images->size(), 12u);

    // The clock set back: the capture belongs before others, so the day is
    // read whole and ordered as ever, the capture shown kept.
    WriteCapture(2024, 3, 5, 9, 0, 0);
    b.TakeNewCaptures(day, {QStringLiteral("9-0-00_disp-1_pos0x0.jpg")});
    EXPECT_EQ(readsByTheWindow(), 1);
    EXPECT_EQ(EveryFieldOf(*b.Images), readWhole());
    EXPECT_EQ(CurrentTime(b), shown);
    EXPECT_EQ(b.ImageIndex, 3);

    // A tick of another day: the lists learn the day, the day shown stays
    // as it is and is not read.
    WriteCapture(2024, 3, 6, 0, 0, 10);
    b.TakeNewCaptures(Store() + QStringLiteral("/2024/3/6"), {QStringLiteral("0-0-10_disp-1_pos0x0.jpg")});
    EXPECT_EQ(readsByTheWindow(), 0);
    EXPECT_NE(b.popDay->findText(QStringLiteral("6")), -1);
    EXPECT_EQ(b.popDay->currentText(), QStringLiteral("5"));
    EXPECT_EQ(CurrentTime(b), shown);
    EXPECT_EQ(EveryFieldOf(*b.Images), readWhole());
}

TEST_F(BrowserWindowTest, PlayingKeepsOnlyTheShownCaptureAndItsNeighboursDecoded)
{
    WriteDay(2024, 3, 5, 10, 0, 30, 10);
    tbBrowser &b = Open();
    b.resize(900, 600);
    b.tbNavButtons_Action(0);
    QApplication::processEvents();
    b.Pictures().WaitForPrefetch();
    ASSERT_EQ(b.ImageIndex, 1);
    // The first capture has one neighbour: its own two pictures and the next two.
    EXPECT_EQ(b.Pictures().Count(), 4);
    // Each call is one tick of playback; the timer itself stays off so that
    // no tick of it lands among these. A key another test sends to the shared
    // X server may add a step, so the loop goes by where playback is.
    for (int tick = 0; tick < 60 && b.ImageIndex < 29; ++tick) {
        b.tPlay_Action();
        QApplication::processEvents();
        b.Pictures().WaitForPrefetch();
        SCOPED_TRACE(b.ImageIndex);
        // Two displays each of the shown capture and of both its neighbours;
        // the last capture has only one.
        EXPECT_EQ(b.Pictures().Count(), b.ImageIndex >= 30 ? 4 : 6);
    }
    ASSERT_GE(b.ImageIndex, 29);
    // A step back finds its picture among the neighbours kept.
    b.GoPrev();
    QApplication::processEvents();
    b.Pictures().WaitForPrefetch();
    EXPECT_EQ(b.Pictures().Count(), 6);
}

// Stepping through the day with the Right key shows each capture in the
// memory of the pictures it let go: after the first steps no new picture
// memory is made, and the well shows the capture it steps to.
TEST_F(BrowserWindowTest, StepsByKeyShowEachCaptureInThePicturesMemoryLetGo)
{
    WriteDay(2024, 3, 5, 10, 0, 30, 10);
    tbBrowser &b = Open();
    b.resize(900, 600);
    QApplication::processEvents();
    b.Pictures().WaitForPrefetch();
    int made = 0;
    for (int step = 1; step < 25; ++step) {
        SCOPED_TRACE(step);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(b.txtFocus, &press);
        QApplication::processEvents();
        b.Pictures().WaitForPrefetch();
        ASSERT_EQ(b.ImageIndex, step + 1);
        if (step == 3)
            made = b.Pictures().Buffers().Made();
        if (step % 8 == 0) {
            const QImage expected = b.DrawImageSet(b.ImageView->width() - 20, b.ImageView->height() - 20)
                                        .convertToFormat(QImage::Format_RGB32);
            const QImage shown = b.ImageView->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(
                b.ImageView->CaptureRect());
            ASSERT_EQ(shown.size(), expected.size());
            EXPECT_EQ(shown, expected);
        }
    }
    // Two displays each: the capture shown, both neighbours, and those
    // being let go as the next are decoded.
    EXPECT_GT(made, 0);
    EXPECT_LE(made, 10);
    EXPECT_EQ(b.Pictures().Buffers().Made(), made);
}

TEST_F(BrowserWindowTest, DisplayChoiceKeepsItsRowOrFallsBackToAll)
{
    WriteCapture(2024, 3, 5, 9, 0, 0, {QRect(0, 0, 160, 90), QRect(160, 0, 160, 90)});
    WriteCapture(2024, 3, 5, 9, 1, 0, {QRect(0, 0, 160, 90), QRect(160, 0, 160, 90)});
    WriteCapture(2024, 3, 5, 9, 2, 0);
    tbBrowser &b = Open();
    EXPECT_EQ(b.popDisplay->itemText(2), QStringLiteral("2"));
    b.popDisplay->setCurrentIndex(2);
    b.popDisplay_Change();
    EXPECT_EQ(b.ShowDisplay, 2);
    // The second file alone: all blue.
    EXPECT_GT(qBlue(b.DrawImageSet(100, 100).pixel(50, 20)), 150);
    b.GoNext();
    EXPECT_EQ(b.popDisplay->currentIndex(), 2);
    EXPECT_EQ(b.ShowDisplay, 2);
    b.GoNext();
    EXPECT_EQ(b.popDisplay->currentIndex(), 0);
    EXPECT_EQ(b.ShowDisplay, 0);
    EXPECT_EQ(b.lblFilename->text(), QStringLiteral("3/3"));
}

// A step to a capture of as many displays keeps the display pop-up's rows;
// one of another number fills it anew, keeping the chosen row where it is.
TEST_F(BrowserWindowTest, TheDisplayChoiceIsFilledAnewOnlyWhenTheNumberOfDisplaysChanges)
{
    const QRect one(0, 0, 160, 90), two(160, 0, 160, 90), three(320, 0, 160, 90);
    WriteCapture(2024, 3, 5, 9, 0, 0, {one, two});
    WriteCapture(2024, 3, 5, 9, 1, 0, {one, two});
    WriteCapture(2024, 3, 5, 9, 2, 0, {one});
    WriteCapture(2024, 3, 5, 9, 3, 0, {one, two, three});
    WriteCapture(2024, 3, 5, 9, 4, 0, {one, two, three});
    tbBrowser &b = Open();
    b.popDisplay->setCurrentIndex(2);
    b.popDisplay_Change();
    int refills = 0;
    QObject::connect(b.popDisplay->model(), &QAbstractItemModel::rowsRemoved, b.popDisplay, [&] { ++refills; });
    const auto rows = [&b] {
        QStringList out;
        for (int i = 0; i < b.popDisplay->count(); ++i)
            out << b.popDisplay->itemText(i);
        return out;
    };
    struct Step {
        QStringList rows;
        int current;
        qint64 shown;
        int refilled;
    } const steps[] = {{{"All", "1", "2"}, 2, 2, 0},
                       {{"All", "1"}, 0, 0, 1},
                       {{"All", "1", "2", "3"}, 0, 0, 1},
                       {{"All", "1", "2", "3"}, 0, 0, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.rows.join(QLatin1Char(' ')).toStdString());
        const int before = refills;
        ASSERT_TRUE(b.GoNext());
        EXPECT_EQ(rows(), step.rows);
        EXPECT_EQ(b.popDisplay->currentIndex(), step.current);
        EXPECT_EQ(b.ShowDisplay, step.shown);
        EXPECT_EQ(refills - before, step.refilled);
    }
    // Three displays again, the third chosen, then back to two: the row is
    // beyond the shorter list, so all are shown.
    b.popDisplay->setCurrentIndex(3);
    b.popDisplay_Change();
    b.GoPrev();
    EXPECT_EQ(rows(), (QStringList{"All", "1", "2", "3"}));
    EXPECT_EQ(b.popDisplay->currentIndex(), 3);
    b.GoPrev();
    b.GoPrev();
    EXPECT_EQ(rows(), (QStringList{"All", "1", "2"}));
    EXPECT_EQ(b.popDisplay->currentIndex(), 0);
    EXPECT_EQ(b.ShowDisplay, 0);
}

TEST_F(BrowserWindowTest, AMissingFileLeavesItsAreaGreyWithOneLogLine)
{
    WriteCapture(2024, 3, 5, 9, 0, 0, {QRect(0, 0, 160, 90), QRect(160, 0, 160, 90)});
    WriteCapture(2024, 3, 5, 9, 1, 0, {QRect(0, 0, 160, 90), QRect(160, 0, 160, 90)});
    tbBrowser &b = Open();
    ASSERT_TRUE(QFile::remove(Store() + QStringLiteral("/2024/3/5/9-1-00_disp-1_pos0x0.jpg")));
    const qsizetype before = App().Engine->AppLogCount();
    b.GoNext();
    const QStringList lines = LogSince(before);
    EXPECT_EQ(lines.filter(QStringLiteral("Image file not found: ")).size(), 1);
    const QImage composed = b.DrawImageSet(320, 90);
    EXPECT_EQ(composed.pixelColor(80, 45), QColor(128, 128, 128));
    EXPECT_GT(qBlue(composed.pixel(240, 45)), 150);  // the second file at its own place
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:01:00"));
}

}  // namespace

namespace {

using BrowserLifeTest = BrowserFixture;

QStringList Hits()
{
    auto *standIn = dynamic_cast<AnalyticsStandIn *>(App().Engine->GA.get());
    return standIn ? standIn->Hits() : QStringList{QStringLiteral("no stand-in")};
}

TEST_F(BrowserLifeTest, OpeningReportsAndStepButtonsReportTheirFirstPressOnly)
{
    WriteDay(2024, 3, 5, 10, 0, 5, 60);
    tbBrowser &b = Open();
    EXPECT_TRUE(Hits().contains(QStringLiteral("pageview Screenshot Browser")));
    EXPECT_EQ(Hits().filter(QRegularExpression(QStringLiteral("^event (Width|Height) App \\d+ ScreenshotBrowser$"))).size(), 2);
    b.btnNext->click();
    b.btnNext->click();
    b.tbNavButtons_Action(4);
    EXPECT_EQ(b.ImageIndex, 4);
    EXPECT_EQ(Hits().filter(QStringLiteral("event Next App 0 ScreenshotBrowser-Button")).size(), 1);
    b.KeyDown(QString(QChar(28)));
    b.KeyDown(QString(QChar(28)));
    EXPECT_EQ(b.ImageIndex, 2);
    EXPECT_EQ(Hits().filter(QStringLiteral("event KeyDown App 28 ScreenshotBrowser")).size(), 1);
}

TEST_F(BrowserLifeTest, ClosingUnregistersAndTheAccessorBuildsANewWindow)
{
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser *first = &Open();
    EXPECT_TRUE(App().Engine->WindowIsOpen(QStringLiteral("tbBrowser")));
    first->close();
    delete first;
    EXPECT_EQ(tbBrowser::Existing(), nullptr);
    EXPECT_FALSE(App().Engine->WindowIsOpen(QStringLiteral("tbBrowser")));
    tbBrowser &second = Open();
    EXPECT_EQ(second.ImageIndex, 1);
    EXPECT_TRUE(App().Engine->WindowIsOpen(QStringLiteral("tbBrowser")));
}

TEST_F(BrowserLifeTest, ActivationWithTooFewItemsOnlyLogs)
{
    QDir().mkpath(Store() + QStringLiteral("/2024"));
    tbBrowser &b = Open();
    const qsizetype before = App().Engine->AppLogCount();
    b.Activate();
    EXPECT_EQ(LogSince(before),
              QStringList{QStringLiteral("Browser.Activate:: folder doesn't exist or doesn't contain enough images")});
}

TEST_F(BrowserLifeTest, DarkAppearanceUsesTheWhiteIcons)
{
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser &b = Open();
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    b.AppearanceChanged();
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(b.tbNavButtons->IconName(i).endsWith(QStringLiteral("_white"))) << i;
    QApplication::setPalette(light);
    b.AppearanceChanged();
    EXPECT_EQ(b.tbNavButtons->IconName(0), QStringLiteral("back_14_fastest"));
    EXPECT_EQ(b.tbNavButtons->IconName(6), QStringLiteral("next_14_fastest"));
}

TEST_F(BrowserLifeTest, AnEmptyCaptureViewShowsItsMessageUntilACaptureIsShown)
{
    // No store at all, then a store whose only day holds no capture file.
    const QString emptyDay = Store() + QStringLiteral("/2024/3/4");
    for (const bool withEmptyDay : {false, true}) {
        if (withEmptyDay) {
            ASSERT_TRUE(QDir().mkpath(emptyDay));
        }
        tbBrowser &b = Open();
        EXPECT_TRUE(b.lblNoDuzuzaririr->isVisible()) << withEmptyDay;
        EXPECT_EQ(CurrentTime(b), QString()) << withEmptyDay;
        b.close();
        delete &b;
    }
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser &b = Open();
    EXPECT_FALSE(b.lblNoDuzuzaririr->isVisible());
    EXPECT_EQ(CurrentTime(b), QStringLiteral("2024-03-05 09:00:00"));
}

TEST_F(BrowserLifeTest, QuittingKeepsTheEntryStillBeingTyped)
{
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser &b = Open();
    b.txtEntry->setText(QStringLiteral("Half typed"));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:00:00")), QStringLiteral("0|Half typed|0"));
}

TEST_F(BrowserLifeTest, MenuBarClosesKeepingTheTypedEntryAndNothingHidesTheToolbar)
{
    WriteCapture(2024, 3, 5, 9, 0, 0);
    tbBrowser &b = Open();
    ASSERT_NE(b.Menu, nullptr);
    EXPECT_EQ(b.menuBar(), b.Menu);
    QAction *closeItem = b.Menu->Item(QStringLiteral("CloseWindow"));
    ASSERT_NE(closeItem, nullptr);
    EXPECT_EQ(closeItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    for (const char *edit : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
        EXPECT_NE(b.Menu->Item(QString::fromLatin1(edit)), nullptr) << edit;
    }
    // Nothing in the window offers to hide the toolbar that holds the date
    // choice, the timeline and the navigation.
    EXPECT_EQ(std::unique_ptr<QMenu>(b.createPopupMenu()), nullptr);
    b.txtEntry->setText(QStringLiteral("Standup"));
    closeItem->trigger();
    EXPECT_FALSE(App().Engine->WindowIsOpen(QStringLiteral("tbBrowser")));
    EXPECT_EQ(StoredEntry(QStringLiteral("2024-03-05 09:00:00")), QStringLiteral("0|Standup|0"));
}

}  // namespace
