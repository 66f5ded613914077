/*
 * Checks the behaviour print items share through their base, from default geometry, naming and
 * cloning to text output, handle hit tests, moving, stacking and designer drawing. Tests build
 * items against a shared canvas, or with a null one where the canvas matters, and compare results
 * with fixed numbers. Naming rules are observed through the recorded dialogs, whose count runs on
 * through a test, so the order of SetUID calls matters there. Drawing is observed through a
 * recording surface, by its list of calls and by its pixels.
 */
#include "ItemFixture.h"

#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"

using namespace DEZ_PrintKit;

namespace {

// Adds two builders to the fixture. Items go into a band and the band into the canvas, which is
// the setting in which the tests expect a second item's name to count as taken.
class PrintItemTest : public ItemFixture {
protected:
    // A band on the canvas holding the given items.
    PrintBandRef bandOnCanvas(std::initializer_list<PrintItemRef> items)
    {
        auto band = std::make_shared<PrintBand>(&canvas);
        for (const PrintItemRef &item : items)
            band->AppendItem(item);
        canvas.Bands.push_back(band);
        return band;
    }
    std::shared_ptr<PrintText> text(const QString &uid)
    {
        auto t = std::make_shared<PrintText>(&canvas);
        // Stores the name without the checks SetUID makes, so preparing a test adds nothing to the
        // dialog count.
        t->SetUIDUnchecked(uid);
        return t;
    }
};

// PrintBarcode stands in for the base here. The default size of 100 by 14 at the origin is also
// relied on by the move test, which never sets a size itself.
TEST_F(PrintItemTest, NewItemHasTheBaseDefaults)
{
    PrintBarcode item(&canvas);
    EXPECT_EQ(item.Left, 0);
    EXPECT_EQ(item.Top(), 0);
    EXPECT_EQ(item.Width, 100);
    EXPECT_EQ(item.Height, 14);
    EXPECT_EQ(item.Right(), 100);
    EXPECT_EQ(item.Bottom(), 14);
    EXPECT_TRUE(item.Visible);
    EXPECT_FALSE(item.Locked);
    EXPECT_FALSE(item.Selected);
    EXPECT_TRUE(item.UID().isEmpty());
    EXPECT_EQ(item.ParentID, 0);
    EXPECT_EQ(item.FillColor, Color(255, 255, 255, 0));
    EXPECT_EQ(item.ForeColor, Color(0, 0, 0, 0));
    EXPECT_EQ(item.Designer, &canvas);
    EXPECT_EQ(item.Band(), nullptr);
}

TEST_F(PrintItemTest, UIDRulesOnTheMainThreadWithACanvas)
{
    auto a = text(QStringLiteral("A"));
    auto b = text(QStringLiteral("B"));
    bandOnCanvas({a, b});

    a->SetUID(QString());
    // An assertion that stops the test, because Last() is read next and needs a dialog to exist.
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("UID Cannot be Blank"));
    EXPECT_EQ(dialogs.Last().explanation, QStringLiteral("UID's must have a name."));
    EXPECT_EQ(a->UID(), QStringLiteral("A"));

    // Both spellings are refused, so names are compared without regard to case. Each refusal adds
    // one dialog to the blank one above, giving 1 + 2 = 3, and the old name stays in place.
    for (const QString &taken : {QStringLiteral("B"), QStringLiteral("b")}) {
        a->SetUID(taken);
        EXPECT_EQ(dialogs.Last().message, QStringLiteral("UID is not Unique"));
        EXPECT_EQ(dialogs.Last().explanation, QStringLiteral("That UID is not unique.  Reverting to the old UID."));
        EXPECT_EQ(a->UID(), QStringLiteral("A"));
    }
    EXPECT_EQ(dialogs.Count(), 3);

    a->SetUID(QStringLiteral("a"));  // the same name: no question asked
    a->SetUID(QStringLiteral("C"));
    EXPECT_EQ(a->UID(), QStringLiteral("C"));
    EXPECT_EQ(dialogs.Count(), 3);

    // A band may go without a UID; a fresh item takes any name unasked.
    auto band = std::make_shared<PrintBand>(&canvas);
    // The band gets a name first so that the blank passed next has something to replace.
    band->SetUIDUnchecked(QStringLiteral("Band1"));
    band->SetUID(QString());
    EXPECT_TRUE(band->UID().isEmpty());
    auto fresh = std::make_shared<PrintText>(&canvas);
    fresh->SetUID(QStringLiteral("B"));
    EXPECT_EQ(fresh->UID(), QStringLiteral("B"));
    EXPECT_EQ(dialogs.Count(), 3);
}

// The checks need both a canvas and the main thread. With either one absent, blanks and duplicates
// are stored silently and the dialog count stays at 0.
TEST_F(PrintItemTest, UIDIsStoredAsGivenWithoutACanvasOrOffTheMainThread)
{
    auto a = text(QStringLiteral("A"));
    auto b = text(QStringLiteral("B"));
    bandOnCanvas({a, b});

    PrintText loose(nullptr);
    loose.SetUIDUnchecked(QStringLiteral("X"));
    loose.SetUID(QString());
    EXPECT_TRUE(loose.UID().isEmpty());

    // The lambda captures by reference and the UIDs are read straight afterwards, so the test
    // depends on onWorker finishing the work before it returns. Item a takes "B" while b still
    // holds it, which would be refused on the main thread.
    onWorker([&] {
        a->SetUID(QStringLiteral("B"));
        b->SetUID(QString());
    });
    EXPECT_EQ(a->UID(), QStringLiteral("B"));
    EXPECT_TRUE(b->UID().isEmpty());
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(PrintItemTest, CloneCopiesTheSharedPropertiesAndStoresAnEmptyUIDUnchecked)
{
    auto band = bandOnCanvas({});
    PrintBarcode source(&canvas);
    // The source lives on the stack, so it is linked to the band directly instead of being
    // appended as a shared pointer.
    source.SetBand(band);
    source.Left = 3;
    source.SetTop(4);
    source.Width = 5;
    source.Height = 6;
    source.Locked = true;
    source.Selected = true;
    source.Visible = false;
    source.ParentID = 77;
    source.FillColor = Color(1, 2, 3, 4);
    source.ForeColor = Color(5, 6, 7, 8);
    source.SetUIDUnchecked(QStringLiteral("T1"));

    // Starts with no canvas and no band, so finding them afterwards proves that Clone copied them.
    // The name T1 then exists on both items without a dialog.
    PrintBarcode copy(nullptr);
    copy.Clone(source);
    EXPECT_EQ(copy.Designer, &canvas);
    EXPECT_EQ(copy.Band(), band);
    EXPECT_EQ(copy.UID(), QStringLiteral("T1"));
    EXPECT_EQ(source.UID(), QStringLiteral("T1"));
    EXPECT_EQ(copy.Left, 3);
    EXPECT_EQ(copy.Top(), 4);
    EXPECT_EQ(copy.Width, 5);
    EXPECT_EQ(copy.Height, 6);
    EXPECT_TRUE(copy.Locked);
    EXPECT_TRUE(copy.Selected);
    EXPECT_FALSE(copy.Visible);
    EXPECT_EQ(copy.ParentID, 77);
    EXPECT_EQ(copy.FillColor, Color(1, 2, 3, 4));
    EXPECT_EQ(copy.ForeColor, Color(5, 6, 7, 8));

    // An undo snapshot of an item without a UID opens no box.
    PrintBarcode blank(&canvas);
    PrintBarcode snapshot(&canvas);
    // The old name makes the overwrite visible. Sent through the checked SetUID, the blank would
    // have opened a dialog and left "old" in place.
    snapshot.SetUIDUnchecked(QStringLiteral("old"));
    snapshot.Clone(blank);
    EXPECT_TRUE(snapshot.UID().isEmpty());
    EXPECT_EQ(dialogs.Count(), 0);

    // Another kind copies the base and refuses the rest.
    PrintRect rect(&canvas);
    // The base part is copied before the cast fails, so a caller that catches the exception holds
    // a partly changed item. Here the rectangle already carries the name T1.
    EXPECT_THROW(rect.Clone(source), IllegalCastException);
    EXPECT_EQ(rect.UID(), QStringLiteral("T1"));
}

TEST_F(PrintItemTest, OutputNamesTheClassAndWritesLineBreaksAsBackslashN)
{
    PrintText item(nullptr);
    // Mixes both kinds of line break. CRLF and a lone LF each become one backslash followed by n,
    // so a CRLF must not come out as two breaks.
    item.Data = QStringLiteral("one\r\ntwo\nthree");
    const QString plain = item.Output(QString());
    EXPECT_TRUE(plain.startsWith(QStringLiteral("DEZ_PrintKit.PrintText||"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("Data^^one\\ntwo\\nthree"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("__Left^^0__"))) << plain.toStdString();
    EXPECT_FALSE(plain.contains(QLatin1Char('\n')));
    // A non-empty argument is put in front of the class name, joined by an ampersand.
    EXPECT_TRUE(item.Output(QStringLiteral("P")).startsWith(QStringLiteral("P&DEZ_PrintKit.PrintText||")));
}

TEST_F(PrintItemTest, SizingHandlesFoundAroundTheCornersInTheBandFrame)
{
    auto item = std::make_shared<PrintBarcode>(&canvas);
    item->Left = 10;
    item->SetTop(10);
    item->Width = 20;
    item->Height = 10;
    // The same point yields UpperLeft once the item has a band.
    EXPECT_EQ(item->OnItemSizingHandle(13, 130), QString());  // no band yet

    auto band = std::make_shared<PrintBand>(&canvas);
    band->SetTop(100);
    band->Index = 2;
    band->AppendItem(item);
    struct Case {
        int x, y;
        const char *handle;
    };
    // The cases place the corners at x 10 and 30 and y 130 and 140, with a reach of 3 each way,
    // ends included. So x 13 hits and 14 misses, x 7 hits and 6 misses, and at the bottom edge y
    // 137 hits while 136 misses.
    const Case cases[] = {{13, 130, "UpperLeft"}, {14, 130, ""},         {33, 143, "LowerRight"},
                          {27, 127, "UpperRight"}, {20, 125, ""},         {7, 127, "UpperLeft"},
                          {6, 127, ""},            {10, 146, ""},         {10, 143, "LowerLeft"},
                          {30, 137, "LowerRight"}, {30, 136, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(item->OnItemSizingHandle(c.x, c.y), QLatin1String(c.handle)) << c.x << "," << c.y;

    // Narrow item: the left column is tested first.
    item->Width = 4;
    // With width 4 the corners sit at x 10 and 14, so x 13 lies within 3 of both and the order of
    // the tests decides.
    EXPECT_EQ(item->OnItemSizingHandle(13, 130), QStringLiteral("UpperLeft"));
    // Band left counts too.
    band->Left = 100;
    EXPECT_EQ(item->OnItemSizingHandle(113, 130), QStringLiteral("UpperLeft"));
}

TEST_F(PrintItemTest, MoveTableOfCases)
{
    struct Case {
        const char *direction;
        double left, top;
        qint64 delta, limit;
        double wantLeft, wantTop;
    };
    // Up and Left add the signed delta and stop at 0: 3 - 5 gives 0, not -2. Right and Down cap
    // the step at the limit, so 10 with delta 5 and limit 2 gives 12. The limit does not hold back
    // Up, which goes from 8 to 7 with limit 0. Case is ignored and an unknown direction changes
    // nothing.
    const Case cases[] = {
        {"Up", 0, 3, -5, 0, 0, 0},        {"Left", 3, 0, -5, 3, 0, 0},   {"Right", 10, 0, 5, 2, 12, 0},
        {"Down", 0, 10, 5, 2, 0, 12},     {"Up", 0, 0.5, -1, 0, 0, 0},   {"up", 0, 8, -1, 0, 0, 7},
        {"Sideways", 4, 4, 9, 9, 4, 4},   {"RIGHT", 1, 1, 1, 100, 2, 1}, {"Down", 0, 1, -1, 5, 0, 0},
    };
    for (const Case &c : cases) {
        PrintBarcode item(nullptr);
        item.Left = c.left;
        item.SetTop(c.top);
        item.Move(QLatin1String(c.direction), c.delta, c.limit);
        EXPECT_EQ(item.Left, c.wantLeft) << c.direction;
        EXPECT_EQ(item.Top(), c.wantTop) << c.direction;
        EXPECT_EQ(item.Width, 100);
        EXPECT_EQ(item.Height, 14);
    }
}

TEST_F(PrintItemTest, StackingAndHitTests)
{
    auto p = std::make_shared<PrintBarcode>(nullptr);
    auto q = std::make_shared<PrintBarcode>(nullptr);
    auto r = std::make_shared<PrintBarcode>(nullptr);
    // The order of the list is the stacking order, back to front, so p cannot go back and r cannot
    // go forward.
    const PrintItemList list{p, q, r};
    EXPECT_FALSE(p->CanMoveBack(list));
    EXPECT_TRUE(q->CanMoveBack(list));
    EXPECT_TRUE(r->CanMoveBack(list));
    EXPECT_TRUE(p->CanMoveForward(list));
    EXPECT_TRUE(q->CanMoveForward(list));
    EXPECT_FALSE(r->CanMoveForward(list));
    EXPECT_FALSE(p->CanMoveBack({p}));
    EXPECT_FALSE(p->CanMoveForward({p}));
    // An item absent from the list must be refused too; a search result of -1 would pass a bare
    // comparison with the last index.
    EXPECT_FALSE(p->CanMoveForward({q, r}));

    struct Between {
        QPointF a, b, c;
        bool want;
    };
    // An offset of 2 counts as on the line and 3 does not: (5,8) is 3 off the diagonal, (5,2) is 2
    // off the flat line. The ends do not limit it, as (50,51) shows. On the steep line, (7,500) is
    // 300 off in height but only 2 across from x 5, and it still counts.
    const Between cases[] = {{{0, 0}, {10, 10}, {5, 6}, true},   {{0, 0}, {10, 10}, {50, 51}, true},
                             {{0, 0}, {10, 10}, {5, 8}, false},  {{5, 0}, {6, 100}, {7, 500}, true},
                             {{5, 0}, {5, 100}, {8, 50}, false}, {{0, 0}, {10, 0}, {5, 2}, true}};
    for (const Between &c : cases)
        EXPECT_EQ(PrintItem::IsBetween(c.a, c.b, c.c), c.want) << c.c.x() << "," << c.c.y();

    PrintBarcode big(nullptr);
    big.Width = 200;
    big.Height = 200;
    const QRectF inside(50, 50, 10, 10);
    EXPECT_TRUE(big.Intersects(&inside));
    // Partial overlap is enough for a selection; only the part from 0 to 5 is shared.
    const QRectF corner(-5, -5, 10, 10);
    EXPECT_TRUE(big.InSelection(&corner));
    const QRectF away(300, 300, 10, 10);
    EXPECT_FALSE(big.Intersects(&away));
    EXPECT_FALSE(big.Intersects(nullptr));

    PrintBand band(nullptr);
    band.Width = 500;
    band.Height = 500;
    band.Left = -1;
    band.SetTop(-1);
    EXPECT_TRUE(big.InBand(band));
    // Now the left edges coincide at 0, and touching edges do not count as inside.
    band.Left = 0;
    EXPECT_FALSE(big.InBand(band));
}

// The handle squares of a side among the calls (outlines are drawn as thin
// fills too).
QStringList squares(const RecordingSurface &g, int side)
{
    QStringList found;
    for (const QString &call : g.CallsOf(QStringLiteral("FillRect"))) {
        // A recorded call reads as name, x, y, width, height, so parts 3 and 4 are the size. The
        // length test comes first to keep those reads in range.
        const QStringList parts = call.split(QLatin1Char(' '));
        if (parts.size() >= 5 && parts[3] == QString::number(side) && parts[4] == QString::number(side))
            found << call;
    }
    return found;
}

TEST_F(PrintItemTest, DesignerFramesAndHandles)
{
    RecordingSurface g(300, 200);
    PrintText selectedLocked(&canvas);
    selectedLocked.Left = 10;
    selectedLocked.SetTop(20);
    selectedLocked.Width = 50;
    selectedLocked.Height = 14;
    selectedLocked.Selected = true;
    selectedLocked.Locked = true;
    // A locked text still shows its outline when selected, but offers no handles.
    selectedLocked.DrawSelectionRect(g, 1);
    EXPECT_EQ(g.CallsOf(QStringLiteral("DrawRect")).size(), 1);
    EXPECT_TRUE(squares(g, 6).isEmpty());
    EXPECT_EQ(g.ForeColor(), QColor(Qt::black));

    RecordingSurface g2(300, 200);
    PrintRect rect(&canvas);
    rect.Left = 10;
    rect.SetTop(20);
    rect.Width = 50;
    rect.Height = 30;
    rect.Selected = true;
    rect.DrawSelectionRect(g2, 1);
    EXPECT_EQ(g2.CallsOf(QStringLiteral("DrawRect")).size(), 0);
    // Each square is centred on a corner, so 3 is taken off. Corners at x 10 and 60 and y 20 and
    // 50 give 7, 57, 17 and 47, left column first and top before bottom.
    const QStringList handles = squares(g2, 6);
    ASSERT_EQ(handles.size(), 4);
    EXPECT_TRUE(handles[0].startsWith(QStringLiteral("FillRect 7 17 6 6")));
    EXPECT_TRUE(handles[1].startsWith(QStringLiteral("FillRect 7 47 6 6")));
    EXPECT_TRUE(handles[2].startsWith(QStringLiteral("FillRect 57 17 6 6")));
    EXPECT_TRUE(handles[3].startsWith(QStringLiteral("FillRect 57 47 6 6")));
    EXPECT_EQ(g2.ForeColor(), QColor(47, 38, 250));
    // The handle squares are painted in the handle blue.
    EXPECT_EQ(g2.Image().pixelColor(8, 18), QColor(47, 38, 250));

    RecordingSurface g3(300, 200);
    // Coordinates lose their fraction before scaling: 10.7 becomes 10, times 2 is 20, minus half
    // of the 12 wide handle is 14. Scaling first would give 21 and then 15. The last two numbers
    // are the end point, and unlike the text, a locked line keeps its handles.
    PrintLine line(10.7, 20.2, 100, 50, &canvas);
    line.Selected = true;
    line.Locked = true;
    line.DrawSelectionRect(g3, 2);
    const QStringList ends = g3.CallsOf(QStringLiteral("FillRect"));
    ASSERT_EQ(ends.size(), 2);
    EXPECT_TRUE(ends[0].startsWith(QStringLiteral("FillRect 14 34 12 12"))) << ends[0].toStdString();
    EXPECT_TRUE(ends[1].startsWith(QStringLiteral("FillRect 194 94 12 12"))) << ends[1].toStdString();

    // The boundary frame leaves the fore colour as it found it.
    RecordingSurface g4(300, 200);
    g4.SetForeColor(QColor(Qt::red));
    selectedLocked.Selected = false;
    selectedLocked.DrawBoundaryRect(g4, 1);
    EXPECT_EQ(g4.ForeColor(), QColor(Qt::red));
    EXPECT_EQ(g4.CallsOf(QStringLiteral("DrawRect")).size(), 1);
    EXPECT_EQ(g4.Image().pixelColor(10, 25), QColor(167, 167, 167));

    // A selected item never gets the grey frame; an unselected line none at
    // all; a selected band nothing from these operations.
    RecordingSurface g5(300, 200);
    PrintLine plain(0, 0, 10, 10, &canvas);
    // The qualified call bypasses any override and runs the base Draw itself.
    plain.PrintItem::Draw(g5, 1);
    PrintBand band(&canvas);
    band.Selected = true;
    band.DrawSelectionRect(g5, 1);
    band.DrawBoundaryRect(g5, 1);
    EXPECT_TRUE(g5.CallsOf(QStringLiteral("DrawRect")).isEmpty());
    EXPECT_TRUE(g5.CallsOf(QStringLiteral("FillRect")).isEmpty());

    // An unselected item without a canvas cannot ask about boundaries.
    PrintText loose(nullptr);
    EXPECT_THROW(loose.PrintItem::Draw(g5, 1), NilObjectException);
}

}  // namespace
