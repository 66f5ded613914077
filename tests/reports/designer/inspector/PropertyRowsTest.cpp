/*
 * Checks how inspector rows draw themselves and how an edit travels from a row to the selected
 * objects. Drawing tests paint a row on a recording surface and compare the list of calls, or the
 * pixels where calls do not tell enough. Editing tests attach a row to objects and to a shared
 * grid, call Update, and then look at the objects, the row's value, the count of PropertyChanged
 * signals and, with a designer canvas, the undo and redo lists. An edit can be refused, written
 * without a history step, or written with one, and the tests tell these outcomes apart.
 */
#include "InspectorFixture.h"

#include "platform/DialogRecorder.h"
#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/DateProperty.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/SectionProperty.h"
#include "reports/designer/inspector/TextProperty.h"

#include <QFont>

#include <functional>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;
using DEZ_PropertyListKit::CheckboxProperty;
using DEZ_PropertyListKit::ColorProperty;
using DEZ_PropertyListKit::DateProperty;
using DEZ_PropertyListKit::EnumProperty;
using DEZ_PropertyListKit::ListItem;
using DEZ_PropertyListKit::MenuProperty;
using DEZ_PropertyListKit::SectionProperty;
using DEZ_PropertyListKit::TextProperty;

namespace {

// Rows drawn on a 200-pixel-wide surface whose characters are 10 wide with an
// ascent of 8: the divider lies at 100, values start at 104, the value column
// is 92 wide, and a row whose top is 17 has its baseline at 25.
class PropertyRowsTest : public InspectorFixture {
protected:
    QStringList drawn(ListItem &row, int width = 200)
    {
        // A new surface for every call, so the list holds the calls of this row alone.
        RecordingSurface g(width, 60);
        g.SetFixedMetrics(true);
        row.Draw(g, 17);
        return g.Calls();
    }

    // Keys are the integers 0 to 4, so code 2 stands for "Center" and 7 or 9 has no name.
    static DictionaryRef alignments()
    {
        auto d = std::make_shared<Dictionary>();
        const char *names[] = {"Default", "Left", "Center", "Right", "Justify"};
        for (int i = 0; i < 5; ++i)
            d->SetValue(i, QString::fromLatin1(names[i]));
        return d;
    }

    // A body band on the designer's canvas, which keeps the undo list.
    static PrintBandRef bodyOn(DesignCanvasWidget &designer)
    {
        auto body = std::make_shared<PrintBand>(&designer);
        body->BandType = QStringLiteral("Body");
        designer.Bands.push_back(body);
        return body;
    }
    // An item of that kind named `uid` in the band.
    template <class Kind>
    static std::shared_ptr<Kind> itemIn(const PrintBandRef &band, DesignCanvasWidget &designer, const QString &uid)
    {
        auto item = std::make_shared<Kind>(&designer);
        item->SetUIDUnchecked(uid);
        band->AppendItem(item);
        return item;
    }

    // Counts the signals of all rows in a test, since they share one grid. Later checks therefore
    // expect a running total or compare with a count taken before the edit.
    int changes = 0;
    QStringList changedNames;
    // Owns the grid that rows point to through Parent. Declared last, it is destroyed first, while
    // the counter and the name list its connection writes to still exist.
    std::unique_ptr<DEZ_PropertyListCC> grid;

    // A row with objects, painted into a grid so that it can be edited.
    template <class Row>
    std::shared_ptr<Row> editable(std::shared_ptr<Row> row, const PrintItemList &objects)
    {
        // Made on first use and connected once; a connection for every row would count one edit
        // several times.
        if (!grid) {
            grid = std::make_unique<DEZ_PropertyListCC>();
            QObject::connect(grid.get(), &DEZ_PropertyListCC::PropertyChanged, [this](const QString &name) {
                ++changes;
                changedNames << name;
            });
        }
        row->PropertyObjects = objects;
        row->Parent = grid.get();
        return row;
    }
};

TEST_F(PropertyRowsTest, TextRowsShowNumbersWholeAndCutLongTextsToOneLine)
{
    // The value column is 92 wide, which holds nine characters of 10: "alpha beta gamma delta" is
    // cut to "alpha bet". The three calls after a cut value paint a white patch, a disc and the
    // dots. A read-only row is cut and counts as a text area as well, but gets no such mark.
    const struct {
        const char *name;
        Variant value;
        bool readOnly;
        QStringList valueCalls;
        bool textArea;
    } cases[] = {
        {"a number", 1234.75, false, {"DrawString 104 25 1235"}, false},
        {"a number as text", QStringLiteral("1234.75"), false, {"DrawString 104 25 1235"}, false},
        {"nil", Variant(), false, {}, false},
        {"a short text", QStringLiteral("abc"), false, {"DrawString 104 25 abc"}, false},
        {"a wide text", QStringLiteral("alpha beta gamma delta"), false,
         {"DrawString 104 25 alpha bet", "FillRect 184 17 13 16 #ffffff", "FillOval 186 20 10 10 #a4a4a4",
          "DrawString 186 26 ..."},
         true},
        {"a wide read-only text", QStringLiteral("alpha beta gamma delta"), true, {"DrawString 104 25 alpha bet"}, true},
        {"a text with a line break", QStringLiteral("first\nsecond"), false,
         {"DrawString 104 25 first", "FillRect 184 17 13 16 #ffffff", "FillOval 186 20 10 10 #a4a4a4",
          "DrawString 186 26 ..."},
         true},
        {"a wide number", 1e12, false,
         {"DrawString 104 25 10000000", "FillRect 184 17 13 16 #ffffff", "FillOval 186 20 10 10 #a4a4a4",
          "DrawString 186 26 ..."},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextProperty row(QStringLiteral("Total"), c.value, c.readOnly);
        const QStringList calls = drawn(row);
        // Guards the call to first(), which must not be used on an empty list.
        ASSERT_FALSE(calls.isEmpty());
        // "Total:" is six characters, 60 wide, and ends 4 before the divider at 100: 100 - 4 - 60
        // = 36.
        EXPECT_EQ(calls.first(), QStringLiteral("DrawString 36 25 Total:"));
        EXPECT_EQ(calls.mid(1), c.valueCalls);
        EXPECT_EQ(row.IsTextArea, c.textArea);
    }
}

TEST_F(PropertyRowsTest, EveryOtherKindDrawsItsValueAtTheColumnDivider)
{
    const MenuItemRef emptyMenu = MenuItem::New(QString());
    const MenuItemRef fonts = MenuItem::New(QString());
    fonts->Append(MenuItem::New(QStringLiteral("Arial")));
    // The white patch comes before the triangle and after the value, so it covers the end of a
    // long value instead of hiding the triangle.
    const QString mark = QStringLiteral("FillRect 181 16 20 17 #ffffff");
    const QString triangle = QStringLiteral("FillPolygon 184,20 194,20 189,28 #8c8c8c");
    // Captions of different length end at the same place: "Fill:" starts at 100 - 4 - 50 = 46,
    // "Format:" at 100 - 4 - 70 = 26. A menu gets its triangle only when it has entries. An
    // enumeration draws the same whether it is given code 2 or the name "Center", and falls back
    // to the number for a code without a name.
    const struct {
        const char *name;
        std::shared_ptr<ListItem> row;
        QStringList calls;
    } cases[] = {
        {"colour", std::make_shared<ColorProperty>(QStringLiteral("Fill"), Color(0x12, 0x34, 0x56, 0)),
         {"DrawString 46 25 Fill:", "FillRect 104 17 92 12 #123456"}},
        {"menu without entries", std::make_shared<MenuProperty>(QStringLiteral("Font"), QStringLiteral("Arial"), emptyMenu),
         {"DrawString 46 25 Font:", "DrawString 104 25 Arial"}},
        {"menu with entries", std::make_shared<MenuProperty>(QStringLiteral("Font"), QStringLiteral("Arial"), fonts),
         {"DrawString 46 25 Font:", "DrawString 104 25 Arial", mark, triangle}},
        {"code with a name", std::make_shared<EnumProperty>(QStringLiteral("Align"), 2, alignments()),
         {"DrawString 36 25 Align:", "DrawString 104 25 Center", mark, triangle}},
        {"name", std::make_shared<EnumProperty>(QStringLiteral("Align"), QStringLiteral("Center"), alignments()),
         {"DrawString 36 25 Align:", "DrawString 104 25 Center", mark, triangle}},
        {"code without a name", std::make_shared<EnumProperty>(QStringLiteral("Align"), 7, alignments()),
         {"DrawString 36 25 Align:", "DrawString 104 25 7", mark, triangle}},
        {"long date format", std::make_shared<DateProperty>(QStringLiteral("Format"), QStringLiteral("alpha beta gamma"), false),
         {"DrawString 26 25 Format:", "DrawString 104 25 alpha bet", mark, triangle}},
        {"check box", std::make_shared<CheckboxProperty>(QStringLiteral("Bold"), true), {"DrawString 46 25 Bold:", "DrawPicture 104 18 12 12"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn(*c.row), c.calls);
    }
    // Sixteen characters do not fit into a column for nine. The flag is read after the row has
    // been drawn.
    DateProperty date(QStringLiteral("Format"), QStringLiteral("alpha beta gamma"), false);
    drawn(date);
    EXPECT_TRUE(date.IsTextArea);
}

TEST_F(PropertyRowsTest, CheckBoxesShowTheirStateAndASectionLeavesBoldOnForTheNextRowToTurnOff)
{
    // The ticked and the empty box differ in their pixels.
    RecordingSurface on(40, 40), off(40, 40), other(40, 40);
    // Three kinds of value: true, nil, and an object that is neither true nor false. The last must
    // look different from both the ticked and the empty box.
    CheckboxProperty(QStringLiteral("B"), true).Draw(on, 0);
    CheckboxProperty(QStringLiteral("B"), Variant()).Draw(off, 0);
    CheckboxProperty(QStringLiteral("B"), Variant(std::make_shared<Dictionary>())).Draw(other, 0);
    // Cuts out the box alone. On a surface 40 wide the divider is at 20, so the box starts at 24,
    // one pixel below the row's top, and is 12 by 12.
    EXPECT_NE(on.Image().copy(24, 1, 12, 12), off.Image().copy(24, 1, 12, 12));
    EXPECT_NE(other.Image().copy(24, 1, 12, 12), off.Image().copy(24, 1, 12, 12));
    EXPECT_NE(other.Image().copy(24, 1, 12, 12), on.Image().copy(24, 1, 12, 12));

    RecordingSurface g(200, 60);
    g.SetFixedMetrics(true);
    SectionProperty(QStringLiteral("Font")).Draw(g, 17);
    EXPECT_EQ(g.Calls(), (QStringList{"FillRect 0 17 200 14 #dbdfff", "DrawString 4 25 Font"}));
    EXPECT_TRUE(g.Font().bold());
    EXPECT_EQ(g.ForeColor(), QColor(Qt::black));
    // Drawn on the same surface as the section, because the bold font is state of the surface that
    // passes from one row to the next. A row that did not reset it would draw in bold.
    TextProperty(QStringLiteral("Size"), QStringLiteral("12"), false).Draw(g, 34);
    EXPECT_FALSE(g.Font().bold());
}

// The inspector is 228 pixels wide, its divider in the middle, its text 11
// pixels high. A caption longer than the room left of the divider is drawn
// smaller, whole, instead of running off the left edge; a short one keeps
// its size and its place against the divider.
TEST_F(PropertyRowsTest, ALongCaptionIsDrawnWholeLeftOfTheDivider)
{
    const QStringList captions
        = { QStringLiteral("SuppressDuplicates"), QStringLiteral("AlternateColor"), QStringLiteral("Top") };
    for (const QString &caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        // Uses real font metrics, unlike the other drawing tests, so the expected position is
        // computed from a measured width instead of written down.
        RecordingSurface g(228, 20);
        QFont font = g.Font();
        font.setPixelSize(11);
        g.SetFont(font);
        const double fullWidth = g.TextWidth(caption + QLatin1Char(':'));
        CheckboxProperty(caption, false).Draw(g, 2);
        // Stays at -1 unless a single call draws the whole caption with its colon, so a caption
        // that is shortened or split fails the check below.
        double x = -1;
        for (const QString &call : g.Calls())
            if (call.startsWith(QStringLiteral("DrawString ")) && call.endsWith(caption + QLatin1Char(':')))
                x = call.section(QLatin1Char(' '), 1, 1).toDouble();
        EXPECT_GE(x, 0);
        // Half of 228 is 114, and 4 pixels stay free before the divider. A caption 60 wide fits
        // and must start at 114 - 60 - 4 = 50; for one wider than 110 only the left edge is
        // checked.
        if (fullWidth + 4 <= 114) {
            EXPECT_DOUBLE_EQ(x, 114 - fullWidth - 4);
        }
        // The rows after it are drawn at the inspector's size.
        EXPECT_EQ(g.Font().pixelSize(), 11);
    }
}

TEST_F(PropertyRowsTest, UpdateRefusesWhatChangesNothingAndWritesEveryObjectOnce)
{
    PrintBandRef body = addBand(QStringLiteral("Body"));
    auto a = addItem<PrintText>(body, QStringLiteral("A"));
    // A rectangle between two texts: it has no Data, and skipping it must not end the loop before
    // the third object is written.
    auto b = addItem<PrintRect>(body, QStringLiteral("B"));
    auto c = addItem<PrintText>(body, QStringLiteral("C"));
    a->Data = QStringLiteral("old");
    c->Data = QStringLiteral("old");

    // The same value, and an unchanged text, change nothing.
    auto data = editable(std::make_shared<TextProperty>(QStringLiteral("Data"), QStringLiteral("old"), false),
                         PrintItemList{a, b, c});
    data->Update(QStringLiteral("old"));
    auto size = editable(std::make_shared<TextProperty>(QStringLiteral("TextSize"), 12, false), PrintItemList{a});
    // The row holds the number 12 and is given the text "12". The two count as equal, so nothing
    // is written and no signal is sent.
    size->Update(QStringLiteral("12"));
    EXPECT_EQ(changes, 0);

    // An empty text where blanks are refused: silently kept.
    auto left = editable(std::make_shared<TextProperty>(QStringLiteral("Left"), QStringLiteral("5"), false),
                         PrintItemList{a});
    // This flag is what refuses the empty text. The refusal leaves both the object and the row's
    // own value at 5.
    left->BlankAllowed = false;
    a->Left = 5;
    left->Update(QString());
    EXPECT_EQ(a->Left, 5);
    EXPECT_EQ(left->Value, Variant(QStringLiteral("5")));
    EXPECT_EQ(changes, 0);

    // A date row takes the empty text.
    auto format = editable(std::make_shared<DateProperty>(QStringLiteral("Format"), QStringLiteral("SQL_Date"), false),
                           PrintItemList{a});
    a->Format = QStringLiteral("SQL_Date");
    // The same flag has no effect on a date row: the empty text is written below and the change is
    // told.
    format->BlankAllowed = false;
    format->Update(QString());
    EXPECT_EQ(a->Format, QString());
    EXPECT_EQ(changes, 1);

    // Objects without the property are passed over; the change is told once.
    data->Update(QStringLiteral("new"));
    EXPECT_EQ(a->Data, QStringLiteral("new"));
    EXPECT_EQ(c->Data, QStringLiteral("new"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(changedNames.last(), QStringLiteral("Data"));

    // A change of letter case alone is a change of a text.
    data->Update(QStringLiteral("NEW"));
    // The test for an unchanged value must compare texts with their case, or "new" to "NEW" would
    // be dropped as no change.
    EXPECT_EQ(a->Data, QStringLiteral("NEW"));
    EXPECT_EQ(changes, 3);

    // A row without objects writes nothing and still tells.
    auto lonely = editable(std::make_shared<CheckboxProperty>(QStringLiteral("Bold"), false), PrintItemList{});
    lonely->Update(true);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(lonely->Value, Variant(true));
}

TEST_F(PropertyRowsTest, AnEditRecordsOneUndoStepNamedByTheCaptionBeforeAnythingIsWritten)
{
    DesignCanvasWidget designer;
    auto body = std::make_shared<PrintBand>(&designer);
    body->BandType = QStringLiteral("Body");
    designer.Bands.push_back(body);
    // Stands first among the objects and has no canvas, so the history has to be found through a
    // later object. It must still be written like the rest.
    auto loose = std::make_shared<PrintText>(nullptr);  // on no canvas
    loose->TextFont = QStringLiteral("Courier");
    PrintItemList objects{loose};
    for (int i = 0; i < 5; ++i) {
        auto text = std::make_shared<PrintText>(&designer);
        text->SetUIDUnchecked(QStringLiteral("T%1").arg(i));
        text->TextFont = QStringLiteral("Courier");
        body->AppendItem(text);
        objects.push_back(text);
    }
    int undoChanges = 0;
    designer.UndoChanged = [&] { ++undoChanges; };
    const size_t before = designer.aroUndo.size();

    auto font = editable(std::make_shared<MenuProperty>(QStringLiteral("TextFont"), QStringLiteral("Courier"),
                                                        MenuItem::New(QString())),
                         objects);
    font->Update(QStringLiteral("Courier"));  // no change: no step
    EXPECT_EQ(designer.aroUndo.size(), before);

    font->Update(QStringLiteral("Times"));
    // Six objects are written, five of them on the canvas, yet there is one step, one history
    // notice and one signal. A step for each object would make the user undo a single edit five
    // times.
    ASSERT_EQ(designer.aroUndo.size(), before + 1);
    EXPECT_EQ(undoChanges, 1);
    EXPECT_EQ(changes, 1);
    const ReportUndoRef step = designer.aroUndo.back();
    EXPECT_EQ(step->Action, QStringLiteral("TextFont"));
    // The step holds the layout as it was before the edit.
    ASSERT_EQ(step->Bands.size(), 1u);
    // Five and not six, because the loose text belongs to no band of the designer.
    ASSERT_EQ(step->Bands[0]->Items().size(), 5u);
    // The step still says Courier while the live objects say Times. That holds only if the step is
    // taken before the first write and keeps items of its own; sharing the live ones would make
    // undo restore the new value.
    for (const auto &item : step->Bands[0]->Items())
        EXPECT_EQ(std::static_pointer_cast<PrintText>(item)->TextFont, QStringLiteral("Courier"));
    for (const auto &item : objects)
        EXPECT_EQ(std::static_pointer_cast<PrintText>(item)->TextFont, QStringLiteral("Times"));
}

TEST_F(PropertyRowsTest, ANumberPropertyRefusesATextWithoutANumberItCanKeepAndTakesOneThatHasIt)
{
    DesignCanvasWidget designer;
    const PrintBandRef body = bodyOn(designer);
    // None of the numbers set here is 3, the number typed further down, so a write of 3 can be
    // told from a value left alone.
    body->Limit = 5;
    auto text = itemIn<PrintText>(body, designer, QStringLiteral("T"));
    text->Left = 5;
    text->TextSize = 12;
    auto line = itemIn<PrintLine>(body, designer, QStringLiteral("L"));
    line->LineWidth = 2;
    auto rect = itemIn<PrintRect>(body, designer, QStringLiteral("R"));
    rect->CornerWidth = 8;
    rect->Width = 40;

    struct Case {
        const char *caption;
        Variant shown;
        PrintItemList objects;
        bool blankAllowed;
        std::vector<const char *> alsoRefused;  // numbers it cannot hold, or a file could not keep
    };
    // The extra numbers lie outside what a property can keep. 100001 is one past the limit for a
    // position, -2147483649 is one below the smallest 32-bit integer, and 1e19 is beyond the
    // 64-bit range of about 9.2e18. The empty lists leave just the common refusals to be tried.
    const Case cases[] = {
        {"Left", QStringLiteral("5"), {text}, false, {"100001", "-2e5"}},
        {"TextSize", QStringLiteral("12"), {text}, false, {"1e19", "-1e19"}},
        {"BorderWeight", 0, {text}, true, {"3e9", "-2147483649"}},
        {"LineWidth", 2, {line}, true, {}},
        {"CornerWidth", 8, {rect}, true, {}},
        {"Limit", 5, {body}, true, {"1e19"}},
        // A multiple selection, bands included.
        {"Width", QStringLiteral("-"), {body, text, rect}, false, {"1e6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        const QString caption = QString::fromLatin1(c.caption);
        auto row = editable(std::make_shared<TextProperty>(caption, c.shown, false), c.objects);
        row->BlankAllowed = c.blankAllowed;
        std::vector<Variant> held;
        // Read through the same property name the row writes to, so one loop serves texts, lines,
        // rectangles and bands alike.
        for (const PrintItemRef &object : c.objects)
            held.push_back(object->GetProperty(caption));
        const size_t steps = designer.aroUndo.size();
        const int told = changes;
        // Texts with no number at their start, and two whose number overflows a double, which ends
        // near 1.8e308. They are refused whether or not the row allows blanks; two spaces do not
        // count as an empty text.
        std::vector<const char *> refused = {"abc", "x12", ".", "-", "  ", "e5", "&h", "1e400", "-1e999"};
        refused.insert(refused.end(), c.alsoRefused.begin(), c.alsoRefused.end());
        for (const char *typed : refused) {
            row->Update(QString::fromLatin1(typed));
            EXPECT_EQ(row->Value, c.shown) << typed;
        }
        for (size_t i = 0; i < c.objects.size(); ++i)
            EXPECT_EQ(c.objects[i]->GetProperty(caption), held[i]);
        // A refusal must leave no trace: no step that would undo nothing, and no signal.
        EXPECT_EQ(designer.aroUndo.size(), steps);
        EXPECT_EQ(changes, told);

        // A number in front is read as ever: the rest of the text is dropped.
        row->Update(QStringLiteral("3pt"));
        for (const PrintItemRef &object : c.objects)
            EXPECT_EQ(object->GetProperty(caption).DoubleValue(), 3);
        // One step even for the Width case, where a band, a text and a rectangle are written
        // together.
        EXPECT_EQ(designer.aroUndo.size(), steps + 1);
        EXPECT_EQ(designer.aroUndo.back()->Action, caption);
        EXPECT_EQ(changes, told + 1);
    }

    // Beyond any page is a size a line's pen may have; the page bounds
    // positions only.
    auto lineWidth = editable(std::make_shared<TextProperty>(QStringLiteral("LineWidth"), 3, false), PrintItemList{line});
    lineWidth->Update(QStringLiteral("200000"));
    EXPECT_EQ(line->LineWidth, 200000);
    auto left = editable(std::make_shared<TextProperty>(QStringLiteral("Left"), QStringLiteral("3"), false),
                         PrintItemList{text});
    // The limit itself is accepted, so the allowed range includes -100000.
    left->Update(QStringLiteral("-100000"));
    EXPECT_EQ(text->Left, -100000);

    // A property that holds a text takes any text.
    auto data = editable(std::make_shared<TextProperty>(QStringLiteral("Data"), QString(), false), PrintItemList{text});
    // The same "abc" that the number properties refused above; the kind of value the property
    // holds decides, not the kind of row.
    data->Update(QStringLiteral("abc"));
    EXPECT_EQ(text->Data, QStringLiteral("abc"));
}

TEST_F(PropertyRowsTest, AnEditThatChangesNothingLeavesTheHistoryAsItWas)
{
    DesignCanvasWidget designer;
    const PrintBandRef body = bodyOn(designer);
    auto a = itemIn<PrintText>(body, designer, QStringLiteral("A"));
    a->Width = 60;
    auto b = itemIn<PrintText>(body, designer, QStringLiteral("B"));
    b->Width = 60;
    designer.UndoAdd(QStringLiteral("Initial State"));
    designer.UndoAdd(QStringLiteral("Edit"));
    // Comes after both UndoAdd calls. A newly recorded edit empties the redo list, as the end of
    // this test shows, and without an entry here the redo checks would prove nothing.
    designer.RedoAdd(designer.UndoSetup());  // something to redo
    ASSERT_EQ(designer.aroRedo.size(), 1u);
    // Copies of both lists, so that an added, lost or replaced step shows up in the comparison and
    // not just a different count.
    const auto undo = designer.aroUndo;
    const auto redo = designer.aroRedo;
    int undoChanges = 0;
    designer.UndoChanged = [&] { ++undoChanges; };

    struct Case {
        const char *name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a UID another item has, refused with a box",
         [&] {
             // Has to exist before the edit so that the box raised by the refused name is counted.
             DialogRecorder recorder;
             editable(std::make_shared<TextProperty>(QStringLiteral("UID"), QStringLiteral("B"), false), PrintItemList{b})
                 ->Update(QStringLiteral("A"));
             EXPECT_EQ(recorder.Count(), 1);
             EXPECT_EQ(b->UID(), QStringLiteral("B"));
         }},
        {"a value every selected item holds already",
         [&] {
             // Two items 60 wide show "-" for their width; 60 typed in.
             editable(std::make_shared<TextProperty>(QStringLiteral("Width"), QStringLiteral("-"), false),
                      PrintItemList{a, b})
                 ->Update(QStringLiteral("60"));
             EXPECT_EQ(a->Width, 60);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter also holds the signals of earlier cases, so this case is measured from here.
        const int told = changes;
        c.edit();
        EXPECT_EQ(designer.aroUndo, undo);
        EXPECT_EQ(designer.aroRedo, redo);
        EXPECT_EQ(changes, told + 1);  // told all the same: the list shows what the items hold
    }
    // The history notice was called at least once although both lists came out equal to their
    // copies. A listener must therefore read the lists and not take the notice as a new step.
    EXPECT_GT(undoChanges, 0);

    // A change of letter case alone is a rename, with its step.
    editable(std::make_shared<TextProperty>(QStringLiteral("UID"), QStringLiteral("B"), false), PrintItemList{b})
        ->Update(QStringLiteral("b"));
    EXPECT_EQ(b->UID(), QStringLiteral("b"));
    // Unlike the two cases above, this edit does change an object: "B" becomes "b". It adds
    // exactly one step and drops what could be redone.
    ASSERT_EQ(designer.aroUndo.size(), undo.size() + 1);
    EXPECT_EQ(designer.aroUndo.back()->Action, QStringLiteral("UID"));
    EXPECT_TRUE(designer.aroRedo.empty());
}

TEST_F(PropertyRowsTest, AnEnumerationWritesTheCodeAndShowsItsName)
{
    PrintBandRef body = addBand(QStringLiteral("Body"));
    auto a = addItem<PrintText>(body, QStringLiteral("A"));
    // The row starts out showing a name, but Update takes the code. Code 2 goes into the item as a
    // number, and the row then turns it into "Center" for display.
    auto align = editable(std::make_shared<EnumProperty>(QStringLiteral("Alignment"), QStringLiteral("Default"), alignments()),
                          PrintItemList{a});
    align->Update(2);
    EXPECT_EQ(a->Alignment, 2);
    EXPECT_EQ(align->Value, Variant(QStringLiteral("Center")));
    EXPECT_EQ(changes, 1);
    // A code the dictionary does not name is written and told, then fails.
    EXPECT_THROW(align->Update(9), KeyNotFoundException);
    EXPECT_EQ(a->Alignment, 9);
    // The name lookup comes last, so the exception undoes nothing: the item and the row both keep
    // 9, and the signal has already gone out. A caller that catches it must not assume the edit
    // was refused.
    EXPECT_EQ(align->Value, Variant(9));
    EXPECT_EQ(changes, 2);
}

TEST_F(PropertyRowsTest, ANewFieldNameCarriesTheAliasAndTheShownTextAlong)
{
    PrintBandRef body = addBand(QStringLiteral("Body"));
    // The shown text follows the field only while it repeats the old field name. "ORDERS.ID" still
    // matches, as case is ignored here, and becomes "orders.total"; "Order number" is a caption of
    // its own and stays.
    const struct {
        const char *data;
        const char *dataAfter;
    } cases[] = {
        {"orders.id", "orders.total"},
        {"ORDERS.ID", "orders.total"},
        {"Order number", "Order number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        auto field = addItem<PrintField>(body, QStringLiteral("F"));
        field->FieldName = QStringLiteral("orders.id");
        // Equal to the old field name in all cases, so the alias is expected to move along even
        // where the shown text does not.
        field->Alias = QStringLiteral("orders.id");
        field->Data = QString::fromLatin1(c.data);
        auto text = addItem<PrintText>(body, QStringLiteral("T"));
        // Holds the old field name as plain text. It must survive, because the replacement applies
        // to the item whose FieldName is changed and not to whatever else is selected.
        text->Data = QStringLiteral("orders.id");
        auto row = editable(std::make_shared<MenuProperty>(QStringLiteral("FieldName"), field->FieldName, MenuItem::New(QString())),
                            PrintItemList{text, field});
        row->Update(QStringLiteral("orders.total"));
        EXPECT_EQ(field->FieldName, QStringLiteral("orders.total"));
        EXPECT_EQ(field->Alias, QStringLiteral("orders.total"));
        EXPECT_EQ(field->Data, QString::fromLatin1(c.dataAfter));
        EXPECT_EQ(text->Data, QStringLiteral("orders.id"));  // not a field: passed over
    }
}

}  // namespace
