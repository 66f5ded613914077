// The canvas's keys and selection commands, alignment and distribution, and
// styles: what each changes, which undo step it records, what it reports.

#include "CanvasFixture.h"

#include "reports/definition/DictStyles.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintOval.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace DEZ_PrintKit;

// Drives the canvas through key presses and direct command calls, then checks the geometry, the
// flags, the undo steps and the reports that follow. SetUp lays out two bands with two rectangles
// in the second one, and the tests mark objects by setting Selected before they issue a command.
// Undo steps hold the bands as they were before the change, so several tests look inside a step to
// see the old state. Many tables run on the same objects without a reset, so a row's expected
// values can depend on the rows before it.
class CanvasCommandsTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        // Creation order matters: Header becomes index 0 and Body index 1, and the tests rely on
        // that when they read Bands[1] out of an undo step.
        header = band(QStringLiteral("Header"), 40);
        body = band(QStringLiteral("Body"), 100);
        // The numbers are left, top, width and height relative to the band, so a spans 20 to 120
        // across and 30 to 70 down. It is created before b and is therefore first in the band's
        // item list.
        a = item(body, 20, 30, 100, 40);
        b = item(body, 200, 10, 50, 20);
        paint();
    }

    PrintBandRef header, body;
    std::shared_ptr<PrintRect> a, b;
};

TEST_F(CanvasCommandsTest, ArrowKeysNudgeOneUnitInsideTheBandWithAStepEachTime)
{
    a->Selected = true;
    struct Case {
        int key;
        QString step;
        double left, top;
    };
    // The rows run in order on one item and add up: Up takes the top from 30 to 29 and Down brings
    // it back to 30, then Left takes the left from 20 to 19 and Right brings it back to 20.
    // Reordering the rows would break the expected values.
    const Case cases[] = {
        {Qt::Key_Up, QStringLiteral("Nudge Up"), 20, 29},
        {Qt::Key_Down, QStringLiteral("Nudge Down"), 20, 30},
        {Qt::Key_Left, QStringLiteral("Nudge Left"), 19, 30},
        {Qt::Key_Right, QStringLiteral("Nudge Right"), 20, 30},
    };
    for (const Case &c : cases) {
        // Taken afresh for each key, so the check below proves exactly one selection report per
        // nudge rather than a total.
        const int reports = selectionChanges;
        key(c.key, Qt::ShiftModifier);  // Shift nudges by the same unit
        EXPECT_EQ(a->Left, c.left) << c.step.toStdString();
        EXPECT_EQ(a->Top(), c.top) << c.step.toStdString();
        EXPECT_EQ(canvas->aroUndo.back()->Action, c.step);
        EXPECT_EQ(selectionChanges, reports + 1);
    }
    // At the band's top edge: the step is recorded, nothing moves.
    a->SetTop(0);
    key(Qt::Key_Up);
    EXPECT_EQ(a->Top(), 0);
    // Four nudges from the table and the blocked one make five, so a key press that cannot move
    // the item still costs an undo step.
    EXPECT_EQ(undoNames().size(), 5);
}

TEST_F(CanvasCommandsTest, KeysWithNothingSelectedAreTakenAndDoNothing)
{
    // Sent by hand instead of through key(), because the test has to read the event's accepted
    // flag afterwards. An ignored key event would be passed on to the parent widget.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
    EXPECT_TRUE(event.isAccepted());
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(canvas, &letter);
    EXPECT_TRUE(letter.isAccepted());
    EXPECT_TRUE(canvas->aroUndo.empty());
    EXPECT_EQ(body->Items().size(), 2u);
}

TEST_F(CanvasCommandsTest, DeleteRemovesTheItemsKeepsTheBandsAndReportsTheLastBand)
{
    // The band is selected along with its items to show that the items go while the band stays,
    // still selected.
    body->Selected = true;
    a->Selected = b->Selected = true;
    key(Qt::Key_Backspace);
    EXPECT_TRUE(body->Items().empty());
    EXPECT_TRUE(body->Selected);
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Delete Items")});
    EXPECT_EQ(bandUpdates, 1);
    EXPECT_EQ(lastUpdatedBand, body);
    // With the items gone, the selection that is reported has shrunk to the band that was selected
    // with them.
    ASSERT_EQ(lastSelection.size(), 1u);
    EXPECT_EQ(lastSelection.front(), body);
    // The step restores what was deleted.
    EXPECT_EQ(canvas->aroUndo.front()->Bands[1]->Items().size(), 2u);
}

TEST_F(CanvasCommandsTest, DeletingWhenTheLastSelectedIsABandReportsNoBand)
{
    // The deleted item sits in Header while the selected band is Body, which comes later. The
    // update is still raised once, but it carries a null band, so a handler of this callback has
    // to accept null.
    auto top = item(header, 5, 5, 10, 10);
    top->Selected = true;
    body->Selected = true;
    key(Qt::Key_Delete);
    EXPECT_TRUE(header->Items().empty());
    EXPECT_EQ(bandUpdates, 1);
    EXPECT_EQ(lastUpdatedBand, nullptr);
}

TEST_F(CanvasCommandsTest, ALoneBandIsRefusedWithTheMessageAndTwoBandsOnlyRecordAStep)
{
    body->Selected = true;
    key(Qt::Key_Delete);
    // Asserted rather than expected, because the next check reads the last dialog and needs one to
    // exist.
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message,
              QStringLiteral("You cannot delete these types of groups.\n\nUse the Bands Editor to delete these types of "
                             "bands.  Alternatively, you can make this band invisible using the properties list."));
    // The refusal comes before any step is recorded, so a refused command leaves nothing to undo.
    EXPECT_TRUE(canvas->aroUndo.empty());
    EXPECT_EQ(body->Items().size(), 2u);
    EXPECT_EQ(bandUpdates, 0);

    // Body is still selected from above, so this makes two selected bands. That case skips the
    // message, records a step and removes no band.
    header->Selected = true;
    key(Qt::Key_Delete);
    // Still one, which is the dialog from the first attempt; the second Delete raised none.
    EXPECT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Delete Items")});
    EXPECT_EQ(canvas->aroBands.size(), 2u);
}

TEST_F(CanvasCommandsTest, CopyCutAndPasteFollowTheSelectionAndTheClipboard)
{
    auto top = item(header, 5, 5, 10, 10);
    auto copy = MenuItem::New(QStringLiteral("Copy"));
    auto cut = MenuItem::New(QStringLiteral("Cut"));
    auto paste = MenuItem::New(QStringLiteral("Paste"));
    auto *data = new QMimeData;
    // The format name is what turns Paste on. An empty array is enough here because only the state
    // of the entry is checked and nothing is pasted.
    data->setData(QStringLiteral("ZadaruClipboardType"), QByteArray("[]"));
    // The clipboard takes ownership of the data object, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);

    struct Case {
        const char *what;
        std::vector<PrintItemRef> selected;
        // Two separate answers: Copy and Cut need selected items that share one band with no band
        // among them, while Paste also works with bands alone selected.
        bool copyCut, pasteOn;
    };
    const Case cases[] = {
        {"nothing", {}, false, false},
        {"two items of one band", {a, b}, true, true},
        {"items of two bands", {a, top}, false, false},
        {"an item and its band", {body, a}, false, false},
        {"a band alone", {body}, false, true},
        {"two bands", {body, header}, false, true},
    };
    for (const Case &c : cases) {
        // The five flags are cleared before each row, since the state is worked out from whatever
        // is selected and a leftover from the previous row would change the answer.
        for (const PrintItemRef &i : {PrintItemRef(a), PrintItemRef(b), PrintItemRef(top), PrintItemRef(body), PrintItemRef(header)})
            i->Selected = false;
        for (const PrintItemRef &i : c.selected)
            i->Selected = true;
        canvas->CopyCutPasteState(copy, cut, paste);
        EXPECT_EQ(copy->Enabled, c.copyCut) << c.what;
        EXPECT_EQ(cut->Enabled, c.copyCut) << c.what;
        EXPECT_EQ(paste->Enabled, c.pasteOn) << c.what;
    }
    // Without the designer's data on the clipboard, Paste stays off.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    // This is the selection that allowed Paste in the table, so the clipboard's content is the
    // only thing that can turn it off now.
    a->Selected = b->Selected = true;
    body->Selected = header->Selected = false;
    canvas->CopyCutPasteState(copy, cut, paste);
    EXPECT_TRUE(copy->Enabled);
    EXPECT_FALSE(paste->Enabled);
}

TEST_F(CanvasCommandsTest, ClearingDeselectingItemsAndDeselectingBandsEachLeaveTheirOthers)
{
    a->Selected = body->Selected = true;
    canvas->DeselectAllItems();
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(body->Selected);
    // Selected again so that both kinds are marked before the bands are cleared; otherwise the
    // test could not tell whether the items had been left alone.
    a->Selected = true;
    canvas->DeselectAnyBands();
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(body->Selected);
    body->Selected = true;
    canvas->ClearSelections();
    EXPECT_FALSE(a->Selected);
    EXPECT_FALSE(body->Selected);
}

TEST_F(CanvasCommandsTest, AlignEdgesUsesTheTruncatedExtremeLine)
{
    auto c = item(body, 50, 40.9, 30, 20);
    struct Case {
        QString edge;
        double aLeft, aTop, bLeft, bTop, cLeft, cTop;
        QString step;
    };
    // The fractions show the truncation: the smallest left is 12.7 and the line becomes 12, not
    // 13.
    a->Left = 30.6;
    b->Left = 12.7;
    // The rows build on each other. After "left" the lefts are all 12, so the right edges are 112,
    // 62 and 42; the line is 112, which puts b at 112 - 50 = 62 and c at 112 - 30 = 82. After
    // "TOP" the tops are all 10, so the lowest bottom is 10 + 40 = 50, which puts b and c at 50 -
    // 20 = 30. The mixed letter case shows that the edge name is matched without regard to case.
    const Case cases[] = {
        {QStringLiteral("left"), 12, 30, 12, 10, 12, 40.9, QStringLiteral("Align Left Edges")},
        {QStringLiteral("TOP"), 12, 10, 12, 10, 12, 10, QStringLiteral("Align Top Edges")},
        {QStringLiteral("Right"), 12, 10, 62, 10, 82, 10, QStringLiteral("Align Right Edges")},
        {QStringLiteral("bottom"), 12, 10, 62, 30, 82, 30, QStringLiteral("Align Bottom Edges")},
    };
    const PrintItemList items{a, b, c};
    for (const Case &k : cases) {
        canvas->AlignEdges(k.edge, items);
        EXPECT_EQ(a->Left, k.aLeft) << k.edge.toStdString();
        EXPECT_EQ(a->Top(), k.aTop) << k.edge.toStdString();
        EXPECT_EQ(b->Left, k.bLeft) << k.edge.toStdString();
        EXPECT_EQ(b->Top(), k.bTop) << k.edge.toStdString();
        EXPECT_EQ(c->Left, k.cLeft) << k.edge.toStdString();
        EXPECT_EQ(c->Top(), k.cTop) << k.edge.toStdString();
        EXPECT_EQ(canvas->aroUndo.back()->Action, k.step);
    }
    // Fractional edges: bottoms 15 and 60.9 give the line 60.
    b->SetTop(10);
    b->Height = 5;
    c->SetTop(40.9);
    canvas->AlignEdges(QStringLiteral("bottom"), {b, c});
    // The line less the height: 60 - 5 = 55 here and 60 - 20 = 40 for c, so c moves too although
    // its own edge set the line.
    EXPECT_EQ(b->Top(), 55);
    EXPECT_EQ(c->Top(), 40);
    // Remembered to show that an edge name the command does not know returns without recording a
    // step.
    const size_t steps = canvas->aroUndo.size();
    canvas->AlignEdges(QStringLiteral("middle"), items);
    EXPECT_EQ(canvas->aroUndo.size(), steps);
}

TEST_F(CanvasCommandsTest, AligningItemsOfTwoBandsSetsTheSameBandRelativeValue)
{
    auto top = item(header, 7, 5, 10, 10);
    // The lefts are 20 in Body and 7 in Header. The smaller one is applied to both as it stands,
    // with no conversion for where each band lies.
    canvas->AlignEdges(QStringLiteral("left"), {a, top});
    EXPECT_EQ(a->Left, 7);
    EXPECT_EQ(top->Left, 7);
}

TEST_F(CanvasCommandsTest, DistributingHorizontallyGivesEqualWidthsThreeUnitsApart)
{
    a->Left = 10;
    a->Width = 20;
    b->Left = 100;
    b->Width = 30;
    auto c = item(body, 50, 0, 10, 10);
    a->Selected = b->Selected = c->Selected = true;
    // The span runs from the smallest left, 10, to the farthest right edge, 100 + 30 = 130. Two
    // gaps of 3 leave 114 of those 120 units, so each of the three items gets a width of 38.
    canvas->DistributeHorizontally();
    EXPECT_EQ(a->Left, 10);
    // The order follows the left positions and not the item list: c comes second at 10 + 38 + 3 =
    // 51, and b third at 51 + 38 + 3 = 92, where it ends at 130 again.
    EXPECT_EQ(c->Left, 51);
    EXPECT_EQ(b->Left, 92);
    for (const auto &i : {a, b, c})
        EXPECT_EQ(i->Width, 38);
    EXPECT_EQ(undoNames(), QStringList{QStringLiteral("Distribute Horizontally")});
    // Item 1 of Body is b. The step still holds its old left of 100, so the bands were copied
    // before anything moved.
    EXPECT_EQ(canvas->aroUndo.back()->Bands[1]->Items()[1]->Left, 100);
}

TEST_F(CanvasCommandsTest, DistributingVerticallyKeepsHeightsAndSharesTheGap)
{
    struct Case {
        double tops[3], heights[3];
        double want[3];
    };
    // First row: the span is 0 to 110 and the heights add up to 40, which leaves 70, or 35 per
    // gap, so the middle item starts at 10 + 35 = 45. Second row: the heights add up to 30 in a
    // span of 20, so the gap is -5 and the overlapping items stay where they are. The third row is
    // the first in another list order, which shows that the items are sorted by their tops.
    const Case cases[] = {
        {{0, 50, 100}, {10, 20, 10}, {0, 45, 100}},
        {{0, 5, 10}, {10, 10, 10}, {0, 5, 10}},
        {{100, 0, 50}, {10, 10, 20}, {100, 0, 45}},
    };
    auto c = item(body, 0, 0, 10, 10);
    const std::shared_ptr<PrintRect> items[] = {a, b, c};
    for (const Case &k : cases) {
        for (int i = 0; i < 3; ++i) {
            items[i]->SetTop(k.tops[i]);
            items[i]->Height = k.heights[i];
            items[i]->Selected = true;
        }
        canvas->DistributeVertically();
        for (int i = 0; i < 3; ++i) {
            // Compared with a tolerance because the shared gap comes from a division; the heights
            // below are not recalculated and must match exactly.
            EXPECT_DOUBLE_EQ(items[i]->Top(), k.want[i]) << i;
            EXPECT_EQ(items[i]->Height, k.heights[i]);
        }
        EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Distribute Vertically"));
    }
}

TEST_F(CanvasCommandsTest, TheStyleMenuOffersEveryStyleWithItsPreviewAndApplyingTakesTheKinds)
{
    auto title = std::make_shared<PrintStyle>();
    title->Name = QStringLiteral("Title");
    title->Type = QStringLiteral("Text");
    title->TextFont = QStringLiteral("DejaVu Sans");
    title->TextSize = 20;
    title->Bold = true;
    title->TextAlign = QStringLiteral("Center");
    title->FillColor = Color(200, 220, 255);
    title->LineColor = Color(10, 10, 10);
    title->LineWidth = 3;
    // Stored in the shared style table under its name, which is where the menu gets its rows and
    // where the tag of a row leads back to.
    DictStyles::Store(title->Name, title);

    const MenuItemRef menu = canvas->BuildStyleMenu();
    EXPECT_EQ(menu->Text, QStringLiteral("Styles"));
    // The style rows, then a separator and the way to the style editor.
    ASSERT_GE(menu->Count(), 2);
    const auto rows = menu->Children();
    EXPECT_EQ(rows[rows.size() - 2]->Text, QStringLiteral("-"));
    EXPECT_EQ(rows.back()->Text, QStringLiteral("Edit Styles\u2026"));
    EXPECT_TRUE(rows.back()->Enabled);
    QStringList tags;
    // The last two rows are the separator and the editor entry. Writing the bound as i + 2 < size
    // avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 2 < rows.size(); ++i) {
        tags << rows[i]->Tag.StringValue();
        // A style row has no text; its name travels in the tag and the icon is what the user sees.
        EXPECT_TRUE(rows[i]->Text.isEmpty());
    }
    EXPECT_TRUE(tags.contains(QStringLiteral("Title")));
    EXPECT_TRUE(tags.contains(QStringLiteral("DefaultStyle")));
    const MenuItemRef titleRow = rows[size_t(tags.indexOf(QStringLiteral("Title")))];
    ASSERT_FALSE(titleRow->Icon.isNull());
    // The corner pixel has the style's fill colour, so the preview is painted right up to its
    // edge.
    EXPECT_EQ(titleRow->Icon.pixel(0, 0), qRgb(200, 220, 255));
    // The rectangles' looks joined the table; opening again adds nothing.
    const int count = DictStyles::Count();
    canvas->BuildStyleMenu();
    EXPECT_EQ(DictStyles::Count(), count);

    // One item of each kind that matters: a text takes the font and alignment, the rectangle and
    // the oval take the line width, and the line takes nothing.
    auto text = item<PrintText>(body, 0, 80, 50, 14);
    auto oval = item<PrintOval>(body, 60, 80, 10, 10);
    auto line = item<PrintLine>(body, 80, 80, 10, 0);
    for (const PrintItemRef &i : PrintItemList{a, text, oval, line})
        i->Selected = true;
    const double lineWidthBefore = line->LineWidth;
    canvas->ApplyStyle(title);
    EXPECT_EQ(text->TextSize, 20);
    EXPECT_TRUE(text->Bold);
    // The style names its alignment as the word Center, while the item stores it as a number.
    EXPECT_EQ(text->Alignment, 2);
    EXPECT_EQ(a->LineWidth, 3);
    EXPECT_EQ(a->ZadaruStyle, QStringLiteral("Title"));
    EXPECT_EQ(oval->LineWidth, 3);
    EXPECT_EQ(line->LineWidth, lineWidthBefore);
    // One step, holding the looks before the style: undone, they come back,
    // and the report counts as changed until then.
    ASSERT_EQ(canvas->aroUndo.size(), 1u);
    EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Apply Style"));
    int texts = 0;
    for (const PrintBandRef &band : canvas->aroUndo.back()->Bands)
        for (const PrintItemRef &kept : band->Items())
            if (const auto keptText = std::dynamic_pointer_cast<PrintText>(kept)) {
                // Counted so that the checks inside the loop cannot pass merely because no text
                // was found in the step.
                ++texts;
                EXPECT_FALSE(keptText->Bold);
                EXPECT_NE(keptText->TextSize, 20);
            }
    EXPECT_EQ(texts, 1);

    // A selection of items that take no style changes nothing and records
    // nothing.
    for (const PrintItemRef &i : PrintItemList{a, text, oval})
        i->Selected = false;
    // Only the line is still selected, and since it takes no style the step count has to stay at
    // one.
    canvas->ApplyStyle(title);
    EXPECT_EQ(canvas->aroUndo.size(), 1u);
}

}  // namespace
