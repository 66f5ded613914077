// The scroll canvas with its two bars, bound by name inside one window:
// clamping, relative scrolling, extent changes, the wheel, and that the
// canvas's own writes to the bars never come back to it.

#include "reports/designer/canvas/SCScrollBar.h"
#include "reports/designer/canvas/ScrollCanvas.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the two notifications under test. A value change is passed on to the base class after
// counting, so the canvas still scrolls; Open() is counted only.
class CountingCanvas : public ScrollCanvas {
public:
    using ScrollCanvas::ScrollCanvas;
    int valueChanges = 0;
    int opened = 0;
    void ScrollbarValueChanged() override
    {
        ++valueChanges;
        ScrollCanvas::ScrollbarValueChanged();
    }

protected:
    void Open() override { ++opened; }
};

class ScrollCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names on both sides must be in place before OpenControl, which does the binding;
        // each test calls it itself so that it can change a name first.
        hBar = new SCScrollBar(Qt::Horizontal, &window);
        hBar->setObjectName(QStringLiteral("HScroll"));
        vBar = new SCScrollBar(Qt::Vertical, &window);
        vBar->setObjectName(QStringLiteral("VScroll"));
        canvas = new CountingCanvas(&window);
        // This size fixes the travel used below: an extent of 1000 x 800 leaves 1000 - 300 = 700
        // across and 800 - 200 = 600 down.
        canvas->setGeometry(0, 0, 300, 200);
        // Names match without regard to letter case.
        canvas->HScrollBarName = QStringLiteral("hscroll");
        canvas->VScrollBarName = QStringLiteral("VScroll");
    }

    // Parent of the bars and the canvas, which it deletes with itself, so the raw pointers below
    // need no cleanup.
    QWidget window;
    SCScrollBar *hBar = nullptr;
    SCScrollBar *vBar = nullptr;
    CountingCanvas *canvas = nullptr;
};

TEST_F(ScrollCanvasTest, OpeningBindsBothBarsByNameAndRaisesOpenOnce)
{
    canvas->OpenControl();
    canvas->OpenControl();
    EXPECT_EQ(canvas->opened, 1);
    EXPECT_EQ(canvas->hScrollBar, hBar);
    EXPECT_EQ(canvas->vScrollBar, vBar);
    EXPECT_EQ(hBar->client, canvas);
    EXPECT_EQ(vBar->client, canvas);
    // Extent 0 x 0: both bars at 0 with maximum 0.
    canvas->ScrollTo(50, 50);
    EXPECT_EQ(canvas->xOrigin, 0);
    EXPECT_EQ(canvas->yOrigin, 0);
    EXPECT_EQ(hBar->maximum(), 0);
    EXPECT_EQ(vBar->maximum(), 0);
}

TEST_F(ScrollCanvasTest, NamesThatMatchNoScrollBarLeaveThatDirectionUnbound)
{
    canvas->VScrollBarName = QStringLiteral("Nothing");
    canvas->HScrollBarName = QString();
    // A widget whose name matches but which is no SCScrollBar must not be bound either.
    auto *label = new QWidget(&window);
    label->setObjectName(QStringLiteral("NotABar"));
    canvas->HScrollBarName = QStringLiteral("NotABar");
    canvas->OpenControl();
    EXPECT_EQ(canvas->hScrollBar, nullptr);
    EXPECT_EQ(canvas->vScrollBar, nullptr);
    canvas->SetExtent(1000, 800);
    canvas->ScrollTo(40, 30);
    // Scrolling works without bars. An origin is the negative of the scroll position, so position
    // 40 reads as -40.
    EXPECT_EQ(canvas->xOrigin, -40);
    EXPECT_EQ(canvas->yOrigin, -30);
}

TEST_F(ScrollCanvasTest, ScrollingClampsToTheExtentAndSetsTheBars)
{
    canvas->OpenControl();
    canvas->SetExtent(1000, 800);
    struct Case {
        int fromX, fromY;  // position before
        bool relative;
        int x, y;
        int wantX, wantY;
    };
    // In the second row 100 - 150 = -50 is raised to 0 while 100 + 30 = 130 stays, so each
    // direction is clamped on its own. In the last row 701 and 601 are one past the end and come
    // back to 700 and 600.
    const Case cases[] = {
        {0, 0, false, 5000, -20, 700, 0},
        {100, 100, true, -150, 30, 0, 130},
        {100, 100, false, 600, 600, 600, 600},
        {0, 0, true, 701, 601, 700, 600},
    };
    for (const Case &c : cases) {
        // Sets the start position absolutely, so a relative case does not depend on the row before
        // it.
        canvas->ScrollTo(c.fromX, c.fromY);
        if (c.relative)
            canvas->ScrollBy(c.x, c.y);
        else
            canvas->ScrollTo(c.x, c.y);
        EXPECT_EQ(-canvas->xOrigin, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(-canvas->yOrigin, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(hBar->maximum(), 700);
        EXPECT_EQ(vBar->maximum(), 600);
        EXPECT_EQ(hBar->value(), c.wantX);
        EXPECT_EQ(vBar->value(), c.wantY);
    }
    // The canvas's own writes never reported back.
    EXPECT_EQ(canvas->valueChanges, 0);
}

TEST_F(ScrollCanvasTest, AShrinkingExtentPullsThePositionBack)
{
    canvas->OpenControl();
    canvas->SetExtent(1000, 800);
    canvas->ScrollTo(700, 600);
    canvas->SetExtent(500, 300);
    // The new travel is 500 - 300 = 200 and 300 - 200 = 100, and the old position 700, 600 lies
    // beyond both.
    EXPECT_EQ(canvas->xOrigin, -200);
    EXPECT_EQ(canvas->yOrigin, -100);
    EXPECT_EQ(hBar->maximum(), 200);
    EXPECT_EQ(hBar->value(), 200);
    EXPECT_EQ(vBar->maximum(), 100);
    EXPECT_EQ(vBar->value(), 100);
    // A resize of the canvas alone leaves origins and bars as they are.
    canvas->resize(100, 100);
    EXPECT_EQ(canvas->xOrigin, -200);
    EXPECT_EQ(hBar->maximum(), 200);
}

TEST_F(ScrollCanvasTest, MovingABarScrollsTheCanvasOncePerChange)
{
    canvas->OpenControl();
    canvas->SetExtent(1000, 800);
    hBar->setValue(250);
    // The count stays at one although the canvas scrolls in response, so the scrolling does not
    // trigger a second notification.
    EXPECT_EQ(canvas->valueChanges, 1);
    EXPECT_EQ(canvas->xOrigin, -250);
    vBar->setValue(90);
    EXPECT_EQ(canvas->valueChanges, 2);
    EXPECT_EQ(canvas->yOrigin, -90);
    // A bar's change takes the position from both bars; the horizontal one still stands at 250, so
    // x is kept.
    EXPECT_EQ(canvas->xOrigin, -250);
}

TEST_F(ScrollCanvasTest, WithOneBarBoundMovingItReturnsTheOtherDirectionToZero)
{
    canvas->VScrollBarName = QStringLiteral("none");
    canvas->OpenControl();
    canvas->SetExtent(1000, 800);
    canvas->ScrollTo(10, 300);
    // The direction without a bar counts as 0 when the position is read from the bars, so the 300
    // set by ScrollTo is lost.
    hBar->setValue(20);
    EXPECT_EQ(canvas->xOrigin, -20);
    EXPECT_EQ(canvas->yOrigin, 0);
}

TEST_F(ScrollCanvasTest, TheWheelScrollsByItsPixelDeltasAndIsNotHandled)
{
    canvas->OpenControl();
    canvas->SetExtent(1000, 800);
    // The last argument is the vertical distance in pixels, positive for down. False means not
    // handled, even though the canvas has scrolled.
    EXPECT_FALSE(canvas->MouseWheel(10, 10, 0, 3));
    EXPECT_EQ(canvas->yOrigin, -3);
    // A wheel event from Qt: one notch away from the user scrolls up.
    canvas->ScrollTo(0, 100);
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &notch);
    // Qt gives the angle in eighths of a degree: 120 / 8 = 15, taken as 15 pixels up, so position
    // 100 becomes 85.
    EXPECT_EQ(canvas->yOrigin, -85);
    EXPECT_FALSE(notch.isAccepted());
}

}  // namespace
