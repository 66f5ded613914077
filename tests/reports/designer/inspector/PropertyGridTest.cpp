/*
 * Drives the property inspector with mouse, key and wheel events and checks what it paints, how it
 * scrolls and which values reach the rows and the report items behind them. A test builds a list
 * of rows, or has GetTemplate make one for an item, hands it over through show, and then clicks
 * rows by index. Menu and colour choices go through static hooks on the grid class, which is why
 * they are set and cleared around each test. The coordinates rest on a header and rows of 17
 * pixels each.
 */
#include "InspectorFixture.h"

#include "reports/designer/DesignerWindows.h"
#include "reports/designer/scripteditor/ScriptArea.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/DateProperty.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/InspectorCanvas.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/TextProperty.h"
#include "reports/designer/inspector/winEditTextProperty.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;
using DEZ_PropertyListKit::CheckboxProperty;
using DEZ_PropertyListKit::ColorProperty;
using DEZ_PropertyListKit::DateProperty;
using DEZ_PropertyListKit::EnumProperty;
using DEZ_PropertyListKit::GetTemplate;
using DEZ_PropertyListKit::ListItemRef;
using DEZ_PropertyListKit::MenuProperty;
using DEZ_PropertyListKit::PropertyList;
using DEZ_PropertyListKit::PropertyListRef;
using DEZ_PropertyListKit::SectionProperty;
using DEZ_PropertyListKit::TextProperty;

namespace {

// The inspector as a window of its own on the X server, clicked and typed
// into with real events; menus and the colour picker are answered by the
// test.
class PropertyGridTest : public InspectorFixture {
protected:
    void SetUp() override
    {
        InspectorFixture::SetUp();
        grid = std::make_unique<DEZ_PropertyListCC>();
        // Collects the reported names in order, so tests can check both that an edit was announced
        // and that nothing else was.
        QObject::connect(grid.get(), &DEZ_PropertyListCC::PropertyChanged,
                         [this](const QString &name) { changed << name; });
        grid->resize(228, 200);
        grid->show();
        // A fatal failure here keeps the test body from running against a window that never
        // appeared.
        ASSERT_TRUE(DesignerWindows::WaitForExposed(grid.get()));
        // Takes the place of the popup menu: it notes the menu it was offered and lets the test's
        // choose function answer. Without one it returns null, which stands for a dismissed menu.
        DEZ_PropertyListCC::SetMenuRunner([this](const MenuItemRef &root, const QPoint &, QWidget *) {
            offered = root;
            return choose ? choose(root) : nullptr;
        });
    }
    // The hooks are static and the runner captures this fixture, so one left in place would reach
    // into a destroyed object in the next test. The grid goes before the base fixture is torn
    // down.
    void TearDown() override
    {
        DEZ_PropertyListCC::SetMenuRunner({});
        DEZ_PropertyListCC::SetColorPicker({});
        grid.reset();
        InspectorFixture::TearDown();
    }

    // Hands the rows over and lets the paints settle the layout.
    void show(const PropertyListRef &rows)
    {
        grid->Update(rows);
        DesignerWindows::Settle();
    }

    // The point is in the coordinates of the list canvas, which moves under the window when
    // scrolled, not in those of the window. The release reports no buttons held, as Qt does for
    // the last button let go. Settling lets the effects of the click arrive before the caller
    // checks them.
    void click(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *canvas = grid->PropList();
        const QPointF at(x, y);
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(canvas, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QApplication::sendEvent(canvas, &release);
        DesignerWindows::Settle();
    }
    // A click on the value half of row `index`, in canvas coordinates.
    void clickRow(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The header takes the first 17 pixels and 8 is about the middle of a row, so row 0 is
        // clicked at y 25 and row 4 at y 93. The canvas may narrow for the scroll bar, hence x is
        // measured from its right edge.
        click(grid->PropList()->width() - 30, 17 * (index + 1) + 8, modifiers);
    }

    // Sends the key straight to the text field whichever widget has the focus. It does not settle
    // afterwards, so a caller can still see the state between a field closing and the next one
    // opening.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(grid->TextEntry(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QApplication::sendEvent(grid->TextEntry(), &release);
    }

    // Makes an answer for choose that searches the offered menu, submenus included, for an entry
    // with exactly this text. A parent is compared before its children. When nothing matches the
    // answer is null, the same as a dismissed menu.
    static std::function<MenuItemRef(const MenuItemRef &)> entryNamed(const QString &text)
    {
        // The text is captured by value because the returned function is called long after this
        // one has ended.
        return [text](const MenuItemRef &root) -> MenuItemRef {
            // A lambda cannot call itself by name, so it goes through a std::function captured by
            // reference. That holds because the search ends before the variable goes out of scope.
            std::function<MenuItemRef(const MenuItemRef &)> find = [&](const MenuItemRef &m) -> MenuItemRef {
                for (const auto &child : m->Children()) {
                    if (child->Text == text)
                        return child;
                    if (auto inner = find(child))
                        return inner;
                }
                return nullptr;
            };
            return find(root);
        };
    }

    // Captions run from C0 upwards and all boxes start unticked. A single click changes such a
    // row, so clicks and scrolling can be tested without any editor opening.
    static PropertyListRef checkBoxes(int count)
    {
        auto rows = std::make_shared<PropertyList>();
        for (int i = 0; i < count; ++i)
            rows->push_back(std::make_shared<CheckboxProperty>(QStringLiteral("C%1").arg(i), false));
        return rows;
    }

    std::unique_ptr<DEZ_PropertyListCC> grid;
    QStringList changed;
    // The root of the menu last offered; it stays set after the menu is answered, so it can be
    // examined later.
    MenuItemRef offered;
    std::function<MenuItemRef(const MenuItemRef &)> choose;
};

TEST_F(PropertyGridTest, AnEmptyGridShowsTheHeaderAndNoSelection)
{
    show(nullptr);
    const QImage shot = grid->PropList()->grab().toImage();
    DesignerWindows::Screenshot(grid.get(), QStringLiteral("inspector-empty"));
    // The header's outline and divider.
    EXPECT_EQ(shot.pixelColor(0, 8), QColor(0xBD, 0xBD, 0xBD));
    // The divider stands at half the canvas width: 228 / 2 = 114.
    EXPECT_EQ(shot.pixelColor(114, 8), QColor(0xBD, 0xBD, 0xBD));
    // "No Selection" in grey, centred, its baseline 150 pixels down; white elsewhere.
    int greyLeft = 1000, greyRight = -1, greyTop = 1000, greyBottom = -1;
    // Starts below the header and gathers the bounds of every pixel that is not white. If nothing
    // is drawn greyRight stays at -1, which the assertion after the loop catches.
    for (int y = 17; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) != QColor(Qt::white)) {
                greyLeft = std::min(greyLeft, x);
                greyRight = std::max(greyRight, x);
                greyTop = std::min(greyTop, y);
                greyBottom = std::max(greyBottom, y);
            }
    ASSERT_GE(greyRight, 0);
    EXPECT_LE(greyBottom, 153);  // descenders aside, nothing below the baseline
    EXPECT_GE(greyBottom, 146);
    EXPECT_GT(greyTop, 130);
    // The middle of the text may be 3 pixels off the middle of the grid, as glyphs do not fill
    // their widths evenly.
    EXPECT_NEAR((greyLeft + greyRight) / 2.0, 114, 3);
    // With nothing to scroll the bar is parked past the right edge of the 228 pixel wide grid.
    EXPECT_EQ(grid->sbVert()->x(), 240);
}

TEST_F(PropertyGridTest, TheScrollBarComesInWhenTheListOverflowsAndTheHeaderStaysOnTop)
{
    // 187 is 17 * 11, exactly the header and ten rows. Nine rows make a list of 170 and need no
    // bar; ten make 187, and the bar already comes in when the list just fills the window.
    grid->resize(228, 187);
    DesignerWindows::Settle();
    const struct {
        int rows;
        bool shown;
        int minimum, maximum;
        int canvasWidth, canvasHeight;
    } cases[] = {
        {9, false, 0, 0, 228, 187},
        {10, true, 187, 187, 213, 187},
        {20, true, 187, 357, 213, 357},
        {3, false, 0, 0, 228, 187},
    };
    // The bar's minimum is the window's height and its maximum the list's height, so with ten rows
    // both are 187 and there is nowhere to go. The canvas gives up 15 pixels of width to the bar.
    // The short last case follows a long one to show that the bar leaves again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        show(checkBoxes(c.rows));
        EXPECT_EQ(grid->ListHeight(), 17 * (c.rows + 1));
        EXPECT_EQ(grid->sbVert()->isEnabled(), c.shown);
        EXPECT_EQ(grid->sbVert()->x(), c.shown ? 213 : 240);
        EXPECT_EQ(grid->sbVert()->minimum(), c.minimum);
        EXPECT_EQ(grid->sbVert()->maximum(), c.maximum);
        EXPECT_EQ(grid->PropList()->width(), c.canvasWidth);
        EXPECT_EQ(grid->PropList()->height(), c.canvasHeight);
        EXPECT_EQ(grid->PropList()->y(), 0);
    }
    show(checkBoxes(20));
    // The offset is the bar's value less its minimum: 357 - 187 = 170, and the canvas moves up by
    // as much.
    grid->sbVert()->setValue(357);
    DesignerWindows::Settle();
    EXPECT_EQ(grid->Offset(), 170);
    EXPECT_EQ(grid->PropList()->y(), -170);
    // The header is drawn at the top of what shows.
    const QImage shot = grid->grab().toImage();
    // The canvas is now 213 wide, which puts the divider at 106. Finding it in the grid's own
    // picture shows that the header was not scrolled away with the rows.
    EXPECT_EQ(shot.pixelColor(106, 8), QColor(0xBD, 0xBD, 0xBD));
    DesignerWindows::Screenshot(grid.get(), QStringLiteral("inspector-scrolled"));

    // The same number of rows keeps the place; another number goes to the top.
    show(checkBoxes(20));
    EXPECT_EQ(grid->Offset(), 170);
    show(checkBoxes(21));
    EXPECT_EQ(grid->Offset(), 0);
    // Going to the top means the bar's minimum, 187 here, and not zero.
    EXPECT_EQ(grid->sbVert()->value(), 187);

    // The wheel moves by its delta towards the end of the list.
    QWheelEvent down(QPointF(50, 50), grid->PropList()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of -120 is one notch of an ordinary wheel turned towards the user. The distance is
    // left open, but offset and bar must still agree.
    QApplication::sendEvent(grid->PropList(), &down);
    EXPECT_GT(grid->sbVert()->value(), 187);
    EXPECT_EQ(grid->Offset(), grid->sbVert()->value() - 187);
}

TEST_F(PropertyGridTest, AWheelTurnOverAnEmptyGridMovesNothing)
{
    show(nullptr);
    QWheelEvent down(QPointF(50, 50), grid->PropList()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->PropList(), &down);
    // No bar is in play here, so the canvas must stay put; any offset would carry the header out
    // of the window.
    EXPECT_EQ(grid->Offset(), 0);
    EXPECT_EQ(grid->PropList()->y(), 0);
}

TEST_F(PropertyGridTest, ClicksAddressTheRowUnderThemInTheValueColumnOnly)
{
    const PropertyListRef rows = checkBoxes(3);
    show(rows);
    // Row n covers y from 17 * (n + 1) for 17 pixels, so 33 is the last line of row 0 and 34 the
    // first of row 1. With three rows the list ends at 67. Across, 110 is the first x that counts
    // as the value column.
    const struct {
        int x, y;
        int row;  // -1: rejected
    } cases[] = {
        {200, 16, -1}, {200, 17, 0}, {200, 33, 0}, {200, 34, 1}, {200, 67, 2}, {200, 68, -1},
        {109, 20, -1}, {110, 20, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.x).arg(c.y).toStdString());
        // The boxes keep their state from case to case, so each click is judged against the values
        // just before it. Row -1 matches no index, which means that all three boxes must stay as
        // they were.
        QList<bool> before;
        for (const auto &r : *rows)
            before << r->Value.BooleanValue();
        click(c.x, c.y);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rows->at(i)->Value.BooleanValue(), i == c.row ? !before[i] : before[i]);
    }
    // Twice toggles twice, telling each time.
    changed.clear();
    clickRow(1);
    clickRow(1);
    EXPECT_EQ(changed, (QStringList{"C1", "C1"}));
}

TEST_F(PropertyGridTest, ColoursMenusCodesAndDateFormatsArePickedAndHandedOn)
{
    auto rows = std::make_shared<PropertyList>();
    // The three choices differ in what they carry: total, inside a submenu, has a tag; plain has
    // only its text; shown has a name, a tag and a text.
    const MenuItemRef schema = MenuItem::New(QString());
    const MenuItemRef orders = MenuItem::New(QStringLiteral("orders"));
    orders->Append(MenuItem::New(QStringLiteral("total"), QStringLiteral("orders.total")));
    schema->Append(orders);
    const MenuItemRef plain = MenuItem::New(QStringLiteral("plain"));
    schema->Append(plain);
    const MenuItemRef named = MenuItem::New(QStringLiteral("shown"), QStringLiteral("tagged"));
    named->Name = QStringLiteral("the name");
    schema->Append(named);
    // The keys 0 and 2 leave a gap on purpose, so a position in the menu cannot be mistaken for a
    // key.
    auto alignments = std::make_shared<Dictionary>();
    alignments->SetValue(0, QStringLiteral("Default"));
    alignments->SetValue(2, QStringLiteral("Center"));
    rows->push_back(std::make_shared<ColorProperty>(QStringLiteral("Fill"), Color(1, 2, 3, 0)));
    rows->push_back(std::make_shared<MenuProperty>(QStringLiteral("Field"), QStringLiteral("x"), schema));
    rows->push_back(std::make_shared<EnumProperty>(QStringLiteral("Align"), QStringLiteral("Default"), alignments));
    rows->push_back(std::make_shared<DateProperty>(QStringLiteral("Format"), QStringLiteral(""), false));
    show(rows);

    // Colour: OK writes the chosen colour, Cancel hands back the preset.
    DEZ_PropertyListCC::SetColorPicker([](Color &c, const QString &prompt, QWidget *) {
        EXPECT_EQ(prompt, QStringLiteral("Select a Color"));
        c = Color(200, 100, 50, 0);
        return true;
    });
    clickRow(0);
    EXPECT_EQ(rows->at(0)->Value, Variant(Color(200, 100, 50, 0)));
    DEZ_PropertyListCC::SetColorPicker([](Color &c, const QString &, QWidget *) {
        c = Color(9, 9, 9, 0);  // what a cancelled picker may hold is not taken
        return false;
    });
    // Cleared after the accepted colour, so the empty list below shows that the cancelled one was
    // not announced.
    changed.clear();
    clickRow(0);
    EXPECT_EQ(rows->at(0)->Value, Variant(Color(200, 100, 50, 0)));
    EXPECT_TRUE(changed.isEmpty());

    // Menu entries hand on their name, else their tag, else their text.
    const struct {
        const char *entry;
        Variant value;
    } menuCases[] = {{"total", QStringLiteral("orders.total")}, {"plain", QStringLiteral("plain")},
                     {"shown", QStringLiteral("the name")}};
    for (const auto &c : menuCases) {
        choose = entryNamed(QString::fromLatin1(c.entry));
        clickRow(1);
        // The very menu given to the row is offered, not a copy of it.
        EXPECT_EQ(offered, schema);
        EXPECT_EQ(rows->at(1)->Value, c.value);
    }
    choose = nullptr;  // dismissed
    changed.clear();
    clickRow(1);
    EXPECT_TRUE(changed.isEmpty());

    // Codes: the menu lists the names, the choice hands on the key.
    choose = entryNamed(QStringLiteral("Center"));
    clickRow(2);
    ASSERT_EQ(offered->Count(), 2);
    // The second entry carries key 2 in its tag, while the row's value reads as the name, Center.
    EXPECT_EQ(offered->Child(1)->Tag, Variant(2));
    EXPECT_EQ(rows->at(2)->Value, Variant(QStringLiteral("Center")));

    // Date formats: 17 formats and a separator, the SQL ones first; the code is handed on.
    choose = [](const MenuItemRef &root) { return root->Child(14); };
    // Taken by position because the entries' texts go on after the code, so a search for the exact
    // text would not find them. Position 3 is the separator, which puts 14 among the formats after
    // it.
    clickRow(3);
    ASSERT_EQ(offered->Count(), 18);
    EXPECT_TRUE(offered->Child(0)->Text.startsWith(QStringLiteral("SQL_Date   {")));
    EXPECT_TRUE(offered->Child(1)->Text.startsWith(QStringLiteral("SQL_Time   {")));
    EXPECT_TRUE(offered->Child(2)->Text.startsWith(QStringLiteral("SQL_Timestamp   {")));
    EXPECT_EQ(offered->Child(3)->Text, QStringLiteral("-"));
    EXPECT_EQ(rows->at(3)->Value, Variant(QStringLiteral("TS_ZadarUhort")));
    // The grid offers its own shared menu of formats, whichever date row was clicked.
    EXPECT_EQ(offered, grid->DateFormatsMenu());
    choose = [](const MenuItemRef &root) { return root->Child(3); };  // the separator
    changed.clear();
    // Picking the separator counts as no choice, so no change may be announced.
    clickRow(3);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(PropertyGridTest, TextIsTypedInPlaceCommittedByReturnAndWalkedByTab)
{
    // The field's expected place follows from this width and the row. Row 1 begins at 34 and the
    // field 2 pixels above it, at 32; across, it runs from 117 to 224, 3 pixels short of the edge.
    grid->resize(227, 300);
    auto rows = std::make_shared<PropertyList>();
    auto first = std::make_shared<TextProperty>(QStringLiteral("First"), QStringLiteral("one"), false);
    auto readOnly = std::make_shared<TextProperty>(QStringLiteral("Fixed"), QStringLiteral("f"), true);
    auto box = std::make_shared<CheckboxProperty>(QStringLiteral("Box"), false);
    auto second = std::make_shared<TextProperty>(QStringLiteral("Second"), QStringLiteral("two"), false);
    // The section heading is row 0, so First is row 1, the read-only row 2, the check box 3 and
    // Second 4.
    rows->push_back(std::make_shared<SectionProperty>(QStringLiteral("S")));
    rows->push_back(first);
    rows->push_back(readOnly);
    rows->push_back(box);
    rows->push_back(second);
    show(rows);

    // One line edit serves all the rows and is only moved, filled, shown and hidden, so this
    // pointer stays good throughout.
    QLineEdit *field = grid->TextEntry();
    clickRow(1);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->geometry(), QRect(117, 32, 107, 17));
    EXPECT_EQ(field->text(), QStringLiteral("one"));
    // The whole text is selected on opening, so typing replaces it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("one"));

    field->setText(QStringLiteral("uno"));
    key(Qt::Key_Return);
    EXPECT_EQ(first->Value, Variant(QStringLiteral("uno")));
    // Return commits but leaves the field open, unlike Tab.
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(changed, QStringList{"First"});

    // Tab commits, closes, and opens the next in-place row after a moment,
    // passing the read-only row and the check box.
    field->setText(QStringLiteral("eins"));
    key(Qt::Key_Tab);
    // Checked before any events are processed: the old field has closed and its text is stored,
    // while the next one opens only from the event loop. The wait below gives that up to five
    // seconds.
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(first->Value, Variant(QStringLiteral("eins")));
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return field->isVisible(); }, 5000));
    EXPECT_EQ(grid->CurrentRow(), 4);
    EXPECT_EQ(field->text(), QStringLiteral("two"));
    EXPECT_EQ(field->y(), 17 * 5 - 2);

    // Tab on the last one closes it and opens nothing; back-tab walks back.
    key(Qt::Key_Tab);
    DesignerWindows::Settle();
    EXPECT_FALSE(field->isVisible());
    // The current row stays at the last one although its field has closed.
    EXPECT_EQ(grid->CurrentRow(), 4);
    // Tab left no field open, so the row is clicked again before walking back. Back-tab must then
    // pass rows 3 and 2 to reach row 1.
    clickRow(4);
    key(Qt::Key_Backtab);
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return field->isVisible(); }, 5000));
    EXPECT_EQ(grid->CurrentRow(), 1);

    // A click elsewhere commits and closes; a read-only row opens nothing.
    field->setText(QStringLiteral("one more"));
    clickRow(2);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(first->Value, Variant(QStringLiteral("one more")));

    // A new list hides the field without committing it.
    clickRow(4);
    field->setText(QStringLiteral("lost"));
    show(rows);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(second->Value, Variant(QStringLiteral("two")));
}

// The designer answers an edit by handing over a fresh list; a host that does
// so at once must not free the row while it is still taking its value.
TEST_F(PropertyGridTest, AHostThatReplacesTheListAtOnceLeavesTheEditedRowWhole)
{
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    auto text = addItem<PrintText>(body, QStringLiteral("T"));
    // The list is replaced from inside the signal, while the edit that caused it is still under
    // way.
    QObject::connect(grid.get(), &DEZ_PropertyListCC::PropertyChanged,
                     [&] { grid->Update(GetTemplate({text}, nullptr)); });
    // The list is passed as a temporary, so the test holds no reference that would keep the old
    // rows alive and hide a row freed too early.
    show(GetTemplate({text}, nullptr));
    clickRow(1);  // UID
    ASSERT_TRUE(grid->TextEntry()->isVisible());
    grid->TextEntry()->setText(QStringLiteral("Renamed"));
    key(Qt::Key_Return);
    EXPECT_EQ(text->UID(), QStringLiteral("Renamed"));
    // Items() is already the fresh list, whose UID row was filled from the renamed item.
    EXPECT_EQ(grid->Items()->at(1)->Value, Variant(QStringLiteral("Renamed")));
    // A second edit, through the replaced list and of another kind, shows that the grid still
    // works after the exchange.
    clickRow(8);  // Locked
    EXPECT_TRUE(text->Locked);
}

TEST_F(PropertyGridTest, ScrollingCommitsTheOpenField)
{
    // Twelve rows and the header make 221 pixels against a window of 120, so the bar is sure to be
    // in use.
    grid->resize(228, 120);
    auto rows = std::make_shared<PropertyList>();
    for (int i = 0; i < 12; ++i)
        rows->push_back(std::make_shared<TextProperty>(QStringLiteral("T%1").arg(i), QStringLiteral("v"), false));
    show(rows);
    ASSERT_TRUE(grid->sbVert()->isEnabled());
    clickRow(0);
    grid->TextEntry()->setText(QStringLiteral("w"));
    // One row's worth of scrolling. Unlike a new list, which drops the typed text, this must store
    // it, because the field would no longer lie over its row.
    grid->sbVert()->setValue(grid->sbVert()->value() + 17);
    EXPECT_FALSE(grid->TextEntry()->isVisible());
    EXPECT_EQ(rows->at(0)->Value, Variant(QStringLiteral("w")));
}

// Edits made through the grid reach the report file: the saved JSON of the
// item is what the same change made on the item itself gives.
TEST_F(PropertyGridTest, EditsThroughTheGridChangeTheItemsSavedJSONExactly)
{
    const PrintBandRef footer = addBand(QStringLiteral("Footer"));
    auto text = addItem<PrintText>(footer, QStringLiteral("Stamp"));
    text->Data = QStringLiteral("Printed //");
    text->Format = QStringLiteral("SQL_Date");
    text->Left = 10;

    // Makes one change twice: directly on a clone of the item, and through the grid on the item
    // itself. The saved JSON of the two must then match, so an edit that also disturbed another
    // saved property would fail. The item keeps each edit, and the next clone starts from there.
    const auto edit = [&](const QString &caption, const std::function<void()> &gesture,
                          const std::function<void(PrintText &)> &sameChange) {
        SCOPED_TRACE(caption.toStdString());
        auto expected = std::static_pointer_cast<PrintText>(text->NewOfSameKind(&canvas));
        expected->Clone(*text);
        sameChange(*expected);
        const QString before = text->SerializeJSON()->ToString();
        // Makes sure the change shows in the JSON at all; otherwise an edit that did nothing would
        // pass.
        ASSERT_NE(expected->SerializeJSON()->ToString(), before);
        const PropertyListRef rows = GetTemplate({text}, nullptr);
        show(rows);
        int index = -1;
        // Takes the first row with the caption, should there be several.
        for (size_t i = 0; i < rows->size(); ++i)
            if (rows->at(i)->Caption == caption && index < 0)
                index = int(i);
        ASSERT_GE(index, 0);
        // One row more than the list needs, so the bar stays away and every row can be clicked
        // without scrolling.
        grid->resize(228, 17 * (int(rows->size()) + 2));
        DesignerWindows::Settle();
        // For a check box or a menu row this click is the whole edit, which is why those cases
        // pass an empty gesture. For a text row it only opens the field.
        clickRow(index);
        gesture();
        EXPECT_EQ(text->SerializeJSON()->ToString(), expected->SerializeJSON()->ToString());
    };

    edit(QStringLiteral("UID"), [&] {
        grid->TextEntry()->setText(QStringLiteral("Stamped"));
        key(Qt::Key_Return);
    }, [](PrintText &t) { t.SetUIDUnchecked(QStringLiteral("Stamped")); });
    edit(QStringLiteral("Left"), [&] {
        grid->TextEntry()->setText(QStringLiteral("22.5"));
        key(Qt::Key_Return);
    }, [](PrintText &t) { t.Left = 22.5; });
    edit(QStringLiteral("Border"), [] {}, [](PrintText &t) { t.Border = true; });
    choose = entryNamed(QStringLiteral("Square"));
    // The menu is answered with the name Square, and the item must end up holding its code, 2.
    edit(QStringLiteral("BorderType"), [] {}, [](PrintText &t) { t.BorderType = 2; });
    choose = entryNamed(QStringLiteral("SQL_Timestamp"));
    choose = [](const MenuItemRef &root) { return root->Child(2); };
    edit(QStringLiteral("Format"), [] {}, [](PrintText &t) { t.Format = QStringLiteral("SQL_Timestamp"); });
}

TEST_F(PropertyGridTest, LongTextsAreEditedInTheDialogAndCancelChangesNothing)
{
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    auto text = addItem<PrintText>(body, QStringLiteral("T"));
    text->Data = QStringLiteral("short");
    const PropertyListRef rows = GetTemplate({text}, nullptr);
    // Tall enough for the item's rows to show unscrolled, so that a row can be clicked by its
    // index.
    grid->resize(228, 500);
    show(rows);
    DesignerWindows::Screenshot(grid.get(), QStringLiteral("inspector-text-item"));
    int dataRow = 0;
    while (rows->at(dataRow)->Caption != QLatin1String("Data"))
        ++dataRow;

    // Must be called before the click that opens the dialog. That click does not return until the
    // dialog closes, and the timer fires inside the dialog's own event loop.
    const auto answer = [](const QString &typed, bool ok, QString *title) {
        // Everything is captured by value because the parameters are gone when the timer fires.
        // The title goes out through its pointer, so the string it points to has to live until
        // then.
        QTimer::singleShot(0, [=] {
            auto *dialog = qobject_cast<winEditTextProperty *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            *title = dialog->windowTitle();
            if (!typed.isNull())
                dialog->txtEdit()->setPlainText(typed);
            (ok ? dialog->ccOKCancelInstance()->pbRight() : dialog->ccOKCancelInstance()->pbLeft())->click();
        });
    };
    QString title;
    answer(QStringLiteral("line one\nline two"), true, &title);
    clickRow(dataRow);
    EXPECT_EQ(title, QStringLiteral("Edit Data Property"));
    EXPECT_EQ(text->Data, QStringLiteral("line one\nline two"));
    // One announcement for the whole dialog, however many lines were typed.
    EXPECT_EQ(changed, QStringList{"Data"});

    answer(QStringLiteral("typed, then cancelled"), false, &title);
    clickRow(dataRow);
    EXPECT_EQ(text->Data, QStringLiteral("line one\nline two"));
    // Still the single entry from the first edit, so the cancelled dialog announced nothing.
    EXPECT_EQ(changed, QStringList{"Data"});

    // Shift-click on an ordinary text row opens the dialog too.
    answer(QStringLiteral("Renamed"), true, &title);
    clickRow(1, Qt::ShiftModifier);
    EXPECT_EQ(title, QStringLiteral("Edit UID Property"));
    EXPECT_EQ(text->UID(), QStringLiteral("Renamed"));
    // The dialog takes the place of the in-place field, so the two are not open for the same
    // click.
    EXPECT_FALSE(grid->TextEntry()->isVisible());
}

}  // namespace
