// The canvas's context menus over a real SQLite schema: which menu a
// right-click gets, its entries and their states, and what a chosen entry
// does.

#include "CanvasFixture.h"

#include "platform/SQLiteDatabase.h"
#include "reports/definition/items/PrintImage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using namespace DEZ_PrintKit;

// Builds the canvas's context menu at chosen points and compares its entries, their enabled states
// and the effect of choosing them. SetUp creates a small SQLite file and loads its schema into the
// wrapper given to the canvas, because no menu is built without a connection. The tests select
// objects, call menuAt to hover and build, then pass an entry to ContextualMenuAction. Enabled
// states are fixed when the menu is built, so a test has to build it again after the selection or
// the clipboard changes.
QStringList texts(const MenuItemRef &menu)
{
    QStringList out;
    for (const MenuItemRef &row : menu->Children())
        out << row->Text;
    return out;
}

class CanvasContextMenuTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        header = band(QStringLiteral("Header"), 40);
        body = band(QStringLiteral("Body"), 100);
        a = item(body, 20, 30, 100, 40);
        b = item(body, 200, 10, 50, 20);
        paint();

        // The table gets its own folder and file. One table with two columns is enough for the
        // field submenu, and its names turn up in the expected texts below.
        const QString path = TestEnvironment::NewFolder(QStringLiteral("menu")) + QStringLiteral("/time.db");
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        // A fatal failure inside SetUp makes the test framework skip the test body, so no test
        // runs against a half-built schema.
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, duration INTEGER);")));
        // Closed before the wrapper opens the same file by its path to read the schema.
        db.Close();
        wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(path);
        wrapper->LoadSchema(nullptr, false);
        canvas->oDBWrapper = wrapper;
    }

    // Hover at the band-relative point, then build the menu there.
    MenuItemRef menuAt(const QPoint &control)
    {
        // The hover has to come first, because entries such as the stacking commands and Minimize
        // Band Size depend on the band under the pointer.
        move(control);
        auto base = MenuItem::New(QString());
        // Entries are added to base, while the return value says whether there is a menu to show.
        // Both are kept, since a refused menu must also leave base empty.
        built = canvas->ConstructContextualMenu(base, control.x(), control.y());
        return base;
    }

    // Searches the direct children only, by exact text, and returns null when there is no match.
    // Entries inside a submenu need a second call on that submenu, and style rows cannot be found
    // this way because their text is empty.
    MenuItemRef find(const MenuItemRef &menu, const QString &text)
    {
        for (const MenuItemRef &row : menu->Children())
            if (row->Text == text)
                return row;
        return nullptr;
    }

    PrintBandRef header, body;
    std::shared_ptr<PrintRect> a, b;
    DID_UdadezodEro::DBWrapperRef wrapper;
    bool built = false;
};

TEST_F(CanvasContextMenuTest, WithBandsOnlySelectedAClickInABandGetsTheBandMenu)
{
    // Header is selected in the second pass although the click is in Body. The menu is the same
    // both times, so a selected band does not count as a selected object.
    for (const bool bandSelected : {false, true}) {
        header->Selected = bandSelected;
        const MenuItemRef menu = menuAt(inBand(body, 300, 80));
        ASSERT_TRUE(built);
        EXPECT_EQ(texts(menu), (QStringList{"Add Field", "-", "Add Text", "Add Picture", "Add Rect", "Add Oval", "-",
                                            "Edit Bands", "-", "Minimize Band Size", "-", "Cut", "Copy", "Paste",
                                            "Delete"}));
        // The click is remembered in canvas coordinates, not relative to the band: 300 is added to
        // the band's left, and 80 to its top together with a further 10.
        EXPECT_EQ(canvas->DownX, int(body->Left) + 300);
        EXPECT_EQ(canvas->DownY, int(body->Top()) + 10 + 80);
        // Insert entries carry a name as well as a text, while plain commands such as Minimize
        // Band Size leave the name empty.
        EXPECT_EQ(find(menu, QStringLiteral("Add Text"))->Name, QStringLiteral("Add Text"));
        EXPECT_TRUE(find(menu, QStringLiteral("Minimize Band Size"))->Name.isEmpty());
        const MenuItemRef fields = menu->Child(0);
        ASSERT_EQ(texts(fields), QStringList{"Tables"});
        // The path is Add Field, Tables, then the table. The entries below it carry table and
        // column joined by a dot as their name.
        const MenuItemRef entries = fields->Child(0)->Child(0);
        EXPECT_EQ(entries->Text, QStringLiteral("entries"));
        QStringList names;
        for (const MenuItemRef &field : entries->Children())
            names << field->Name;
        // Sorted so that the test does not depend on the order in which the schema lists the
        // columns.
        names.sort();
        EXPECT_EQ(names, (QStringList{"entries.duration", "entries.id"}));
    }
}

TEST_F(CanvasContextMenuTest, NoMenuWithoutAConnectionOrOutsideEveryBand)
{
    menuAt(pixel(300, 700));
    EXPECT_FALSE(built);
    // The title strip is in no band's content area.
    menuAt(pixel(300, 63));
    EXPECT_FALSE(built);
    // With the connection gone, even the point in Body that gets a menu in the other tests gets
    // none.
    canvas->oDBWrapper = nullptr;
    const MenuItemRef none = menuAt(inBand(body, 300, 80));
    EXPECT_FALSE(built);
    EXPECT_EQ(none->Count(), 0);
}

TEST_F(CanvasContextMenuTest, TwoSelectedObjectsGetTheSelectionMenuWithLabelsOnlyForFields)
{
    // Two selected rectangles switch to the menu for several objects, which has no stacking or
    // Styles entries.
    a->Selected = b->Selected = true;
    MenuItemRef menu = menuAt(inBand(body, 300, 80));
    ASSERT_TRUE(built);
    const QStringList plain{"Duplicate", "Align Left Edges", "Align Top Edges", "Align Right Edges",
                            "Align Bottom Edges", "Distribute Horizontally", "Distribute Vertically"};
    const QStringList edits{"-", "Cut", "Copy", "Paste", "Delete"};
    EXPECT_EQ(texts(menu), plain + edits);

    // One field among the three selected objects is enough to add the label entries, and they go
    // between the layout commands and the edit commands.
    auto field = item<PrintField>(body, 300, 5, 60, 14);
    field->Selected = true;
    menu = menuAt(inBand(body, 300, 80));
    const QStringList withLabels = plain + QStringList{"-", "Create Field Labels Left", "Create Field Labels Above",
                                                       "Create Field Labels In Header"};
    EXPECT_EQ(texts(menu), withLabels + edits);
}

TEST_F(CanvasContextMenuTest, TheObjectMenuEnablesStackingByThePlaceInTheBandUnderThePointer)
{
    auto c = item(body, 400, 10, 20, 20);
    struct Case {
        std::shared_ptr<PrintRect> selected;
        bool forward, back;
    };
    // Items are listed in creation order and the last one is in front. So a, at index 0, can only
    // go forward, c, at index 2, can only go back, and b can do both.
    const Case cases[] = {{a, true, false}, {b, true, true}, {c, false, true}};
    for (const Case &k : cases) {
        a->Selected = b->Selected = c->Selected = false;
        k.selected->Selected = true;
        const MenuItemRef menu = menuAt(inBand(body, 300, 80));
        ASSERT_TRUE(built);
        // The point 300, 80 lies on none of the three items, so the item the menu acts on comes
        // from the selection and not from what is under the pointer.
        EXPECT_EQ(canvas->oHoverOverItem, k.selected);
        EXPECT_EQ(texts(menu), (QStringList{"Move Forward", "Move Backward", "Move To Front", "Move To Back", "-",
                                            "Duplicate", "-", "Styles", "-", "Cut", "Copy", "Paste", "Delete"}));
        EXPECT_EQ(menu->Child(0)->Enabled, k.forward);
        EXPECT_EQ(menu->Child(1)->Enabled, k.back);
        EXPECT_EQ(menu->Child(2)->Enabled, k.forward);
        EXPECT_EQ(menu->Child(3)->Enabled, k.back);
    }
    // Over another band the item is not in that band's list.
    const MenuItemRef over = menuAt(inBand(header, 300, 20));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(over->Child(i)->Enabled) << i;
}

TEST_F(CanvasContextMenuTest, AFieldAloneAddsTheMultipleFieldAndSingleLabelEntries)
{
    // A single field gets the stacking menu plus its own entries. The label texts are singular
    // here and plural for several objects, so code that matches on the text must know both forms.
    auto field = item<PrintField>(body, 300, 5, 60, 14);
    field->Selected = true;
    const MenuItemRef menu = menuAt(inBand(body, 300, 80));
    EXPECT_EQ(texts(menu), (QStringList{"Move Forward", "Move Backward", "Move To Front", "Move To Back", "-",
                                        "Duplicate", "Create Multiple Fields on Right", "-", "Create Field Label Left",
                                        "Create Field Label Above", "Create Field Label In Header", "-", "Styles",
                                        "-", "Cut", "Copy", "Paste", "Delete"}));
}

TEST_F(CanvasContextMenuTest, CutCopyPasteAndDeleteAreThereAndAct)
{
    // A band's menu has nothing to cut, copy or delete.
    header->Selected = true;
    MenuItemRef menu = menuAt(inBand(body, 300, 80));
    // The entries are present but disabled, so the menu keeps its shape and only the states
    // differ.
    for (const char *text : {"Cut", "Copy", "Delete"})
        EXPECT_FALSE(find(menu, QString::fromLatin1(text))->Enabled) << text;
    header->Selected = false;

    a->Selected = true;
    menu = menuAt(inBand(body, 300, 80));
    for (const char *text : {"Cut", "Copy", "Delete"})
        EXPECT_TRUE(find(menu, QString::fromLatin1(text))->Enabled) << text;
    // Two at this point. Paste makes it three, Delete brings it back to two, and Cut leaves one.
    const qsizetype count = body->Items().size();
    canvas->ContextualMenuAction(find(menu, QStringLiteral("Copy")));
    // Built again because Paste was given its state before the copy reached the clipboard.
    menu = menuAt(inBand(body, 300, 80));
    ASSERT_TRUE(find(menu, QStringLiteral("Paste"))->Enabled);
    canvas->ContextualMenuAction(find(menu, QStringLiteral("Paste")));
    EXPECT_EQ(qsizetype(body->Items().size()), count + 1);

    // Delete takes the selected items (the pasted copy) away.
    menu = menuAt(inBand(body, 300, 80));
    canvas->ContextualMenuAction(find(menu, QStringLiteral("Delete")));
    // Back to the old count, which shows that after a paste only the new copy is selected. Had the
    // original stayed selected, Delete would have taken both.
    EXPECT_EQ(qsizetype(body->Items().size()), count);
    // Cut: gone from the band, ready to paste.
    b->Selected = true;
    menu = menuAt(inBand(body, 300, 80));
    canvas->ContextualMenuAction(find(menu, QStringLiteral("Cut")));
    // Exactly one item is gone, so b was the only item selected when Cut ran.
    EXPECT_EQ(qsizetype(body->Items().size()), count - 1);
}

TEST_F(CanvasContextMenuTest, ChosenEntriesActOnTheSelectionAndReport)
{
    auto c = item(body, 400, 10, 20, 20);
    // Stacking: "Move To Front" on the first item.
    a->Selected = true;
    MenuItemRef menu = menuAt(inBand(body, 300, 80));
    const int before = selectionChanges;
    // Child 2 is Move To Front. The order a, b, c becomes b, c, a, since the front is the end of
    // the list.
    EXPECT_FALSE(canvas->ContextualMenuAction(menu->Child(2)));
    EXPECT_EQ(body->Items().back(), a);
    EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Move To Front"));
    // One report per action, although the set of selected items has not changed.
    EXPECT_EQ(selectionChanges, before + 1);

    // Alignment by the entry's text, in any letter case.
    a->Selected = b->Selected = c->Selected = true;
    // The entry is made by hand rather than taken from a menu, which shows that the action depends
    // on the text alone.
    canvas->ContextualMenuAction(MenuItem::New(QStringLiteral("align top edges")));
    // The tops were 30, 10 and 10, so the smallest, 10, becomes the line.
    EXPECT_EQ(a->Top(), 10);
    EXPECT_EQ(b->Top(), 10);
    EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Align Top Edges"));

    // Minimize Band Size works on the band under the pointer.
    a->Selected = b->Selected = c->Selected = false;
    menu = menuAt(inBand(body, 300, 80));
    canvas->ContextualMenuAction(find(menu, QStringLiteral("Minimize Band Size")));
    // The band shrinks to its lowest item edge. After the alignment that is a, with 10 + 40 = 50;
    // at its old top of 30 the result would have been 70.
    EXPECT_EQ(body->Height, 50);
    EXPECT_EQ(canvas->aroUndo.back()->Action, QStringLiteral("Minimize Band Size"));

    // Nothing chosen: nothing happens, nothing is reported.
    const int reports = selectionChanges;
    EXPECT_FALSE(canvas->ContextualMenuAction(nullptr));
    EXPECT_EQ(selectionChanges, reports);
}

TEST_F(CanvasContextMenuTest, AStyleEntryAppliesItsStyleAndAnUnknownTagChangesNothing)
{
    auto style = std::make_shared<PrintStyle>();
    style->Name = QStringLiteral("Thick");
    style->LineWidth = 5;
    style->FillColor = Color(1, 2, 3);
    // It has to be in the table before the menu is built, because the rows are made at that
    // moment.
    DictStyles::Store(style->Name, style);
    a->Selected = true;
    const MenuItemRef menu = menuAt(inBand(body, 300, 80));
    MenuItemRef styles;
    for (const MenuItemRef &row : menu->Children())
        if (row->Text == QStringLiteral("Styles"))
            styles = row;
    ASSERT_NE(styles, nullptr);
    MenuItemRef thick;
    // Matched by tag, since a style row carries its name there and shows no text.
    for (const MenuItemRef &row : styles->Children())
        if (row->Tag.StringValue() == QStringLiteral("Thick"))
            thick = row;
    ASSERT_NE(thick, nullptr);
    canvas->ContextualMenuAction(thick);
    EXPECT_EQ(a->LineWidth, 5);
    EXPECT_EQ(a->ZadaruStyle, QStringLiteral("Thick"));

    auto missing = MenuItem::New(QString());
    missing->Tag = Variant(QStringLiteral("No Such Style"));
    const int reports = selectionChanges;
    canvas->ContextualMenuAction(missing);
    EXPECT_EQ(a->ZadaruStyle, QStringLiteral("Thick"));
    // A tag that names no stored style leaves the item as it was, yet the action still raises its
    // selection report.
    EXPECT_EQ(selectionChanges, reports + 1);
}

TEST_F(CanvasContextMenuTest, TheStylesSubmenuEndsWithTheWayToTheStyleEditor)
{
    int asked = 0;
    // The canvas does not open the editor itself but calls this callback, so a counter can stand
    // in for the host.
    canvas->EditStyles = [&asked] { ++asked; };
    a->Selected = true;
    const MenuItemRef styles = find(menuAt(inBand(body, 300, 80)), QStringLiteral("Styles"));
    ASSERT_NE(styles, nullptr);
    // At least one style row, the separator and the editor entry, which also keeps the two lookups
    // from the end within range.
    ASSERT_GE(styles->Count(), 3);
    EXPECT_EQ(styles->Child(styles->Count() - 2)->Text, QStringLiteral("-"));
    const MenuItemRef edit = styles->Child(styles->Count() - 1);
    EXPECT_EQ(edit->Text, QStringLiteral("Edit Styles\u2026"));
    EXPECT_TRUE(edit->Enabled);
    const double width = a->LineWidth;
    const QString style = a->ZadaruStyle;
    // The editor entry sits among the style rows, so it has to be recognised before the action
    // looks for a style to apply or a field to add.
    canvas->ContextualMenuAction(edit);
    EXPECT_EQ(asked, 1);
    // Asking for the editor applies no style and adds no field.
    EXPECT_EQ(a->LineWidth, width);
    EXPECT_EQ(a->ZadaruStyle, style);
    EXPECT_EQ(body->Items().size(), 2u);
    EXPECT_TRUE(canvas->aroUndo.empty());
    // Without a host nothing is asked and nothing breaks.
    canvas->EditStyles = nullptr;
    canvas->ContextualMenuAction(edit);
    EXPECT_EQ(asked, 1);
}

}  // namespace
