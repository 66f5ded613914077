#include "CanvasEditsFixture.h"

#include "reports/designer/canvas/PrintSelectionRect.h"
#include "support/TestEnvironment.h"

using namespace DEZ_PrintKit;

namespace {

using CanvasSelectionTest = CanvasEditsFixture;

// Header body 72..122 with its strip to 132, Body 132..212 (strip to 222),
// Footer 222..262 (strip to 272), in page coordinates.
TEST_F(CanvasSelectionTest, BandsStripsAndHandlesUnderAPoint)
{
    struct Case {
        int y;
        const char *inBand;  // nullptr: none
        int inBandIndex;
        int onHandle;
    };
    const Case cases[] = {
        {50, nullptr, -1, -1},   {72, "Header", 0, -1},  {120, "Header", 0, -1},  {121, "Header", 0, 0},
        {122, "Header", 0, 0},   {127, "Header", -1, 0}, {132, "Header", 1, 0},   {133, "Body", 1, -1},
        {211, "Body", 1, 1},     {217, "Body", -1, 1},   {222, "Body", 2, 1},     {223, "Footer", 2, -1},
        {266, "Footer", -1, 2},  {272, "Footer", -1, 2}, {273, nullptr, -1, -1},
    };
    for (const Case &c : cases) {
        const PrintBandRef b = canvas->InBand(c.y);
        EXPECT_EQ(b ? b->BandType : QString(), c.inBand ? QString::fromLatin1(c.inBand) : QString()) << c.y;
        EXPECT_EQ(canvas->InBandIndex(c.y), c.inBandIndex) << c.y;
        EXPECT_EQ(canvas->OnHandle(c.y), c.onHandle) << c.y;
    }
    // A hidden band is passed over by the band under the pointer unless the
    // canvas shows hidden things.
    header->Visible = false;
    canvas->ShowInvisibleItems = false;
    EXPECT_EQ(canvas->InBand(100), nullptr);
    canvas->ShowInvisibleItems = true;
    EXPECT_EQ(canvas->InBand(100), header);
}

TEST_F(CanvasSelectionTest, NoBandsNoHitsAndAnEmptySelection)
{
    canvas->Bands.clear();
    EXPECT_EQ(canvas->InBand(100), nullptr);
    EXPECT_EQ(canvas->InBandIndex(100), -1);
    EXPECT_EQ(canvas->OnHandle(100), -1);
    EXPECT_TRUE(canvas->SelectedItems().empty());
    EXPECT_TRUE(canvas->SelectionIsOnlyBand());
    EXPECT_FALSE(canvas->SelectionIncludesPrintField());
    EXPECT_EQ(canvas->SelectionBounds(), QRectF(100000, 100000, -100000, -100000));
    canvas->oMouseInBand = nullptr;
    EXPECT_EQ(canvas->InItem(50, 50), nullptr);
    EXPECT_TRUE(coordinates.isEmpty());
}

TEST_F(CanvasSelectionTest, TheItemUnderThePointerIsTheTopmostShownOne)
{
    auto a = add<PrintText>(body, QStringLiteral("A"), 10, 10, 50, 20);
    auto b = add<PrintRect>(body, QStringLiteral("B"), 30, 15, 50, 20);
    auto c = add<PrintOval>(body, QStringLiteral("C"), 100, 10, 20, 20);
    c->Visible = false;
    auto l = addLine(body, QStringLiteral("L"), 150, 10, 200, 40);
    canvas->oMouseInBand = body;
    struct Case {
        int bx, by;
        bool selectA, showInvisible;
        PrintItemRef expected;
    };
    const Case cases[] = {
        {40, 20, false, true, b},    // both hold it: the later one wins
        {20, 20, false, true, a},    //
        {8, 20, false, true, nullptr},  // 2 left of an unselected item
        {8, 20, true, true, a},         // ... reaches a selected item's handles
        {60, 12, false, true, a},       // exactly on the right edge
        {110, 20, false, false, nullptr},
        {110, 20, false, true, c},
        {175, 25, false, true, l},
        {175, 5, false, true, nullptr},
    };
    for (const Case &k : cases) {
        a->Selected = k.selectA;
        canvas->ShowInvisibleItems = k.showInvisible;
        // Page point: band left 36, band top 122 plus one strip.
        EXPECT_EQ(canvas->InItem(36 + k.bx, 132 + k.by), k.expected) << k.bx << "," << k.by;
        EXPECT_EQ(coordinates, QStringLiteral("Body %1 %2").arg(k.bx).arg(k.by));
    }
    // Moving an item to the front makes it the one that is hit.
    canvas->HandleMoveToFront(a, body->Items());
    EXPECT_EQ(canvas->InItem(36 + 40, 132 + 20), a);
}

// Presses at a page point and drags to another in steps, as the mouse does.
void dragRubberBand(TestCanvas &canvas, int fromX, int fromY, int toX, int toY)
{
    auto rubber = std::make_shared<PrintSelectionRect>(&canvas);
    rubber->Left = fromX;
    rubber->SetTop(fromY);
    rubber->Width = 0;
    rubber->Height = 0;
    canvas.SelectionRectItem = rubber;
    canvas.DownX = fromX;
    canvas.DownY = fromY;
    const int steps = 3;
    int x = fromX, y = fromY;
    for (int i = 1; i <= steps; ++i) {
        const int nx = fromX + (toX - fromX) * i / steps;
        const int ny = fromY + (toY - fromY) * i / steps;
        const QString direction = QString::fromLatin1(ny < y ? "Up" : "Down") + QString::fromLatin1(nx < x ? "Left" : "Right");
        canvas.HandleSelection(nx, ny, nx - x, ny - y, direction);
        x = nx;
        y = ny;
    }
}

TEST_F(CanvasSelectionTest, TheRubberBandSelectsWhatItTouchesInEveryBand)
{
    // Page: header item at x 46..66, y 82..102; body item at x 46..66, y 142..162.
    auto a = add<PrintText>(header, QStringLiteral("A"), 10, 10, 20, 20);
    auto b = add<PrintText>(body, QStringLiteral("B"), 10, 10, 20, 20);
    auto hidden = add<PrintRect>(body, QStringLiteral("H"), 40, 10, 20, 20);
    hidden->Visible = false;
    canvas->ShowInvisibleItems = false;
    struct Case {
        int x1, y1, x2, y2;
        std::vector<PrintItemRef> selected;
    };
    const std::vector<Case> cases = {
        {40, 90, 70, 150, {a, b}},
        {70, 150, 40, 90, {a, b}},   // the same rectangle dragged up and left
        {66, 60, 90, 110, {a}},      // only touching the right edge
        {20, 140, 40, 170, {}},      // left of both
        {90, 140, 120, 170, {}},     // over the hidden item only
    };
    for (const Case &c : cases) {
        dragRubberBand(*canvas, c.x1, c.y1, c.x2, c.y2);
        std::vector<PrintItemRef> selected;
        for (const auto &item : canvas->SelectedItems())
            selected.push_back(item);
        EXPECT_EQ(selected, c.selected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    canvas->ShowInvisibleItems = true;
    dragRubberBand(*canvas, 90, 140, 120, 170);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{hidden}));
    // Drawing the selection reports nothing by itself.
    EXPECT_EQ(selectionEvents, 0);
}

TEST_F(CanvasSelectionTest, TheRubberBandNeverTakesOrDropsABand)
{
    auto b = add<PrintText>(body, QStringLiteral("B"), 10, 10, 20, 20);
    auto a = add<PrintText>(header, QStringLiteral("A"), 10, 10, 20, 20);
    footer->Selected = true;
    a->Selected = true;
    dragRubberBand(*canvas, 40, 140, 70, 270);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{b, footer}));
}

TEST_F(CanvasSelectionTest, ARubberBandDraggedDownStopsAtThePageBottom)
{
    // A footer reaching below the page (222 .. 922): one item on the page
    // (page y 722), one below it (page y 822).
    footer->Height = 700;
    auto onPage = add<PrintText>(footer, QStringLiteral("On"), 10, 500, 20, 20);
    auto below = add<PrintText>(footer, QStringLiteral("Below"), 10, 600, 20, 20);
    dragRubberBand(*canvas, 40, 700, 70, 900);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{onPage}));
    EXPECT_FALSE(below->Selected);
    // Dragged upward it ends at the press point and keeps its full height,
    // however close to the page bottom it was pressed.
    dragRubberBand(*canvas, 40, 780, 70, 700);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{onPage}));
    // Pressed below the page, the part below the page selects nothing.
    dragRubberBand(*canvas, 40, 900, 70, 800);
    EXPECT_TRUE(canvas->SelectedItems().empty());
    // The rubber band itself follows the pointer all the way.
    const QRectF r = static_cast<PrintSelectionRect &>(*canvas->SelectionRectItem).Normalized();
    EXPECT_EQ(r, QRectF(40, 800, 30, 100));
}

TEST_F(CanvasSelectionTest, SelectingByCommandReportsTheSelection)
{
    auto a = add<PrintText>(body, QStringLiteral("A"), 10, 10, 20, 20);
    auto f = add<PrintField>(footer, QStringLiteral("F"), 10, 10, 20, 20);

    canvas->SelectBand(header);
    canvas->SelectItem(a);
    EXPECT_EQ(canvas->SelectedItems(), (PrintItemList{a}));
    EXPECT_EQ(lastSelection, (PrintItemList{a}));
    EXPECT_FALSE(canvas->SelectionIncludesPrintField());

    selectItems({f, a});
    EXPECT_EQ(lastSelection, (PrintItemList{a, f}));  // band order, not the list's
    EXPECT_TRUE(canvas->SelectionIncludesPrintField());
    EXPECT_FALSE(canvas->SelectionIsOnlyBand());

    canvas->SelectBand(footer);  // items stay selected
    EXPECT_EQ(lastSelection, (PrintItemList{a, footer, f}));
    canvas->SelectBand(header);  // the other band is let go
    EXPECT_EQ(lastSelection, (PrintItemList{header, a, f}));

    selectItems({});
    EXPECT_TRUE(lastSelection.empty());
    EXPECT_EQ(selectionEvents, 6);

    canvas->SelectBand(body);
    EXPECT_TRUE(canvas->SelectionIsOnlyBand());
    canvas->ToggleItemSelection(a);
    EXPECT_TRUE(a->Selected);
    canvas->ToggleItemSelection(a);
    EXPECT_FALSE(a->Selected);
    EXPECT_EQ(selectionEvents, 7);  // toggling reports nothing
}

TEST_F(CanvasSelectionTest, ABurstOfNotificationsReportsOnceAndNothingWhenEmpty)
{
    auto a = add<PrintText>(body, QStringLiteral("A"), 10, 10, 20, 20);
    QTimer *timer = canvas->mTimerSelectionChanged;
    ASSERT_NE(timer, nullptr);

    canvas->PListChanged();
    canvas->PListChanged();
    canvas->PListChanged();
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !timer->isActive(); }));
    EXPECT_EQ(selectionEvents, 0);  // nothing selected: nothing reported

    a->Selected = true;
    canvas->SetupSelectionChangedTimer();
    canvas->PListChanged();
    canvas->SetupSelectionChangedTimer();
    EXPECT_EQ(selectionEvents, 0);  // deferred
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !timer->isActive(); }));
    EXPECT_EQ(selectionEvents, 1);
    EXPECT_EQ(lastSelection, (PrintItemList{a}));

    // The property list can also be refreshed at once, even with nothing selected.
    a->Selected = false;
    canvas->RefreshPList();
    EXPECT_EQ(selectionEvents, 2);
    EXPECT_TRUE(lastSelection.empty());
    EXPECT_FALSE(timer->isActive());
}

TEST_F(CanvasSelectionTest, SelectionBoundsSpanTheSelectedItemsButNotBands)
{
    auto a = add<PrintText>(header, QStringLiteral("A"), 10, 5, 20, 30);
    auto b = add<PrintText>(body, QStringLiteral("B"), 40, 12, 15, 8);
    header->Selected = true;
    EXPECT_EQ(canvas->SelectionBounds(), QRectF(100000, 100000, -100000, -100000));
    a->Selected = b->Selected = true;
    // Band-relative values as they stand, whatever band each item is in.
    EXPECT_EQ(canvas->SelectionBounds(), QRectF(10, 5, 45, 30));
}

TEST_F(CanvasSelectionTest, DraggingPastTheVisibleEdgeScrollsByTheStep)
{
    // The view: 400 x 300 at scroll position (100, 200) of a 612 x 792 page.
    canvas->ScrollTo(100, 200);
    ASSERT_EQ(canvas->VisibleBounds(), QRectF(100, 200, 400, 300));
    auto a = add<PrintText>(footer, QStringLiteral("A"), 100, 10, 20, 20);
    a->Selected = true;
    struct Case {
        double left, top;
        int dx, dy;
        const char *direction;
        int expectX, expectY;
    };
    const Case cases[] = {
        {100, 250, -5, 0, "DownLeft", 100, 200},  // at the visible edge: no scroll
        {99, 250, -5, 0, "DownLeft", 95, 200},    // one unit out: scrolls by the step
        {30, 250, -5, 0, "DownLeft", 100, 200},   // out of the page's margin: no scroll
        {490, 250, 4, 0, "DownRight", 104, 200},  // right edge 510 past the view's 500
        {200, 195, 0, -3, "UpRight", 100, 197},
        {200, 60, 0, -3, "UpRight", 100, 200},    // above the top margin: no scroll
    };
    for (const Case &c : cases) {
        canvas->ScrollTo(100, 200);
        a->Left = c.left;
        a->SetTop(c.top);
        canvas->ScrollAdjust(c.dx, c.dy, QString::fromLatin1(c.direction), nullptr);
        EXPECT_EQ(-canvas->xOrigin, c.expectX) << c.left << "," << c.top << " " << c.direction;
        EXPECT_EQ(-canvas->yOrigin, c.expectY) << c.left << "," << c.top << " " << c.direction;
    }
    // Down: the page rectangle starts at the top margin (72) and is as high
    // as the stack's bottom (242), so it ends at 314; a rectangle reaching
    // past that does not scroll.
    canvas->ScrollTo(0, 0);
    const QRectF low(100, 310, 10, 10);
    canvas->ScrollAdjust(0, 6, QStringLiteral("DownRight"), &low);
    EXPECT_EQ(canvas->yOrigin, 0);
    canvas->DraggingBand = 1;  // while a band is resized the printable height counts
    canvas->ScrollAdjust(0, 6, QStringLiteral("DownRight"), &low);
    EXPECT_EQ(canvas->yOrigin, -6);
}

}  // namespace
