// Mouse work on the design canvas, with real mouse events: selecting by
// click, Shift-click and rubber band, moving with one undo step per drag,
// the axis lock, handles and cursors, band strips, and band resizing.

#include "CanvasFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace DEZ_PrintKit;

class CanvasMouseTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        header = band(QStringLiteral("Header"), 40);
        body = band(QStringLiteral("Body"), 100);
        footer = band(QStringLiteral("Footer"), 30);
        a = item(body, 20, 30, 100, 40);
        b = item(body, 200, 10, 50, 20);
        paint();  // the page offsets, band left edges and stacking
    }

    PrintBandRef header, body, footer;
    std::shared_ptr<PrintRect> a, b;
};

TEST_F(CanvasMouseTest, AClickSelectsOneItemWithoutAnUndoStepAndReportsOnce)
{
    b->Selected = true;
    gesture({inBand(body, 50, 50)});
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(b->Selected);
    EXPECT_TRUE(canvas->aroUndo.empty());
    EXPECT_EQ(selectionChanges, 1);
    ASSERT_EQ(lastSelection.size(), 1u);
    EXPECT_EQ(lastSelection.front(), a);
    EXPECT_TRUE(canvas->DragType.isEmpty());
    EXPECT_EQ(canvas->moDragUndo, nullptr);
    EXPECT_FALSE(canvas->mbDidDrag);
}

TEST_F(CanvasMouseTest, DraggingASelectedItemMovesTheWholeSelectionAsOneStep)
{
    a->Selected = b->Selected = true;
    gesture({inBand(body, 50, 50), inBand(body, 53, 52), inBand(body, 60, 55)});
    EXPECT_EQ(a->Left, 30);
    EXPECT_EQ(a->Top(), 35);
    EXPECT_EQ(b->Left, 210);
    EXPECT_EQ(b->Top(), 15);
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Move Item(s)")});
    // The step holds the design from before the press.
    const ReportUndoRef &step = canvas->aroUndo.front();
    ASSERT_EQ(step->Bands.size(), 3u);
    EXPECT_EQ(step->Bands[1]->Items().front()->Left, 20);
    EXPECT_EQ(undoChanges, 1);
}

TEST_F(CanvasMouseTest, ShiftClickTogglesOneItemAndTheDragMovesTheRest)
{
    a->Selected = b->Selected = true;
    gesture({inBand(body, 50, 50), inBand(body, 55, 50)}, Qt::ShiftModifier);
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(b->Selected);
    EXPECT_EQ(a->Left, 20);
    EXPECT_EQ(b->Left, 205);
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Move Item(s)")});
}

TEST_F(CanvasMouseTest, ShiftLocksTheDragToTheAxisOfItsFirstStepUntilTheRelease)
{
    struct Case {
        QPoint firstStep;
        double wantLeft, wantTop;  // after a further step of (+4, +6) without Shift
    };
    const Case cases[] = {{{3, 0}, 27, 30}, {{2, 5}, 26, 30}, {{0, 4}, 20, 40}};
    for (const Case &c : cases) {
        a->Left = 20;
        a->SetTop(30);
        a->Selected = true;
        const QPoint start = inBand(body, 50, 50);
        move(start);
        // Shift at the press would toggle the item out of the selection.
        press(start);
        drag(start + c.firstStep, Qt::ShiftModifier);
        drag(start + c.firstStep + QPoint(4, 6));
        release(start + c.firstStep + QPoint(4, 6));
        EXPECT_EQ(a->Left, c.wantLeft) << c.firstStep.x() << "," << c.firstStep.y();
        EXPECT_EQ(a->Top(), c.wantTop) << c.firstStep.x() << "," << c.firstStep.y();
        EXPECT_TRUE(canvas->DragConstrain.isEmpty());
    }
    // The next drag starts free.
    a->Left = 20;
    a->SetTop(30);
    gesture({inBand(body, 50, 50), inBand(body, 53, 54)});
    EXPECT_EQ(a->Left, 23);
    EXPECT_EQ(a->Top(), 34);
}

TEST_F(CanvasMouseTest, ADragEventAtThePreviousPointIsNoStep)
{
    a->Selected = true;
    int coordinates = 0;
    canvas->MouseCoordinates = [&](int, int) { ++coordinates; };
    const QPoint start = inBand(body, 50, 50);
    move(start);
    press(start);
    coordinates = 0;
    drag(start);
    EXPECT_EQ(coordinates, 1);
    EXPECT_FALSE(canvas->mbDidDrag);
    release(start);
    EXPECT_TRUE(canvas->aroUndo.empty());
}

TEST_F(CanvasMouseTest, HandlesAndTheWidenedRectangleOfASelectedItem)
{
    a->Selected = true;
    struct Case {
        QPoint at;  // band-relative
        Qt::CursorShape cursor;
        bool hit;
    };
    const Case cases[] = {
        {{17, 27}, Qt::SizeFDiagCursor, true}, {{123, 73}, Qt::SizeFDiagCursor, true},
        {{120, 27}, Qt::SizeBDiagCursor, true}, {{20, 70}, Qt::SizeBDiagCursor, true},
        {{124, 70}, Qt::ArrowCursor, false},   {{18, 50}, Qt::ArrowCursor, true},
    };
    for (const Case &c : cases) {
        move(inBand(body, c.at.x(), c.at.y()));
        EXPECT_EQ(canvas->cursor().shape(), c.cursor) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(canvas->oHoverOverItem == a, c.hit) << c.at.x() << "," << c.at.y();
    }
    // Unselected, the widened edge is not part of it.
    a->Selected = false;
    move(inBand(body, 18, 50));
    EXPECT_EQ(canvas->oHoverOverItem, nullptr);
}

TEST_F(CanvasMouseTest, PressingAHandleStartsAResizeAndKeepsTheSelection)
{
    a->Selected = b->Selected = true;
    const QPoint corner = inBand(body, 120, 70);
    move(corner);
    press(corner);
    EXPECT_EQ(canvas->DragType, QStringLiteral("LowerRight"));
    ASSERT_NE(canvas->moDragUndo, nullptr);
    EXPECT_EQ(canvas->moDragUndo->Action, QStringLiteral("Resize Item(s)"));
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    drag(corner + QPoint(5, 5));
    release(corner + QPoint(5, 5));
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Resize Item(s)")});
}

TEST_F(CanvasMouseTest, OverlappingItemsGiveTheOneDrawnOnTop)
{
    auto over = item(body, 60, 40, 30, 20);
    gesture({inBand(body, 70, 45)});
    EXPECT_TRUE(over->Selected);
    EXPECT_FALSE(a->Selected);
}

TEST_F(CanvasMouseTest, ARubberBandSelectsWhatItCrossesInEveryBandAndThenGoes)
{
    auto top = item(header, 10, 5, 20, 10);
    // From (100, 50) back up to (40, 20) in page units over the header.
    const QPoint from = pixel(100, 50), to = pixel(40, 20);
    move(from);
    press(from);
    drag(to);
    ASSERT_NE(canvas->SelectionRectItem, nullptr);
    EXPECT_EQ(canvas->SelectionRectItem->Left, 100);
    EXPECT_EQ(canvas->SelectionRectItem->Top(), 50);
    EXPECT_EQ(canvas->SelectionRectItem->Width, -60);
    EXPECT_EQ(canvas->SelectionRectItem->Height, -30);
    const QImage during = paint();
    // The rubber band's left edge at page x 40, in black.
    EXPECT_EQ(during.pixel(pixel(40, 35)), qRgb(0, 0, 0));
    release(to);
    EXPECT_EQ(canvas->SelectionRectItem, nullptr);
    EXPECT_TRUE(top->Selected);
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(canvas->aroUndo.empty());
}

TEST_F(CanvasMouseTest, AClickOnEmptyBandSpaceSelectsTheBandUnlessShiftKeepsASelection)
{
    gesture({inBand(body, 400, 80)});
    EXPECT_TRUE(body->Selected);
    ASSERT_EQ(lastSelection.size(), 1u);
    EXPECT_EQ(lastSelection.front(), body);

    body->Selected = false;
    a->Selected = true;
    gesture({inBand(body, 400, 80)}, Qt::ShiftModifier);
    EXPECT_FALSE(body->Selected);
    EXPECT_TRUE(a->Selected);
}

TEST_F(CanvasMouseTest, OutsideTheHoverAreaNothingIsUnderThePointer)
{
    move(inBand(body, 50, 50));
    EXPECT_EQ(canvas->oMouseInBand, body);
    const QPoint outside[] = {pixel(30, 100), pixel(600, 100), pixel(100, 10)};
    for (const QPoint &p : outside) {
        move(inBand(body, 50, 50));
        move(p);
        EXPECT_EQ(canvas->oMouseInBand, nullptr);
        EXPECT_EQ(canvas->oHoverOverItem, nullptr);
        EXPECT_EQ(canvas->DraggingBand, -1);
        EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    }
    // Leaving the control clears the hover state but not the cursor.
    move(inBand(header, 50, 41));
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeVerCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas, &leave);
    EXPECT_EQ(canvas->oMouseInBand, nullptr);
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(CanvasMouseTest, TheTitleStripAndTheUnitAboveItResizeTheBand)
{
    // Header body 18..58, its strip 58..68 on the page.
    for (const int y : {57, 58, 63, 68}) {
        move(pixel(300, y));
        EXPECT_EQ(canvas->DraggingBand, 0) << y;
        EXPECT_EQ(canvas->cursor().shape(), Qt::SizeVerCursor) << y;
    }
    move(pixel(300, 55));
    EXPECT_EQ(canvas->DraggingBand, -1);

    // A press there records its step at once, moving or not.
    gesture({pixel(300, 63)});
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Resize Band")});
    EXPECT_EQ(canvas->DraggingBand, -1);
    EXPECT_EQ(selectionChanges, 1);

    // Dragging the strip down grows the band and pushes the others.
    gesture({pixel(300, 63), pixel(300, 73), pixel(310, 73)});
    EXPECT_EQ(header->Height, 50);
    EXPECT_EQ(body->Top(), 68);
    EXPECT_EQ(footer->Top(), 168);
    EXPECT_EQ(undoNames().size(), 2);
}

// A band read with a negative height shows an empty body; dragging its strip
// down grows it from there, as the user sees it.
TEST_F(CanvasMouseTest, ABandOfNegativeHeightGrowsFromItsEmptyBody)
{
    header->Height = -50;
    canvas->AdjustBands();
    // Header body 18..18, its strip 18..28 on the page.
    gesture({pixel(300, 23), pixel(300, 43), pixel(310, 43)});
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Resize Band")});
    EXPECT_EQ(header->Height, 20);
}

TEST_F(CanvasMouseTest, AnItemOnTheStripWinsOverTheBandEdge)
{
    auto low = item(header, 100, 30, 50, 9);  // reaches the band's bottom
    move(pixel(int(header->Left) + 120, 57));
    EXPECT_EQ(canvas->DraggingBand, 0);
    EXPECT_EQ(canvas->oHoverOverItem, low);
    press(pixel(int(header->Left) + 120, 57));
    EXPECT_EQ(canvas->DragType, QStringLiteral("Dragging"));
    release(pixel(int(header->Left) + 120, 57));
    EXPECT_TRUE(low->Selected);
}

TEST_F(CanvasMouseTest, BandResizeStepsFollowTheirLimits)
{
    struct Step {
        int dy;
        double wantHeight;
        double wantNextTop;
    };
    // Body 100 high from 58; its items end at 70, so it may shrink to 70.
    canvas->DraggingBand = 1;
    body->UpdateMinimumHeight();
    EXPECT_EQ(body->MinimumHeight, 70);
    const Step steps[] = {{-15, 85, 143}, {-20, 85, 143}, {-10, 75, 133}, {-5, 70, 128}, {0, 70, 128}, {2, 72, 130}};
    for (const Step &s : steps) {
        canvas->LastY = 500;
        canvas->BandResize(0, 500 + s.dy);
        EXPECT_EQ(body->Height, s.wantHeight) << s.dy;
        EXPECT_EQ(footer->Top(), s.wantNextTop) << s.dy;
    }
    // Growth stops at the bottom margin line: 792 - 18 - footer bottom.
    canvas->LastY = 0;
    canvas->BandResize(0, 1000);
    EXPECT_EQ(footer->Bottom(), 774);
    const double stopped = body->Height;
    canvas->LastY = 0;
    canvas->BandResize(0, 10);
    EXPECT_EQ(body->Height, stopped);
}

TEST_F(CanvasMouseTest, ABandSmallerThanItsItemsSnapsToThemAtTheFirstUpwardStep)
{
    header->Height = 30;
    item(header, 0, 30, 10, 15);
    canvas->AdjustBands();
    const double nextTop = body->Top();
    canvas->DraggingBand = 0;
    header->UpdateMinimumHeight();
    canvas->LastY = 100;
    canvas->BandResize(0, 99);
    EXPECT_EQ(header->Height, 45);
    EXPECT_EQ(body->Top(), nextTop + 15);
}

TEST_F(CanvasMouseTest, APressAfterTheHoveredItemLeftTheReportPicksNothingUp)
{
    move(inBand(body, 50, 50));
    ASSERT_EQ(canvas->oHoverOverItem, a);
    // The design is put back from a snapshot: new copies of every band.
    std::vector<PrintBandRef> restored;
    for (const PrintBandRef &old : canvas->aroBands)
        restored.push_back(old->CloneBand());
    canvas->aroBands = restored;
    press(inBand(body, 50, 50));
    EXPECT_EQ(canvas->DragType, QStringLiteral("Selection"));
    release(inBand(body, 50, 50));
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(canvas->SelectedItems().empty());
    EXPECT_TRUE(canvas->aroUndo.empty());
}

TEST_F(CanvasMouseTest, ARightClickOnlyFocusesAndRecordsThePoint)
{
    a->Selected = true;
    move(inBand(body, 50, 50));
    send(QEvent::MouseButtonPress, inBand(body, 60, 55), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(canvas->hasFocus() || !canvas->isVisible());
    EXPECT_EQ(canvas->DownX, int(body->Left) + 60);
    EXPECT_TRUE(canvas->DragType.isEmpty());
    send(QEvent::MouseButtonRelease, inBand(body, 60, 55), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(selectionChanges, 0);
    EXPECT_TRUE(a->Selected);
}

}  // namespace
