// The splitter bar: orientation, refused moves at the limits, the four
// attachment lists, docking by release, double-click and call, and the
// order of its events.

#include "reports/designer/canvas/imSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Replaces the global mouse position with a field the tests set. Drag distances come from this
// position, not from the coordinates passed to the handlers, which is why the tests can pass the
// same ones throughout.
class MouseSplitter : public imSplitter {
public:
    using imSplitter::imSplitter;
    QPoint mouse;

protected:
    QPoint GlobalMousePosition() const override { return mouse; }
};

class imSplitterTest : public ::testing::Test {
protected:
    // A vertical bar at Left 100 in a parent 800 wide.
    MouseSplitter *vertical(int left = 100)
    {
        // The geometry is set before OpenControl because the orientation is taken from the shape
        // at that moment. The handlers are attached afterwards, so events holds only what happens
        // once the bar is open.
        auto *bar = new MouseSplitter(&parent);
        bar->setGeometry(left, 0, 10, 300);
        bar->OpenControl();
        bar->SplitterMoved = [this](int l, int t) { events << QStringLiteral("moved %1,%2").arg(l).arg(t); };
        bar->Docked = [this](bool before) { events << QStringLiteral("docked %1").arg(before); };
        bar->Undocked = [this](bool before) { events << QStringLiteral("undocked %1").arg(before); };
        bar->DoubleClick = [this](int, int) { events << QStringLiteral("double"); };
        return bar;
    }
    // Press at the bar, drag the mouse by dx, release.
    void dragBy(MouseSplitter *bar, int dx, int dy = 0)
    {
        // The press stores the mouse position that the drag is measured from, so the mouse may
        // move only after it. The release is part of the sequence because it can dock the bar.
        bar->HandleMouseDown(1, 1);
        bar->mouse += QPoint(dx, dy);
        bar->HandleMouseDrag(1, 1);
        bar->HandleMouseUp(1, 1);
    }

    QWidget parent;
    QStringList events;
};

TEST_F(imSplitterTest, OrientationComesFromTheShapeAtOpening)
{
    struct Case {
        int w, h;
        bool horizontal;
        Qt::CursorShape cursor;
    };
    // Only a bar wider than it is high is horizontal; the square one counts as vertical. A
    // vertical bar travels sideways and so gets the horizontal split cursor.
    const Case cases[] = {{10, 300, false, Qt::SplitHCursor}, {300, 10, true, Qt::SplitVCursor}, {20, 20, false, Qt::SplitHCursor}};
    for (const Case &c : cases) {
        imSplitter bar(&parent);
        bar.resize(c.w, c.h);
        bool opened = false;
        // Asks for the orientation from inside the event, which shows that it is settled before
        // the event is raised.
        bar.OpenEvent = [&] { opened = bar.IsHorizontalSplitter() == c.horizontal; };
        bar.OpenControl();
        EXPECT_TRUE(opened) << c.w << "x" << c.h;
        EXPECT_EQ(bar.IsHorizontalSplitter(), c.horizontal);
        EXPECT_EQ(bar.cursor().shape(), c.cursor);
        EXPECT_EQ(bar.IsDockedPosition(), imSplitter::NotDocked);
    }
}

TEST_F(imSplitterTest, AMoveRefusedAtALimitChangesNothingAndTheLimitsAreInclusive)
{
    parent.resize(800, 300);
    struct Case {
        int start, dx;
        bool accepted;
    };
    // Travel from 40 to 800 - 400 = 400, both ends allowed.
    const Case cases[] = {{100, -61, false}, {100, -60, true}, {100, 301, false}, {100, 300, true}, {400, 1, false}};
    for (const Case &c : cases) {
        MouseSplitter *bar = vertical(c.start);
        bar->MinBeforeArea = 40;
        bar->MinAfterArea = 400;
        QWidget pane(&parent);
        // The pane ends where the bar begins, so its width must equal the bar's left position
        // after each move, accepted or refused.
        pane.setGeometry(0, 0, c.start, 300);
        bar->AddControl(&pane, true);
        events.clear();
        bar->HandleMouseDown(1, 1);
        const QPoint pressedAt = bar->mouse;
        bar->mouse += QPoint(c.dx, 0);
        bar->HandleMouseDrag(1, 1);
        const int want = c.accepted ? c.start + c.dx : c.start;
        EXPECT_EQ(bar->x(), want) << c.start << " " << c.dx;
        EXPECT_EQ(pane.width(), want) << c.start << " " << c.dx;
        EXPECT_EQ(events.size(), c.accepted ? 1 : 0);
        // A refused move keeps the mouse position of the press: back there,
        // the bar does not move. An accepted one took the new position: back
        // at the press point, the bar returns.
        bar->mouse = pressedAt;
        bar->HandleMouseDrag(1, 1);
        EXPECT_EQ(bar->x(), c.start) << c.start << " " << c.dx;
        bar->HandleMouseUp(1, 1);
        // The bar was given a pointer to the pane, which is destroyed at the end of this pass, so
        // the bar is deleted first.
        delete bar;
    }
    // No mouse movement since the press: nothing at all.
    MouseSplitter *bar = vertical(100);
    events.clear();
    bar->HandleMouseDown(1, 1);
    bar->MoveSplitter(0, 0);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(imSplitterTest, EveryListMovesByItsRuleAfterTheMoveIsReported)
{
    parent.resize(800, 300);
    MouseSplitter *bar = vertical(100);
    QWidget before(&parent), beforeMoving(&parent), after(&parent), afterMoving(&parent);
    // All four start with the same geometry, so any difference afterwards comes from the list a
    // widget is in.
    for (QWidget *w : {&before, &beforeMoving, &after, &afterMoving})
        w->setGeometry(50, 5, 200, 100);
    bar->AddControl(&before, true);
    bar->AddControlNoResize(&beforeMoving, true);
    bar->AddControl(&after, false);
    bar->AddControlNoResize(&afterMoving, false);
    // Filled inside the handler to prove the order: the move is reported while the attached
    // widgets still have their old geometry.
    QRect beforeAtReport;
    bar->SplitterMoved = [&](int l, int t) {
        events << QStringLiteral("moved %1,%2").arg(l).arg(t);
        beforeAtReport = before.geometry();
    };
    dragBy(bar, 20);
    EXPECT_EQ(events, QStringList{QStringLiteral("moved 120,0")});
    EXPECT_EQ(beforeAtReport, QRect(50, 5, 200, 100));
    // With a move of 20, a resized widget before the bar grows from 200 to 220, and one after it
    // shifts to 70 and shrinks to 180, which keeps its right edge in place. The widgets added
    // without resizing only shift.
    EXPECT_EQ(before.geometry(), QRect(50, 5, 220, 100));
    EXPECT_EQ(beforeMoving.geometry(), QRect(70, 5, 200, 100));
    EXPECT_EQ(after.geometry(), QRect(70, 5, 180, 100));
    EXPECT_EQ(afterMoving.geometry(), QRect(70, 5, 200, 100));
}

TEST_F(imSplitterTest, ReleasesDockOnlyStrictlyInsideTheDockingZones)
{
    parent.resize(800, 300);
    struct Case {
        int releasedAt;
        int wantLeft;
        QStringList wantEvents;
    };
    // The zones are 40 wide at each end of the 800. A release at 39 docks to MinBeforeArea, which
    // is 0; one at 761 is past 800 - 40 = 760 and docks to 800 - 10 = 790. The drag is reported
    // first, then the jump, then the docking, whose argument is 1 for the side before the bar.
    const Case cases[] = {
        {40, 40, {QStringLiteral("moved 40,0")}},
        {39, 0, {QStringLiteral("moved 39,0"), QStringLiteral("moved 0,0"), QStringLiteral("docked 1")}},
        {760, 760, {QStringLiteral("moved 760,0")}},
        {761, 790, {QStringLiteral("moved 761,0"), QStringLiteral("moved 790,0"), QStringLiteral("docked 0")}},
    };
    for (const Case &c : cases) {
        MouseSplitter *bar = vertical(100);
        // These limits let the drag reach both zones; a larger minimum would refuse the move
        // before the release could dock.
        bar->MinBeforeArea = 0;
        bar->MinAfterArea = 10;
        events.clear();
        dragBy(bar, c.releasedAt - 100);
        EXPECT_EQ(bar->x(), c.wantLeft) << c.releasedAt;
        EXPECT_EQ(events, c.wantEvents) << c.releasedAt;
        delete bar;
    }
}

TEST_F(imSplitterTest, ADockedBarIgnoresDockAndDoubleClicksUntilAMoveUndocksIt)
{
    parent.resize(800, 300);
    MouseSplitter *bar = vertical(100);
    bar->MinAfterArea = 10;
    // With this action a double-click docks the bar after, at 800 - 10 = 790. The double-click
    // event follows the docking events.
    bar->DoubleClickAction = 2;
    bar->HandleDoubleClick(2, 3);
    EXPECT_EQ(bar->x(), 790);
    EXPECT_EQ(events, (QStringList{QStringLiteral("moved 790,0"), QStringLiteral("docked 0"), QStringLiteral("double")}));
    EXPECT_TRUE(bar->IsDocked());
    EXPECT_EQ(bar->IsDockedPosition(), imSplitter::DockedAfter);

    events.clear();
    // Docking is ignored even towards the other side, and the second double-click does not raise
    // its own event either.
    bar->Dock(true);
    bar->HandleDoubleClick(2, 3);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(bar->x(), 790);

    // The drag goes from 790 to 490, outside both zones, so the release does not dock again. The
    // move is reported before the undocking, whose argument names the side the bar was docked to.
    dragBy(bar, -300);
    EXPECT_EQ(events, (QStringList{QStringLiteral("moved 490,0"), QStringLiteral("undocked 0")}));
    EXPECT_FALSE(bar->IsDocked());
    EXPECT_EQ(bar->IsDockedPosition(), imSplitter::NotDocked);
}

TEST_F(imSplitterTest, SidewaysDragOfAHorizontalBarIsAMoveOfZero)
{
    parent.resize(400, 800);
    auto *bar = new MouseSplitter(&parent);
    bar->setGeometry(0, 200, 400, 10);
    bar->OpenControl();
    QWidget below(&parent);
    below.setGeometry(0, 210, 400, 580);
    bar->AddControl(&below, false);
    bar->MinAfterArea = 100;
    bar->Dock(false);
    // The limit is 800 - 100 = 700, a move of 500 down: the widget below goes from 210 to 710 and
    // its height from 580 to 80.
    EXPECT_EQ(bar->y(), 700);
    EXPECT_EQ(below.geometry(), QRect(0, 710, 400, 80));

    QStringList seen;
    // Attached only after docking, so the list holds just what the drag causes.
    bar->SplitterMoved = [&](int, int t) { seen << QStringLiteral("moved %1").arg(t); };
    bar->Undocked = [&](bool b) { seen << QStringLiteral("undocked %1").arg(b); };
    bar->HandleMouseDown(0, 0);
    // A horizontal bar uses only the vertical distance, which is 0 here. The mouse has moved since
    // the press, though, so this still counts as a move: it is reported at the same position and
    // undocks the bar.
    bar->mouse += QPoint(30, 0);
    bar->HandleMouseDrag(0, 0);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("moved 700"), QStringLiteral("undocked 0")}));
    EXPECT_EQ(bar->y(), 700);
    EXPECT_EQ(below.geometry(), QRect(0, 710, 400, 80));
}

TEST_F(imSplitterTest, TheBackColourIsPaintedOnlyWhenAsked)
{
    auto *bar = vertical(0);
    bar->resize(10, 40);
    QImage plain(bar->size(), QImage::Format_RGB32);
    plain.fill(Qt::white);
    // Without the window's background: what the bar itself paints.
    bar->render(&plain, QPoint(), QRegion(), QWidget::DrawChildren);
    // The white fill survives because the bar paints no background of its own until HasBackColor
    // is set.
    EXPECT_EQ(plain.pixel(5, 5), qRgb(255, 255, 255));
    bar->HasBackColor = true;
    bar->SetBackColor(Color(10, 20, 30));
    QImage filled(bar->size(), QImage::Format_RGB32);
    filled.fill(Qt::white);
    bar->render(&filled, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(filled.pixel(5, 5), qRgb(10, 20, 30));
}

TEST_F(imSplitterTest, RealMouseEventsDragTheBar)
{
    parent.resize(800, 300);
    MouseSplitter *bar = vertical(100);
    QWidget pane(&parent);
    pane.setGeometry(0, 0, 100, 300);
    bar->AddControl(&pane, true);
    // The events go through Qt to the bar's own handlers. Their coordinates match the drag, but
    // the distance still comes from the mouse field, so that has to change between press and move.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &down);
    bar->mouse += QPoint(50, 7);
    // In a Qt move event no button is the cause; the one held down is given in the button state
    // that follows.
    QMouseEvent step(QEvent::MouseMove, QPointF(52, 9), QPointF(52, 9), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &step);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(52, 9), QPointF(52, 9), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
    // The vertical bar takes the 50 and ignores the 7, so it moves from 100 to 150 and stays at
    // the top.
    EXPECT_EQ(bar->pos(), QPoint(150, 0));
    EXPECT_EQ(pane.width(), 150);
}

}  // namespace
