/*
 * Checks the arithmetic of moving, nudging, confining and resizing items, and of changing the
 * page, by calling the canvas's methods directly instead of sending mouse events. Many tests are
 * tables: each case empties a band, adds an item, runs one operation and compares the resulting
 * geometry. The numbers rest on the fixture's layout, with bands 540 wide and 50, 80 and 40 high
 * stacked from 72. The three test names are aliases of one fixture and serve only to group the
 * tests, and state left by one case must be cleared by hand before the next.
 */
#include "CanvasEditsFixture.h"

#include <cmath>

using namespace DEZ_PrintKit;

namespace {

using CanvasMoveTest = CanvasEditsFixture;
using CanvasPageTest = CanvasEditsFixture;
using CanvasResizeTest = CanvasEditsFixture;

// ---- moving ----

TEST_F(CanvasMoveTest, WithoutShiftEveryStepMovesTheUnlockedItemsByThePointersStep)
{
    // The two steps add up to (-7, 5): A goes from (10, 10) to (3, 15), and both ends of the line
    // shift alike, (5, 5) to (-2, 10) and (25, 15) to (18, 20). The line's start ends up left of
    // the band, so a drag does not stop at the band's edge.
    auto a = add<PrintText>(body, QStringLiteral("A"), 10, 10, 20, 20);
    auto locked = add<PrintRect>(body, QStringLiteral("R"), 40, 10, 20, 20);
    auto line = addLine(body, QStringLiteral("L"), 5, 5, 25, 15);
    locked->Locked = true;
    for (const auto &i : body->Items())
        i->Selected = true;
    canvas->DragItems(0, 0, 3, -2);
    canvas->DragItems(0, 0, -10, 7);
    EXPECT_TRUE(canvas->DragConstrain.isEmpty());
    EXPECT_EQ(QPointF(a->Left, a->Top()), QPointF(3, 15));
    EXPECT_EQ(QPointF(locked->Left, locked->Top()), QPointF(40, 10));
    EXPECT_EQ(QPointF(line->Left, line->Top()), QPointF(-2, 10));
    EXPECT_EQ(QPointF(line->X2, line->Y2), QPointF(18, 20));
    EXPECT_TRUE(a->Selected);
    // DragItems itself neither records a step nor reports a selection. The undo entry of a drag
    // comes from the mouse handling around it, so that many steps make one entry.
    EXPECT_EQ(selectionEvents + undoEvents, 0);
}

TEST_F(CanvasMoveTest, DraggedThroughATitleStripAnItemChangesBand)
{
    // Only the item's top decides, not its height. Beyond the band's height it goes to the next
    // band, and above -10, the height of a title strip, to the previous one. The new top does not
    // carry the overshoot along: it is always -10 when going down, and the upper band's height
    // when going up. Both limits themselves still belong to the old band.
    struct Case {
        const char *from;
        double top;
        int dy;
        const char *to;
        double newTop;
        bool last;  // the item is last in its new band's list
    };
    header->Height = 50;
    const Case cases[] = {
        {"Header", 40, 11, "Body", -10, true},     // 51 > 50: into the next band's strip line
        {"Header", 40, 10, "Header", 50, true},    // exactly the band's height: stays
        {"Footer", 30, 11, "Footer", 41, true},    // the last band keeps it
        {"Body", -5, -6, "Header", 50, true},      // -11 < -10: to the band above
        {"Body", -4, -6, "Body", -10, true},       // exactly -10: stays
        {"Header", 5, -20, "Header", -15, true},   // the first band keeps it
    };
    for (const Case &c : cases) {
        // The case before may have left its item in a different band, so all of them are emptied.
        for (const auto &b : canvas->Bands)
            b->Items().clear();
        const PrintBandRef from = canvas->GetBandByType(QString::fromLatin1(c.from));
        const PrintBandRef to = canvas->GetBandByType(QString::fromLatin1(c.to));
        // Placed first in the destination, this item shows that the moved one is appended behind
        // it and neither replaces it nor goes in front.
        add<PrintRect>(to, QStringLiteral("Other"), 0, 0, 5, 5);
        auto item = add<PrintText>(from, QStringLiteral("A"), 10, c.top, 20, 20);
        item->Selected = true;
        canvas->DragItems(0, 0, 0, c.dy);
        EXPECT_EQ(item->Band(), to) << c.from << " " << c.top << " " << c.dy;
        EXPECT_EQ(item->Top(), c.newTop) << c.from << " " << c.top << " " << c.dy;
        EXPECT_EQ(to->Items().back(), item);
        EXPECT_EQ(to->Items().size(), 2u);
        if (from != to) {
            EXPECT_TRUE(from->Items().empty());
        }
    }
    // The band above's height counts in whole units.
    header->Height = 80.6;
    body->Items().clear();
    auto item = add<PrintText>(body, QStringLiteral("B"), 10, -5, 20, 20);
    item->Selected = true;
    canvas->DragItems(0, 0, 0, -6);
    EXPECT_EQ(item->Band(), header);
    // The fraction is cut off, not rounded: 80.6 gives 80, where rounding would give 81.
    EXPECT_EQ(item->Top(), 80);
}

TEST_F(CanvasMoveTest, ALineChangingBandKeepsItsExtent)
{
    // The start goes to 45 + 10 = 55, past the header's 50, and lands at -10 in the body. The end
    // went to 75 and must make the same jump of -65, giving 10, so the line still spans 20. Were
    // only the top reset, the line would change its slope.
    auto line = addLine(header, QStringLiteral("L"), 10, 45, 60, 65);
    line->Selected = true;
    canvas->DragItems(0, 0, 0, 10);
    EXPECT_EQ(line->Band(), body);
    EXPECT_EQ(line->Top(), -10);
    EXPECT_EQ(line->Y2, 10);
    EXPECT_TRUE(header->Items().empty());
}

TEST_F(CanvasMoveTest, NudgesStayInsideTheBand)
{
    // A nudge is one unit. Upwards the last fraction is used up, 0.5 to 0, but to the left a step
    // that would pass the edge is dropped, so 0.5 stays. To the right and down the far edge may
    // just reach the band's: 519 + 1 + 20 = 540 is allowed, and from 520 nothing moves.
    struct Case {
        const char *direction;
        double left, top, width, height;
        double expectLeft, expectTop;
    };
    // Body: 540 wide, 80 high.
    const Case cases[] = {
        {"up", 10, 0.5, 20, 20, 10, 0},
        {"up", 10, 0, 20, 20, 10, 0},
        {"up", 10, 7, 20, 20, 10, 6},
        {"left", 0.5, 10, 20, 20, 0.5, 10},
        {"left", 7.5, 10, 20, 20, 6.5, 10},
        {"right", 520, 10, 20, 20, 520, 10},  // right edge on the band's
        {"right", 519, 10, 20, 20, 520, 10},
        {"down", 10, 60, 20, 20, 10, 60},
        {"down", 10, 59, 20, 20, 10, 60},
        {"sideways", 10, 10, 20, 20, 10, 10},
    };
    for (const Case &c : cases) {
        body->Items().clear();
        auto a = add<PrintText>(body, QStringLiteral("A"), c.left, c.top, c.width, c.height);
        a->Selected = true;
        const int before = selectionEvents;
        canvas->NudgeItems(QString::fromLatin1(c.direction));
        EXPECT_EQ(a->Left, c.expectLeft) << c.direction << " " << c.left << "," << c.top;
        EXPECT_EQ(a->Top(), c.expectTop) << c.direction << " " << c.left << "," << c.top;
        // The selection is reported once per call even if nothing moved, as with an unknown
        // direction.
        EXPECT_EQ(selectionEvents, before + 1);
    }
    // Locked items and bands stay put.
    body->Items().clear();
    auto locked = add<PrintText>(body, QStringLiteral("A"), 10, 10, 20, 20);
    locked->Locked = locked->Selected = true;
    body->Selected = true;
    const double bodyTop = body->Top();
    canvas->NudgeItems(QStringLiteral("down"));
    EXPECT_EQ(locked->Top(), 10);
    EXPECT_EQ(body->Top(), bodyTop);
    // Covers the whole test: none of the nudges above recorded an undo step.
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(CanvasMoveTest, MovingWithinThePageStopsAtItsEdges)
{
    // Limits: left margin 36, right edge 576, top margin 72, bottom 242 - 36.
    auto a = add<PrintText>(body, QStringLiteral("A"), 560, 80, 10, 10);
    // A and B are 520 apart. Sideways, the whole selection is limited by its common bounds and
    // moves by one amount, so that distance survives: 566 and 46, then 556 and 36.
    auto b = add<PrintText>(body, QStringLiteral("B"), 40, 90, 10, 10);
    a->Selected = b->Selected = true;
    canvas->MoveItems(10, 0, body);  // bounds' right 570: 6 to go
    EXPECT_EQ(a->Left, 566);
    EXPECT_EQ(b->Left, 46);
    canvas->MoveItems(-20, 0, body);  // bounds' left 46: 10 to go
    EXPECT_EQ(b->Left, 36);
    EXPECT_EQ(a->Left, 556);
    canvas->MoveItems(0, -100, body);  // "Up" stops every item at top 80 - 72
    EXPECT_EQ(a->Top(), 8);
    // Upwards it differs from sideways: both items end at the same top, and the 10 units between
    // them are gone.
    EXPECT_EQ(b->Top(), 8);
    // The limit starts at the top margin and is as high as the stack's
    // bottom (242) less the bottom margin: its bottom is 72 + 206.
    canvas->MoveItems(0, 500, body);
    // The item is 10 high, so its top stops at 278 - 10 = 268.
    EXPECT_EQ(a->Top(), 268);
    // Without bands there is no page to move in.
    canvas->Bands.clear();
    // The call must return without touching the items and must accept a null band.
    canvas->MoveItems(5, 5, nullptr);
    EXPECT_EQ(a->Top(), 268);
}

// ---- page size, margins and confinement ----

TEST_F(CanvasPageTest, TurningThePageRecordsOneStepAndKeepsBandHeights)
{
    // The band is made higher than the new page of 612. Items are confined to their band, not to
    // the page, so the one at 650 to 690 stays where it is.
    body->Height = 700;
    auto low = add<PrintText>(body, QStringLiteral("Low"), 10, 650, 20, 40);
    canvas->SetNewPageSize(792, 612, false);
    EXPECT_EQ(undoNames(), std::vector<QString>{QStringLiteral("Page Size")});
    // The step is taken before the size changes; an undo would otherwise restore the new page.
    EXPECT_EQ(canvas->aroUndo.back()->PageWidth, 612);  // the page before
    EXPECT_EQ(canvas->GetWidth(), 792);
    EXPECT_EQ(canvas->GetHeight(), 612);
    // Bands take the full page width here; the margins are not subtracted.
    for (const auto &b : canvas->Bands)
        EXPECT_EQ(b->Width, 792);
    EXPECT_EQ(canvas->extentWidth, 792);
    EXPECT_EQ(canvas->extentHeight, 612);
    EXPECT_EQ(selectionEvents, 1);
    EXPECT_EQ(low->Top(), 650);
    EXPECT_TRUE(canvas->IsLandscape());

    // With true as the last argument the setters change the page silently, and Reset records
    // nothing either, so the list still has its one entry.
    canvas->SetNewPageSize(612.9, 792, true);
    canvas->SetMargins(10, 20, 30, 40, true);
    canvas->Reset(612, 612, 1, 2, 3, 4);
    EXPECT_EQ(undoNames().size(), 1u);
    canvas->SetNewPageSize(612.9, 792, false);
    // The scrollable extent is in whole units: 612.9 becomes 612.
    EXPECT_EQ(canvas->extentWidth, 612);
    canvas->SetMargins(18, 19, 20, 21, false);
    EXPECT_EQ(undoNames(), (std::vector<QString>{QStringLiteral("Page Size"), QStringLiteral("Page Size"),
                                                 QStringLiteral("Margins")}));
    // Left margin 1 comes from the Reset above, which shows that the step holds the margins from
    // before the change.
    EXPECT_EQ(canvas->aroUndo.back()->LeftMargin, 1);
    EXPECT_EQ(canvas->GetLeftMargin(), 18);
    EXPECT_EQ(canvas->GetRightMargin(), 19);
    EXPECT_EQ(canvas->GetTopMargin(), 20);
    EXPECT_EQ(canvas->GetBottomMargin(), 21);

    struct Landscape {
        double w, h;
        bool landscape;
    };
    // Landscape means strictly wider than high, so a square page is not, and half a unit is enough
    // because the sizes are compared with their fractions.
    for (const Landscape &l : {Landscape{612, 612, false}, Landscape{612.5, 612, true}, Landscape{500, 612, false}}) {
        canvas->Reset(l.w, l.h, 0, 0, 0, 0);
        EXPECT_EQ(canvas->IsLandscape(), l.landscape) << l.w << "x" << l.h;
    }
}

TEST_F(CanvasPageTest, ConfinementPullsItemsBackAndSaysSoOnce)
{
    header->Width = 612;
    header->Height = 40;
    // An item is pushed in from the left and top, then held to the right and bottom edges, which
    // win when it does not fit. In a band of 612 x 40, 580 + 50 = 630 is over, so left becomes 612
    // - 50 = 562; a height of 60 gives 40 - 60 = -20, and a width of 700 gives -88.
    struct Case {
        double left, top, width, height;
        double expectLeft, expectTop;
    };
    const Case cases[] = {
        {-3, 10, 20, 10, 0, 10},
        {580, 10, 50, 10, 562, 10},
        {10, 5, 20, 60, 10, -20},   // taller than its band
        {10, -2, 700, 10, -88, 0},  // wider than its band
        {10, 35, 20, 10, 10, 30},   // 5 below the band's bottom
    };
    for (const Case &c : cases)
        add<PrintText>(header, QStringLiteral("I"), c.left, c.top, c.width, c.height);
    const int before = dialogs.Count();
    canvas->FindOrphanedItems(QStringLiteral("moved"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(header->Items()[i]->Left, cases[i].expectLeft) << i;
        EXPECT_EQ(header->Items()[i]->Top(), cases[i].expectTop) << i;
    }
    // One message for the pass, however many items it moved.
    ASSERT_EQ(dialogs.Count(), before + 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("moved"));
    // Items that do not fit are moved again by every pass, until they fit.
    canvas->FindOrphanedItems(QStringLiteral("moved"));
    EXPECT_EQ(dialogs.Count(), before + 2);
    // The two oversized items are made to fit, which leaves the pass nothing to move.
    header->Items()[2]->Height = 30;
    header->Items()[2]->SetTop(0);
    header->Items()[3]->Width = 600;
    header->Items()[3]->Left = 0;
    canvas->FindOrphanedItems(QStringLiteral("moved"));
    EXPECT_EQ(dialogs.Count(), before + 2);  // nothing moved: nothing said

    // The page setters say it with their own text.
    add<PrintText>(footer, QStringLiteral("Wide"), 500, 0, 50, 10);
    // The bands become 540 wide, so the item ending at 500 + 50 = 550 is pulled back to 540 - 50 =
    // 490.
    canvas->SetNewPageSize(540, 700, false);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("Items have been moved to fit the new orientation"));
    EXPECT_EQ(footer->Items().back()->Left, 490);
}

TEST_F(CanvasPageTest, MinimizingABandFitsItToItsItems)
{
    // The new height is the lowest bottom edge among the items: 30 + 15.5 = 45.5 beats 10 + 20. It
    // never goes below 0, neither for an empty band nor for an item that ends above it, at -20 +
    // 10 = -10.
    struct Case {
        std::vector<std::pair<double, double>> items;  // top, height
        double height;
    };
    const Case cases[] = {{{{10, 20}, {30, 15.5}}, 45.5}, {{}, 0}, {{{-20, 10}}, 0}};
    for (const Case &c : cases) {
        body->Items().clear();
        body->Height = 80;
        for (const auto &[top, height] : c.items)
            add<PrintRect>(body, QStringLiteral("R"), 0, top, 10, height);
        // MinimizeBandSize works on the band under the pointer, so the test sets that state
        // directly instead of moving a mouse.
        canvas->oMouseInBand = body;
        const size_t steps = canvas->aroUndo.size();
        canvas->MinimizeBandSize();
        EXPECT_EQ(body->Height, c.height);
        EXPECT_EQ(canvas->aroUndo.size(), steps + 1);
        EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Minimize Band Size"));
        // Restacked: the footer follows the shrunk body at once (whole units).
        EXPECT_EQ(footer->Top(), std::trunc(body->Top() + c.height));
    }
    canvas->oMouseInBand = nullptr;
    const size_t steps = canvas->aroUndo.size();
    // With no band under the pointer the call does nothing, and in particular leaves no empty undo
    // step behind.
    canvas->MinimizeBandSize();
    EXPECT_EQ(canvas->aroUndo.size(), steps);
}

// ---- resizing ----

struct ResizeCase {
    const char *handle;
    int dx, dy;
    double left, top, width, height;
    // The geometry expected after the step; the line above holds the one before it.
    double eLeft, eTop, eWidth, eHeight;
};

// Chooses the canvas method by handle name. "LineLeft" ends in "Left" as well, so line handles
// must be kept out of the first branch. Any other name goes to ResizeItemRight.
void resize(TestCanvas &canvas, const QString &handle, int dx, int dy)
{
    if (handle.endsWith(QStringLiteral("Left")) && !handle.startsWith(QStringLiteral("Line")))
        canvas.ResizeItemLeft(handle, dx, dy);
    else if (handle.startsWith(QStringLiteral("Line")))
        canvas.ResizeLine(handle, dx, dy);
    else
        canvas.ResizeItemRight(handle, dx, dy);
}

// The edge opposite the handle stays put while the dragged one stops at the band's edge or at the
// minimum. From left 15, a step of -20 reaches only 0, and the width grows by 15 to 55; a step of
// 50 on a width of 40 stops 10 short of the right edge. For the upper and left handles the fixed
// edge counts in whole units: 10.5 + 20.25 = 30.75 is taken as 30, so a left of 5.5 gives width
// 24.5.
TEST_F(CanvasResizeTest, CornerHandlesMoveTheirEdgesWithinTheBandAndTheMinimum)
{
    // Body: 540 wide, 80 high; a rectangle's minimum is 10 each way.
    const ResizeCase cases[] = {
        {"UpperLeft", -20, 0, 15, 10, 40, 20, 0, 10, 55, 20},
        {"UpperLeft", -5, 0, 10.5, 10, 20.25, 20, 5.5, 10, 24.5, 20},
        {"UpperLeft", 50, 0, 10, 10, 40, 20, 40, 10, 10, 20},
        {"UpperLeft", 5, 0, 10, 10, 8, 20, 10, 10, 10, 20},          // narrower than 10
        {"UpperLeft", -5, 0, -3, 10, 20, 20, -3, 10, 20, 20},         // left of the band: stays
        {"UpperLeft", 0, -30, 10, 12, 20, 20.5, 10, 0, 20, 32},
        {"UpperLeft", 0, 15, 10, 10, 20, 20, 10, 20, 20, 10},
        {"UpperLeft", 0, 5, 10, 10, 20, 8, 10, 10, 20, 10},           // lower than 10
        {"LowerLeft", 0, 100, 10, 10, 20, 20, 10, 10, 20, 70},
        {"LowerLeft", 0, -5, 10, 10, 20, 20, 10, 10, 20, 15},
        {"LowerLeft", 0, -15, 10, 10, 20, 20, 10, 10, 20, 5},         // one long step
        {"LowerLeft", 0, -1, 10, 10, 20, 5, 10, 10, 20, 10},          // ... and the next
        {"LowerRight", 600, 100, 500, 60, 20, 10, 500, 60, 40, 20},
        {"LowerRight", -30, -30, 10, 10, 40, 40, 10, 10, 10, 10},
        {"LowerRight", -3, -3, 10, 10, 8, 8, 10, 10, 10, 8},          // low stays low
        {"UpperRight", 0, -30, 10, 12, 20, 20.5, 10, 0, 20, 32},
        {"UpperRight", 0, 15, 10, 10, 20, 20, 10, 20, 20, 10},
        {"UpperRight", 0, 5, 10, 10, 20, 10, 10, 10, 20, 10},         // at the minimum: nothing
        {"UpperRight", 0, 5, 10, 10, 20, 8, 10, 10, 20, 10},          // below it: back to it
        {"UpperRight", 4, 0, 530, 10, 8, 20, 530, 10, 10, 20},
    };
    for (const ResizeCase &c : cases) {
        body->Items().clear();
        // A fresh item for each case, since a step's result depends on the size it starts from.
        // With LowerLeft, 20 - 15 leaves a height of 5, and only the next step, which begins below
        // the minimum, brings it back to 10.
        auto r = add<PrintRect>(body, QStringLiteral("R"), c.left, c.top, c.width, c.height);
        r->Selected = true;
        // A lock left in place would hold back one axis in all later cases.
        canvas->DragConstrain.clear();
        resize(*canvas, QString::fromLatin1(c.handle), c.dx, c.dy);
        const QString where = QStringLiteral("%1 (%2,%3) on %4,%5 %6x%7")
                                  .arg(QString::fromLatin1(c.handle))
                                  .arg(c.dx)
                                  .arg(c.dy)
                                  .arg(c.left)
                                  .arg(c.top)
                                  .arg(c.width)
                                  .arg(c.height);
        EXPECT_EQ(r->Left, c.eLeft) << where.toStdString();
        EXPECT_EQ(r->Top(), c.eTop) << where.toStdString();
        EXPECT_EQ(r->Width, c.eWidth) << where.toStdString();
        EXPECT_EQ(r->Height, c.eHeight) << where.toStdString();
    }
}

TEST_F(CanvasResizeTest, ATextItemIsNeverLowerThanOneLine)
{
    auto t = add<PrintText>(body, QStringLiteral("T"), 10, 10, 40, 30);
    t->TextFont = QStringLiteral("Liberation Sans");
    t->TextSize = 12;
    // The line height is measured, not written as a number, because it depends on the font in use.
    // The two asserts keep it between the rectangle's minimum of 10 and the starting height of 30;
    // outside that range the test could not tell the two minimums apart.
    const int line = canvas->GetTextHeight(t);
    ASSERT_GT(line, 10);
    ASSERT_LT(line, 30);
    t->Selected = true;
    for (const char *handle : {"UpperLeft", "UpperRight", "LowerRight"}) {
        t->SetTop(10);
        t->Height = 30;
        // Upper handles shrink the item by moving down, lower ones by moving up. Either way 30 -
        // 25 = 5 would be left, less than a line.
        resize(*canvas, QString::fromLatin1(handle), 0, QString::fromLatin1(handle).startsWith(QLatin1String("Upper")) ? 25 : -25);
        EXPECT_EQ(t->Height, line) << handle;
        // The fixed edge must not move when the minimum takes hold: the bottom stays at 10 + 30 =
        // 40 for upper handles, the top at 10 for the lower one.
        EXPECT_EQ(t->Bottom(), QString::fromLatin1(handle).startsWith(QLatin1String("Upper")) ? 40 : 10 + line) << handle;
    }
    t->SetTop(10);
    t->Height = 30;
    // LowerLeft lets one long step go below the line height, 30 - 20 = 10. The following step
    // corrects it, even one that moves only sideways.
    canvas->ResizeItemLeft(QStringLiteral("LowerLeft"), 0, -20);
    EXPECT_EQ(t->Height, 10);
    canvas->ResizeItemLeft(QStringLiteral("LowerLeft"), 1, 0);
    EXPECT_EQ(t->Height, line);
}

TEST_F(CanvasResizeTest, TheWholeSelectionResizesEachAgainstItsOwnBand)
{
    auto a = add<PrintRect>(header, QStringLiteral("A"), 10, 10, 20, 20);
    auto b = add<PrintRect>(body, QStringLiteral("B"), 10, 60, 20, 10);
    auto locked = add<PrintRect>(body, QStringLiteral("C"), 100, 10, 20, 20);
    auto line = addLine(body, QStringLiteral("L"), 200, 10, 250, 40);
    locked->Locked = true;
    for (const auto &i : {PrintItemRef(a), PrintItemRef(b), PrintItemRef(locked), PrintItemRef(line)})
        i->Selected = true;
    // Replaces the 100 x 14 that addLine gives, so that the box is no larger than the items beside
    // it.
    line->Width = 20;
    line->Height = 20;
    // Each item stops at its own band: A could become 50 high but has only 50 - 10 = 40, B has 80
    // - 60 = 20, and C takes the full 30. The right-hand handle leaves the line's end alone.
    canvas->ResizeItemRight(QStringLiteral("LowerRight"), 5, 30);
    EXPECT_EQ(a->Height, 40);       // header 50 high: 10 + 40
    EXPECT_EQ(b->Height, 20);       // body 80 high: 60 + 20
    EXPECT_EQ(locked->Height, 50);  // resizing does not ask Locked
    EXPECT_EQ(locked->Width, 25);
    EXPECT_EQ(QPointF(line->X2, line->Y2), QPointF(250, 40));
    // For a line the upper left handle moves the start and leaves the end where it is.
    canvas->ResizeItemLeft(QStringLiteral("UpperLeft"), -4, -4);
    EXPECT_EQ(QPointF(line->Left, line->Top()), QPointF(196, 6));
    EXPECT_EQ(QPointF(line->X2, line->Y2), QPointF(250, 40));

    // An axis lock taken on the first step (with Shift, see the gesture
    // tests) holds for every later step.
    canvas->DragConstrain = QStringLiteral("width");
    const double height = a->Height;
    canvas->ResizeItemRight(QStringLiteral("LowerRight"), 3, -5);
    EXPECT_EQ(a->Height, height);
    // Width adds up over the calls: 20 + 5 + 4 + 3 = 32. The lock dropped only the vertical part
    // of this step.
    EXPECT_EQ(a->Width, 32);
    canvas->DragConstrain = QStringLiteral("Height");  // letter case ignored
    canvas->ResizeItemLeft(QStringLiteral("LowerLeft"), 4, -5);
    EXPECT_EQ(a->Width, 32);
    EXPECT_EQ(a->Height, height - 5);
}

TEST_F(CanvasResizeTest, LineHandlesMoveOneEndWithoutLimits)
{
    auto line = addLine(body, QStringLiteral("L"), 10, 10, 60, 30);
    auto r = add<PrintRect>(body, QStringLiteral("R"), 100, 10, 20, 20);
    line->Selected = r->Selected = true;
    canvas->DragConstrain = QStringLiteral("width");  // lines take no axis lock
    // The vertical part applies in spite of the "width" lock, and the end may leave the band: 30 -
    // 40 = -10.
    canvas->ResizeLine(QStringLiteral("LineRight"), 15, -40);
    EXPECT_EQ(QPointF(line->X2, line->Y2), QPointF(75, -10));
    canvas->ResizeLine(QStringLiteral("LineLeft"), -20, 5);
    EXPECT_EQ(QPointF(line->Left, line->Top()), QPointF(-10, 15));
    // A handle name that is not a line's does nothing here, and the selected rectangle is left
    // alone by all three calls.
    canvas->ResizeLine(QStringLiteral("UpperLeft"), 5, 5);
    EXPECT_EQ(QPointF(line->Left, line->Top()), QPointF(-10, 15));
    EXPECT_EQ(QRectF(r->Left, r->Top(), r->Width, r->Height), QRectF(100, 10, 20, 20));
}

}  // namespace
