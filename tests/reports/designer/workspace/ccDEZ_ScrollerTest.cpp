// The designer workspace on the X server: its controls, the schema and
// object tree built folder by folder from a real database and the canvas's
// bands, adding items from the tree, and the selection kept the same in the
// tree and on the canvas.

#include "WorkspaceFixture.h"

#include "reports/data/DID_UdadezodEro/FieldInfo.h"
#include "reports/data/DID_UdadezodEro/TableViewInfo.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/SCScrollBar.h"
#include "reports/designer/canvas/imSplitter.h"

#include <QFontMetricsF>
#include <QKeyEvent>

namespace {

using namespace DesignerWindows;
using namespace DEZ_PrintKit;

using WorkspaceTest = WorkspaceFixture;

// Checks the layout twice: as constructed, at its default size and never shown, and then as shown
// at the fixture's 800 by 500 and changed by a splitter move and a resize.
TEST_F(WorkspaceTest, ControlsKeepTheirPlacesAndTheSplitterMovesTreeAndCanvasTogether)
{
    ccDEZ_Scroller fresh;
    EXPECT_EQ(fresh.size(), QSize(568, 300));
    // Canvas and scroll bars overlap by one pixel: the canvas ends at x 241 + 312 = 553 while the
    // vertical bar starts at 552, and it ends at y 285 while the horizontal bar starts at 284.
    EXPECT_EQ(fresh.Designer()->geometry(), QRect(241, 0, 312, 285));
    EXPECT_EQ(fresh.VScroll()->geometry(), QRect(552, 0, 16, 284));
    EXPECT_EQ(fresh.HScroll()->geometry(), QRect(241, 284, 311, 16));
    EXPECT_EQ(fresh.lbSchema()->geometry(), QRect(0, 0, 230, 300));
    EXPECT_EQ(fresh.imSplitter1()->geometry(), QRect(230, 0, 10, 300));
    EXPECT_EQ(fresh.Designer()->HScrollBarName, QStringLiteral("HScroll"));
    EXPECT_EQ(fresh.VScroll()->pageStep(), 20);
    EXPECT_EQ(fresh.lbSchema()->RowCount(), 0);

    showWithInspector();
    EXPECT_TRUE(canvas->Initialized);
    // The canvas found its bars by name.
    EXPECT_EQ(canvas->hScrollBar, ws->HScroll());
    EXPECT_EQ(canvas->vScrollBar, ws->VScroll());
    EXPECT_EQ(ws->imSplitter1()->MinBeforeArea, 40);
    EXPECT_EQ(ws->imSplitter1()->MinAfterArea, 400);
    // The size follows the window: 544 by 485 here. The left edge of 241 is the tree's 230, the
    // splitter's 10 and one pixel more.
    EXPECT_EQ(canvas->geometry(), QRect(241, 0, 800 - 15 - 241, 500 - 15));
    EXPECT_EQ(ws->VScroll()->geometry(), QRect(800 - 16, 0, 16, 500 - 16));
    EXPECT_EQ(ws->HScroll()->geometry(), QRect(241, 500 - 16, 800 - 16 - 241, 16));
    EXPECT_EQ(ws->lbSchema()->height(), 500);

    // Moving by -50 takes the tree from 230 to 180, well above the minimum of 40, and shifts the
    // left edges of canvas and horizontal bar from 241 to 191. The vertical bar stays at the right
    // edge.
    ws->imSplitter1()->MoveSplitter(-50, 0);
    EXPECT_EQ(ws->lbSchema()->width(), 180);
    EXPECT_EQ(canvas->x(), 191);
    EXPECT_EQ(ws->HScroll()->x(), 191);
    EXPECT_EQ(ws->VScroll()->x(), 800 - 16);
    // A resize keeps the splitter's division.
    ws->resize(900, 520);
    // A shown X11 window exchanges events with the server after a resize, so the geometry is read
    // only once things have settled.
    Settle();
    EXPECT_EQ(ws->lbSchema()->geometry(), QRect(0, 0, 180, 520));
    // The canvas takes up all the growth, to 694 by 505, while the tree keeps the width of 180 the
    // splitter gave it.
    EXPECT_EQ(canvas->geometry(), QRect(191, 0, 900 - 15 - 191, 520 - 15));
}

// Loads the tree three times on one canvas, with a connected wrapper, an unconnected one and none,
// so each load must also clear away the rows of the one before.
TEST_F(WorkspaceTest, TheTopLevelFollowsTheConnection)
{
    ws->LoadObjectList();
    EXPECT_EQ(rowTexts(), (QStringList{"Objects", "Constants", "Tables", "Views", "Report"}));
    for (int row = 0; row < 5; ++row) {
        EXPECT_TRUE(ws->lbSchema()->IsFolder(row));
        EXPECT_FALSE(ws->lbSchema()->Expanded(row));
        EXPECT_EQ(ws->lbSchema()->CellTag(row).StringValue(), ws->lbSchema()->Cell(row));
    }
    // Without views the folder is left out; without a connection nothing.
    auto noViews = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    // Such a wrapper has neither connected nor loaded a schema, so Tables goes missing along with
    // Views. Objects, Constants and Report need no schema and stay.
    canvas->oDBWrapper = noViews;
    ws->LoadObjectList();
    EXPECT_EQ(rowTexts(), (QStringList{"Objects", "Constants", "Report"}));
    // A null wrapper empties the tree completely; even Report goes, although the canvas is still
    // there.
    canvas->oDBWrapper = nullptr;
    ws->LoadObjectList();
    EXPECT_EQ(ws->lbSchema()->RowCount(), 0);
}

// Opens each folder in turn and checks captions and tags. The tags matter as much as the texts,
// because they tell what a row stands for and lead back to the model object behind it.
TEST_F(WorkspaceTest, FoldersBuildTheirRowsWhenOpened)
{
    wrapper->Constants()->SetValue(QStringLiteral("Company"), QStringLiteral("Acme"));
    // An empty value still gets a row, whose caption keeps the colon and the space after it.
    wrapper->Constants()->SetValue(QStringLiteral("Empty"), QString());
    const auto body = addBand(QStringLiteral("Body"));
    addBand(QStringLiteral("Break"));
    addBand(QStringLiteral("Break"));
    ws->LoadObjectList();

    expand(QStringLiteral("Objects"));
    const QStringList palette{"Text", "Image", "Line", "Rect", "Oval", "Barcode"};
    const QStringList newItems{"New Text", "New Image", "New Line", "New Rect", "New Oval", "New Barcode"};
    for (int i = 0; i < 6; ++i) {
        // Objects is row 0, so its six children are rows 1 to 6: index 4 gives row 5, Oval.
        const int row = 1 + i;
        EXPECT_EQ(ws->lbSchema()->Cell(row), palette[i]);
        // The row tag holds the text that a drag of this row later carries, and the cell tag holds
        // the row's kind.
        EXPECT_EQ(ws->lbSchema()->RowTag(row).StringValue(), newItems[i]);
        EXPECT_EQ(ws->lbSchema()->CellTag(row).StringValue(), QStringLiteral("NewItem"));
        EXPECT_FALSE(ws->lbSchema()->RowPicture(row).isNull());
        EXPECT_FALSE(ws->lbSchema()->IsFolder(row));
    }
    expand(QStringLiteral("Constants"));
    const int company = rowOf(QStringLiteral("Company: Acme"));
    // Without the assertion a missing row, -1, would turn company + 1 into row 0 and check the
    // wrong row.
    ASSERT_GE(company, 0);
    EXPECT_EQ(ws->lbSchema()->Cell(company + 1), QStringLiteral("Empty: "));
    EXPECT_EQ(ws->lbSchema()->RowTag(company + 1).StringValue(), QStringLiteral("Empty: "));
    EXPECT_TRUE(ws->lbSchema()->CellTag(company).StringValue().isEmpty());

    expand(QStringLiteral("Tables"));
    // Table rows are folders themselves and exist only once Tables is open, so the order of these
    // two calls matters.
    expand(QStringLiteral("entries"));
    const int entries = rowOf(QStringLiteral("entries"));
    // Bare column names in the model's own order, each tagged with its column.
    QStringList columns, modelOrder;
    for (const auto &table : wrapper->ListTables())
        if (table->Name == QStringLiteral("entries"))
            for (const auto &field : table->ListFields())
                modelOrder << field->FieldName;
    // The loop below reads exactly five rows, one for each column in the CREATE TABLE statement.
    // The expected order is taken from the schema, so the test doesn't depend on how the wrapper
    // sorts columns.
    ASSERT_EQ(modelOrder.size(), 5);
    for (int row = entries + 1; row <= entries + 5; ++row) {
        columns << ws->lbSchema()->Cell(row);
        EXPECT_EQ(ws->lbSchema()->CellTag(row).StringValue(), QStringLiteral("Field"));
        const auto field = ws->lbSchema()->RowTag(row).ObjectAs<DID_UdadezodEro::FieldInfo>();
        ASSERT_TRUE(field);
        // The caption is the bare column, such as duration, while the tagged field knows its table
        // and answers entries.duration.
        EXPECT_EQ(field->GetFullName(), QStringLiteral("entries.") + columns.last());
    }
    EXPECT_EQ(columns, modelOrder);
    expand(QStringLiteral("Views"));
    EXPECT_GE(rowOf(QStringLiteral("long_entries")), 0);

    // Two break bands: two rows of one text, each with its own band.
    expand(QStringLiteral("Report"));
    const QStringList texts = rowTexts();
    EXPECT_EQ(texts.count(QStringLiteral("Break {Band}")), 2);
    const int firstBreak = int(texts.indexOf(QStringLiteral("Break {Band}")));
    // The captions and UIDs are equal, so only the tagged object tells the two rows apart. They
    // are neighbours because the bands were added one after the other and neither is open.
    EXPECT_NE(ws->lbSchema()->RowTag(firstBreak).ObjectAs<PrintBand>(),
              ws->lbSchema()->RowTag(firstBreak + 1).ObjectAs<PrintBand>());
    EXPECT_EQ(ws->lbSchema()->CellTag(firstBreak).StringValue(), QStringLiteral("Bands"));

    // Item rows in the band's order, labelled by kind.
    addItem<PrintLine>(body, QStringLiteral("Line1"));
    auto field = addItem<PrintField>(body, QStringLiteral("entries.entry"));
    field->Data = QStringLiteral("entries.entry");
    addItem<PrintBarcode>(body, QStringLiteral("Barcode1"));
    auto text = addItem<PrintText>(body, QStringLiteral("Text1"));
    text->Data = QStringLiteral("Hello");
    auto constant = addItem<PrintConstant>(body, QStringLiteral("Const1"));
    constant->Data = QStringLiteral("Company");
    addItem<PrintImage>(body, QStringLiteral("Image1"));
    addItem<PrintOval>(body, QStringLiteral("Oval1"));
    addItem<PrintRect>(body, QStringLiteral("Rect1"));
    // The items were added while Body was closed. Opening it builds the rows from the band as it
    // stands, so no reload is needed.
    expand(QStringLiteral("Body {Band}"));
    const int bodyRow = rowOf(QStringLiteral("Body {Band}"));
    // Line, image, oval and rectangle show their kind in braces; field, text and constant show
    // their data instead. The barcode, given no data here, shows its UID alone.
    EXPECT_EQ(rowTexts().mid(bodyRow + 1, 8),
              (QStringList{"Line1 {Line}", "entries.entry {Field: entries.entry}", "Barcode1", "Text1 {Hello}",
                           "Const1 {Company}", "Image1 {Image}", "Oval1 {Oval}", "Rect1 {Rectangle}"}));
    EXPECT_EQ(ws->lbSchema()->CellTag(bodyRow + 1).StringValue(), QStringLiteral("Item"));

    // Collapsing drops the rows; reopening shows the model as it is now.
    ws->lbSchema()->SetExpanded(rowOf(QStringLiteral("Tables")), false);
    EXPECT_EQ(rowOf(QStringLiteral("entries")), -1);
    ws->lbSchema()->SetExpanded(rowOf(QStringLiteral("Objects")), false);
    ws->lbSchema()->SetExpanded(rowOf(QStringLiteral("Constants")), false);
    ws->lbSchema()->SetExpanded(rowOf(QStringLiteral("Views")), false);
    ws->lbSchema()->SetExpanded(rowOf(QStringLiteral("Report")), false);
    // All five top folders are closed by now, so the reload must bring back five rows, even though
    // entries and Body were open inside theirs.
    ws->LoadObjectList();
    EXPECT_EQ(ws->lbSchema()->RowCount(), 5);
}

// Opens folders on two levels, reloads, and compares the whole list of rows, so a folder that
// wrongly closed, opened or moved would show up.
TEST_F(WorkspaceTest, AReloadKeepsOpenWhatWasOpen)
{
    const auto body = addBand(QStringLiteral("Body"));
    addItem<PrintLine>(body, QStringLiteral("Line1"));
    ws->LoadObjectList();
    expand(QStringLiteral("Tables"));
    expand(QStringLiteral("entries"));
    expand(QStringLiteral("Report"));
    expand(QStringLiteral("Body {Band}"));
    const QStringList before = rowTexts();
    // Guards the insertion below: a missing row would give -1 + 1 = 0 and put the expected line at
    // the very top.
    ASSERT_GE(before.indexOf(QStringLiteral("Line1 {Line}")), 0);

    // As after every run: the tree is built again from the model.
    addItem<PrintLine>(body, QStringLiteral("Line2"));
    ws->LoadObjectList();
    const QStringList after = rowTexts();
    EXPECT_TRUE(ws->lbSchema()->Expanded(rowOf(QStringLiteral("Tables"))));
    EXPECT_TRUE(ws->lbSchema()->Expanded(rowOf(QStringLiteral("entries"))));
    EXPECT_TRUE(ws->lbSchema()->Expanded(rowOf(QStringLiteral("Body {Band}"))));
    EXPECT_FALSE(ws->lbSchema()->Expanded(rowOf(QStringLiteral("Objects"))));
    // The only difference allowed is Line2 directly after Line1, inside the band that was open
    // before the reload.
    QStringList expected = before;
    expected.insert(before.indexOf(QStringLiteral("Line1 {Line}")) + 1, QStringLiteral("Line2 {Line}"));
    EXPECT_EQ(after, expected);
}

// Uses the table called Tables to check that bold type depends on a row being at the top level and
// not on its caption.
TEST_F(WorkspaceTest, TopLevelCaptionsAreBoldUnlessSelectedAndOnlyThere)
{
    ws->LoadObjectList();
    expand(QStringLiteral("Tables"));
    const int topTables = rowOf(QStringLiteral("Tables"));
    // The folder comes before its own children, so the first match is the folder and the last is
    // the table.
    const int tableNamedTables = int(rowTexts().lastIndexOf(QStringLiteral("Tables")));
    ASSERT_NE(topTables, tableNamedTables);
    EXPECT_TRUE(ws->lbSchema_CellTextPaint(topTables));
    EXPECT_FALSE(ws->lbSchema_CellTextPaint(tableNamedTables));
    EXPECT_FALSE(ws->lbSchema_CellTextPaint(rowOf(QStringLiteral("entries"))));
    ws->lbSchema()->SetSelected(topTables, true);
    // Selecting the row is enough to turn the answer from true to false.
    EXPECT_FALSE(ws->lbSchema_CellTextPaint(topTables));
    ws->lbSchema()->clearSelection();
    // Showing comes last because the checks above ask the paint handler directly and need no
    // visible window.
    showWithInspector();
    Screenshot(ws.get(), QStringLiteral("workspace-tree"));
}

// Calls the drag handler for each kind of row. It returns true and fills in the drag when the row
// may be dragged, and otherwise returns false and leaves the text empty.
TEST_F(WorkspaceTest, DraggedRowsCarryWhatTheCanvasDropTurnsIntoItems)
{
    wrapper->Constants()->SetValue(QStringLiteral("Company"), QStringLiteral("Acme"));
    const auto body = addBand(QStringLiteral("Body"));
    auto text = addItem<PrintText>(body, QStringLiteral("Text1"));
    addItem<PrintOval>(body, QStringLiteral("Oval1"));
    showWithInspector();
    ws->LoadObjectList();
    for (const char *folder : {"Objects", "Constants", "Tables", "Report"})
        expand(QLatin1String(folder));
    expand(QStringLiteral("entries"));
    expand(QStringLiteral("Body {Band}"));

    // Palette: the row's icon and caption; the drop point moves by the
    // press's x and the tree's left edge.
    ws->lbSchema_MouseDown(37, 5);
    SchemaListbox::DragItem drag;
    drag.DropLeft = 100;
    ASSERT_TRUE(ws->lbSchema_DragRow(drag, rowOf(QStringLiteral("Oval"))));
    EXPECT_EQ(drag.Text, QStringLiteral("New Oval"));
    // Compared as images because QPixmap has no equality operator.
    EXPECT_EQ(drag.DragPicture.toImage(), ws->lbSchema()->RowPicture(rowOf(QStringLiteral("Oval"))).toImage());
    // The tree sits at x 0, so the drop point becomes 100 + 37 + 0 = 137.
    EXPECT_EQ(drag.DropLeft, 100 + 37 + ws->lbSchema()->x());

    // A field: its full name, drawn 12 pixels wider than the text.
    drag = {};
    drag.DropLeft = 100;
    ASSERT_TRUE(ws->lbSchema_DragRow(drag, rowOf(QStringLiteral("entry"))));
    EXPECT_EQ(drag.Text, QStringLiteral("entries.entry"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    // The advance is cut to a whole number before the 12 is added, so a text 70.6 pixels wide
    // gives a picture of 82.
    EXPECT_EQ(drag.DragPicture.width(), int(QFontMetricsF(arial).horizontalAdvance(drag.Text)) + 12);
    // The press at 37 is still remembered, but it moves palette rows and not fields.
    EXPECT_EQ(drag.DropLeft, 100);

    drag = {};
    ASSERT_TRUE(ws->lbSchema_DragRow(drag, rowOf(QStringLiteral("Company: Acme"))));
    EXPECT_EQ(drag.Text, QStringLiteral("Company: Acme"));

    // Folders, text items and other items are not dragged.
    const QString textRow = text->UID() + QStringLiteral(" {") + text->Data + QLatin1Char('}');
    // The text row's caption is put together from the item itself, since its data was never set
    // here.
    for (const QString &row : {QStringLiteral("Tables"), QStringLiteral("entries"), QStringLiteral("Body {Band}"),
                               textRow, QStringLiteral("Oval1 {Oval}")}) {
        ASSERT_GE(rowOf(row), 0) << row.toStdString();
        // Cleared on every turn, so an empty text afterwards proves that the refused row wrote
        // nothing, and not that an earlier one did.
        drag = {};
        EXPECT_FALSE(ws->lbSchema_DragRow(drag, rowOf(row))) << row.toStdString();
        EXPECT_TRUE(drag.Text.isEmpty());
    }
}

// Follows one selection through several steps without resetting in between, so each step starts
// from what the previous one left selected. Keep the order when adding steps.
TEST_F(WorkspaceTest, SelectionsTravelBetweenTreeAndCanvas)
{
    const auto header = addBand(QStringLiteral("Header"));
    const auto body = addBand(QStringLiteral("Body"));
    auto a = addItem<PrintRect>(header, QStringLiteral("A"));
    auto b = addItem<PrintRect>(body, QStringLiteral("B"));
    auto c = addItem<PrintOval>(body, QStringLiteral("C"));
    showWithInspector();
    ws->LoadObjectList();
    expand(QStringLiteral("Objects"));
    expand(QStringLiteral("Report"));
    expand(QStringLiteral("Header {Band}"));
    expand(QStringLiteral("Body {Band}"));

    // Tree to canvas: items under two bands.
    toolbarUpdates = 0;
    select({QStringLiteral("A {Rectangle}"), QStringLiteral("C {Oval}")});
    EXPECT_EQ(canvasSelection(), (QStringList{"A", "C"}));
    EXPECT_EQ(selectedRowTexts(), (QStringList{"A {Rectangle}", "C {Oval}"}));
    // Only a lower bound, since the two rows are selected one after the other and may each ask for
    // an update.
    EXPECT_GE(toolbarUpdates, 1);
    EXPECT_FALSE(inspector->Items()->empty());

    // A band row drops the item rows above it; the band alone is selected.
    select({QStringLiteral("A {Rectangle}"), QStringLiteral("Body {Band}")});
    EXPECT_EQ(canvasSelection(), QStringList{"Body"});
    EXPECT_EQ(selectedRowTexts(), QStringList{"Body {Band}"});

    // A palette row clears the canvas's selection and stays selected itself.
    select({QStringLiteral("Text")});
    EXPECT_TRUE(canvasSelection().isEmpty());
    EXPECT_EQ(selectedRowTexts(), QStringList{"Text"});
    EXPECT_TRUE(inspector->Items()->empty());

    // Canvas to tree: exactly the rows of the selection.
    const PrintItemList chosen{b};
    toolbarUpdates = 0;
    // Text, selected in the step before, stands for no canvas item and stays selected beside the
    // row for B.
    canvas->SelectItems(&chosen);
    EXPECT_EQ(selectedRowTexts(), (QStringList{"Text", "B {Rectangle}"}));
    // Exactly one: marking the row in the tree must not come back to the canvas as a second
    // change.
    EXPECT_EQ(toolbarUpdates, 1);
    // An empty canvas selection leaves the tree as it is, and still asks for
    // the toolbar.
    canvas->SelectItems(nullptr);
    EXPECT_EQ(selectedRowTexts(), (QStringList{"Text", "B {Rectangle}"}));
    EXPECT_EQ(toolbarUpdates, 2);
    (void)a;
    (void)c;
}

// Leaves out showWithInspector, so the property list is unset. Loading and opening folders still
// work in that state.
TEST_F(WorkspaceTest, BeforeTheInspectorIsSetSelectionChangesDoNothing)
{
    const auto body = addBand(QStringLiteral("Body"));
    auto a = addItem<PrintRect>(body, QStringLiteral("A"));
    ws->LoadObjectList();
    expand(QStringLiteral("Report"));
    expand(QStringLiteral("Body {Band}"));
    const PrintItemList chosen{a};
    canvas->SelectItems(&chosen);
    // The counter was not set to 0 here, so loading the tree and opening its folders must not have
    // asked for an update either.
    EXPECT_EQ(toolbarUpdates, 0);
    // The row for A exists by now, so it would be marked if the selection were passed on.
    EXPECT_TRUE(selectedRowTexts().isEmpty());
}

TEST_F(WorkspaceTest, DeleteKeysOnAnItemRowDeleteThatItemOthersGoToTheTree)
{
    const auto body = addBand(QStringLiteral("Body"));
    addItem<PrintRect>(body, QStringLiteral("A"));
    addItem<PrintRect>(body, QStringLiteral("B"));
    showWithInspector();
    ws->LoadObjectList();
    expand(QStringLiteral("Report"));
    expand(QStringLiteral("Body {Band}"));

    EXPECT_TRUE(ws->lbSchema_KeyDown(Qt::Key_Delete)) << "nothing selected: consumed";
    select({QStringLiteral("Body {Band}")});
    // A band row is no item row: the handler answers false and the band keeps both its items.
    EXPECT_FALSE(ws->lbSchema_KeyDown(Qt::Key_Delete));
    EXPECT_EQ(body->Items().size(), 2u);
    EXPECT_TRUE(ws->lbSchema_KeyDown(Qt::Key_A));

    const size_t undoBefore = canvas->aroUndo.size();
    // With two item rows selected, one key press deletes only the first, A, and adds a single undo
    // step.
    select({QStringLiteral("A {Rectangle}"), QStringLiteral("B {Rectangle}")});
    ws->lbSchema()->setFocus();
    // Goes through the focused widget, unlike the direct handler calls above, so the path from key
    // event to handler is covered too.
    Press(ws->lbSchema(), Qt::Key_Backspace);
    ASSERT_EQ(body->Items().size(), 1u);
    EXPECT_EQ(body->Items()[0]->UID(), QStringLiteral("B"));
    EXPECT_EQ(canvas->aroUndo.size(), undoBefore + 1);
    // The test does not reload the tree, so the deletion itself must have brought the rows up to
    // date.
    EXPECT_EQ(rowOf(QStringLiteral("A {Rectangle}")), -1);
    EXPECT_GE(rowOf(QStringLiteral("B {Rectangle}")), 0);
}

// Refreshes the tree with Report closed, then with a renamed item, and last with a band that the
// tree has no row for.
TEST_F(WorkspaceTest, BandRowsFollowTheirItemsAndARefreshKeepsSelectedPositions)
{
    const auto body = addBand(QStringLiteral("Body"));
    auto a = addItem<PrintRect>(body, QStringLiteral("A"));
    ws->LoadObjectList();
    // With the Report folder closed nothing is rebuilt, and opening it later
    // shows the bands as they are.
    ws->RefreshDesignerObjects();
    EXPECT_EQ(ws->lbSchema()->RowCount(), 5);
    expand(QStringLiteral("Report"));
    expand(QStringLiteral("Body {Band}"));
    select({QStringLiteral("A {Rectangle}")});
    // Changes the model only; the row keeps its old caption until the refresh.
    a->SetUIDUnchecked(QStringLiteral("Renamed"));
    ws->RefreshDesignerObjects();
    // The old caption is gone, so the selection can't be found again by text; it is kept by
    // position.
    EXPECT_EQ(selectedRowTexts(), QStringList{"Renamed {Rectangle}"});
    EXPECT_TRUE(ws->lbSchema()->Expanded(rowOf(QStringLiteral("Body {Band}"))));

    // A band without a row is ignored.
    const auto later = std::make_shared<PrintBand>(canvas);
    later->BandType = QStringLiteral("Footer");
    // Put straight into the canvas's list after Report was opened, so no row was ever built for
    // it, and the refresh must leave the rows as they are.
    canvas->aroBands.push_back(later);
    const QStringList before = rowTexts();
    ws->RefreshDesignerObjects();
    EXPECT_EQ(rowTexts(), before);
}

}  // namespace
