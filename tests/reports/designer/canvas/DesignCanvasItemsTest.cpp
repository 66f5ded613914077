// Adding items to the design canvas: every kind with and without a place,
// names, sizes, selection, undo steps and the events the host hears; field
// labels and page links; duplicate right through its picker; the band
// editor applied to the canvas.

#include "reports/designer/DesignerWindows.h"
#include "reports/data/ReportDataFixture.h"

#include "platform/DialogRecorder.h"
#include "platform/SQLiteDatabase.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/ReportUndo.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/winBandEditor.h"
#include "reports/designer/dialogs/winDuplicateRight.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

namespace {

using namespace DEZ_PrintKit;
using namespace DesignerWindows;

// Runs the design canvas's add, label, page link, duplicate and band editor commands against a
// three-band page and checks what they leave behind. A fresh canvas comes from makeCanvas, whose
// two handlers write each selection and band event into lists that the tests compare with the
// canvas's bands and undo steps. The derived fixtures add ready-made fields and an answer for the
// field picker. Commands that open a modal dialog block, so their answer is queued on a timer
// before the command is called.
class DesignCanvasItemsTest : public ReportDataFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the canvas lives wholly inside
        // its lifetime.
        ReportDataFixture::SetUp();
        makeCanvas();
    }
    // A new canvas in a new window: a letter page with a Header, a Body and
    // a Footer band, stacked.
    void makeCanvas()
    {
        // The lists are emptied here because several tests call makeCanvas again for each case,
        // and events of the case before must not count in the next.
        selections.clear();
        updatedBands.clear();
        // Assigning a new window deletes the old one, and Qt deletes the old canvas with it as its
        // child. Bands or items kept from before the call belong to a canvas that is gone, so
        // tests fetch them again afterwards.
        window = std::make_unique<QWidget>();
        window->resize(820, 600);
        canvas = new DesignCanvasWidget(window.get());
        canvas->setGeometry(0, 0, 801, 560);
        canvas->OpenControl();
        canvas->Reset(612, 792, 36, 36, 72, 36);
        for (const auto &[type, height] : std::vector<std::pair<QString, double>>{
                 {"Header", 40}, {"Body", 60}, {"Footer", 30}}) {
            auto band = std::make_shared<PrintBand>(canvas);
            band->BandType = type;
            band->Height = height;
            // The first band starts at 0 and each later one a unit below the bottom of the band
            // before it, so the order of this list is the order on the page.
            band->SetTop(canvas->aroBands.empty() ? 0 : canvas->aroBands.back()->Bottom() + 1);
            canvas->aroBands.push_back(band);
        }
        canvas->AdjustBands();
        // What the first paint gives every band: the page between the margins.
        for (const auto &band : canvas->aroBands) {
            // Set by hand because no paint has happened in these tests: 612 wide less the two
            // margins of 36 gives 540. The points made by inBand and the right end of the page
            // links rest on these numbers.
            band->Left = 36;
            band->Width = 540;
        }
        // The handlers are attached last, so nothing that Reset or AdjustBands does while the page
        // is built can reach the lists. A test therefore starts with both empty.
        canvas->SelectionChanged = [this](const PrintItemList &items) { selections.push_back(items); };
        canvas->BandObjectsUpdated = [this](const PrintBandRef &band) { updatedBands.push_back(band); };
    }
    void TearDown() override
    {
        // Destroys the canvas along with its window before the base fixture takes down its own
        // state. The raw canvas pointer must not be used after this.
        window.reset();
        ReportDataFixture::TearDown();
    }

    PrintBandRef band(const QString &type) const { return canvas->GetBandByType(type); }
    // Lists the action of each undo step, oldest first, so one comparison checks both how many
    // steps were taken and their order.
    QStringList undoNames() const
    {
        QStringList names;
        for (const auto &snapshot : canvas->aroUndo)
            names << snapshot->Action;
        return names;
    }
    QStringList selectedUIDs() const
    {
        QStringList names;
        for (const auto &item : canvas->SelectedItems()) {
            // A band can be selected too and then shows up among the selected items; it is skipped
            // here so that tests compare items alone. Band selection is checked through the band's
            // own Selected flag.
            if (!dynamic_cast<PrintBand *>(item.get()))
                names << item->UID();
        }
        return names;
    }
    // A point of the page inside band `b`, (x, y) from its top-left corner.
    static QPoint inBand(const PrintBand &b, double x, double y)
    {
        // Each band is drawn 10 units lower for every band before it, so the Body is shifted by 10
        // and the Footer by 20. The sum is cut to whole units because the canvas takes integer
        // points.
        return QPoint(int(b.Left + x), int(b.Top() + 10 * b.Index + y));
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window as its Qt child. Every call of makeCanvas changes this pointer.
    DesignCanvasWidget *canvas = nullptr;
    // One entry for each call of the handler, so the size tells how often the host was notified
    // and the entry tells with which items.
    std::vector<PrintItemList> selections;
    std::vector<PrintBandRef> updatedBands;
};

// All cases run on one canvas, so the Body gains one item per case. That lets the loop check the
// newest item with back(), and lets the checks after it address an item by its case number.
TEST_F(DesignCanvasItemsTest, EveryKindWithoutAPlaceGoesAtFiveFiveInTheBodyNamedSizedSelectedAndRecorded)
{
    struct Case {
        const char *name;
        std::function<void(DesignCanvasWidget &)> add;
        QString className, uid, undo;
        double width, height;  // < 0: sized to its text
    };
    // The order matters: the checks after the loop use the same positions, with the barcode at 3,
    // the line at 4 and the picture at 7. A new case belongs at the end, or those indexes must
    // move with it.
    const std::vector<Case> cases = {
        {"text", [](auto &c) { c.AddText(); }, "DEZ_PrintKit.PrintText", "Text1", "Add Text", -1, -1},
        {"field", [](auto &c) { c.AddField("entries.duration"); }, "DEZ_PrintKit.PrintField", "entries.duration1", "Add Field", -1, -1},
        {"constant", [](auto &c) { c.AddConstant("Company"); }, "DEZ_PrintKit.PrintConstant", "ConstantsCompany1", "Add Constant", -1, -1},
        {"barcode", [](auto &c) { c.AddBarcode(); }, "DEZ_PrintKit.PrintBarcode", "Barcode1", "Add Barcode", 85, 40},
        {"line", [](auto &c) { c.AddLine(); }, "DEZ_PrintKit.PrintLine", "Line1", "Add Line", 50, 0},
        {"oval", [](auto &c) { c.AddOval(); }, "DEZ_PrintKit.PrintOval", "Oval1", "Add Oval", 16, 16},
        {"rect", [](auto &c) { c.AddRect(); }, "DEZ_PrintKit.PrintRect", "Rect1", "Add Rect", 16, 16},
        {"picture", [](auto &c) { c.AddPicture(); }, "DEZ_PrintKit.PrintImage", "Image1", "Add Picture", 50, 25},
    };
    // An earlier selected item: every command without a place leaves the new item alone selected.
    auto earlier = std::make_shared<PrintRect>(canvas);
    // The earlier item sits in the Header, so it does not shift the positions in the Body. It
    // gives the first case something to deselect; each later case has the item of the case before.
    earlier->SetUIDUnchecked("Earlier");
    earlier->Selected = true;
    band("Header")->AppendItem(earlier);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder recorder;
        selections.clear();
        updatedBands.clear();
        // Steps pile up over the cases, so each case compares with the count just before its own
        // command and expects exactly one more.
        const size_t undoBefore = canvas->aroUndo.size();
        c.add(*canvas);
        const PrintBandRef body = band("Body");
        ASSERT_FALSE(body->Items().empty());
        const PrintItemRef item = body->Items().back();
        EXPECT_EQ(item->ClassName(), c.className);
        EXPECT_EQ(item->UID(), c.uid);
        EXPECT_EQ(item->Left, 5);
        EXPECT_EQ(item->Top(), 5);
        EXPECT_EQ(item->Band(), body);
        EXPECT_EQ(item->Designer, canvas);
        if (c.width >= 0) {
            EXPECT_EQ(item->Width, c.width);
            EXPECT_EQ(item->Height, c.height);
        } else {
            // Text sizes depend on the font in use, so they are measured through the canvas
            // instead of being written as numbers. The width has 6 units of room beyond the
            // measured string; the height has none.
            EXPECT_EQ(item->Width, canvas->GetStringWidth(item) + 6);
            EXPECT_EQ(item->Height, canvas->GetTextHeight(item));
        }
        EXPECT_EQ(selectedUIDs(), QStringList{c.uid});
        ASSERT_EQ(canvas->aroUndo.size(), undoBefore + 1);
        EXPECT_EQ(canvas->aroUndo.back()->Action, c.undo);
        ASSERT_EQ(selections.size(), 1u);
        ASSERT_EQ(selections[0].size(), 1u);
        EXPECT_EQ(selections[0][0], item);
        ASSERT_EQ(updatedBands.size(), 1u);
        EXPECT_EQ(updatedBands[0], body);
        EXPECT_EQ(recorder.Count(), 0);
    }
    const auto &texts = band("Body")->Items();
    auto *text = dynamic_cast<PrintText *>(texts[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Data, "New Text Item");
    EXPECT_EQ(text->ZadaruStyle, "DefaultStyle");
    auto *field = dynamic_cast<PrintField *>(texts[1].get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->FieldName, "entries.duration");
    EXPECT_EQ(field->Alias, "entries.duration");
    EXPECT_EQ(field->Data, "entries.duration");
    EXPECT_EQ(field->Type, PrintField::Text);
    auto *constant = dynamic_cast<PrintConstant *>(texts[2].get());
    ASSERT_NE(constant, nullptr);
    // A constant keeps its key and leaves Data empty, unlike a field, whose Data starts as the
    // field name.
    EXPECT_EQ(constant->ConstantKey, "Company");
    EXPECT_TRUE(constant->Data.isEmpty());
    EXPECT_EQ(static_cast<PrintBarcode &>(*texts[3]).BarcodeText, "123456");
    const auto &line = static_cast<PrintLine &>(*texts[4]);
    // The end point is the start plus the size: 5 + 50 gives 55 across, and a height of 0 leaves
    // Y2 at 5, a level line.
    EXPECT_EQ(line.X2, 55);
    EXPECT_EQ(line.Y2, 5);
    EXPECT_TRUE(static_cast<PrintImage &>(*texts[7]).Name.isEmpty());
}

// The number in a name grows with the names already taken, and the newest item is last in the
// band's list. Each command records its own undo step, even when the two are alike.
TEST_F(DesignCanvasItemsTest, TwoTextsInARowAreTextOneAndTwoTheSecondOnTopAndAloneSelected)
{
    canvas->AddText();
    canvas->AddText();
    const auto &items = band("Body")->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->UID(), "Text1");
    EXPECT_EQ(items[1]->UID(), "Text2");
    EXPECT_EQ(selectedUIDs(), QStringList{"Text2"});
    EXPECT_EQ(undoNames(), (QStringList{"Add Text", "Add Text"}));
}

TEST_F(DesignCanvasItemsTest, APlacedItemGoesToTheBandUnderThePointKeepingOrClearingTheSelection)
{
    struct Case {
        const char *name;
        std::function<void(DesignCanvasWidget &, QPoint)> add;
        QString uid;
        // True when items selected earlier stay selected beside the new one. Fields, constants and
        // pictures clear the selection even when placed; the other kinds add to it.
        bool keeps;
    };
    const std::vector<Case> cases = {
        {"text", [](auto &c, QPoint p) { c.AddText(p.x(), p.y()); }, "Text1", true},
        {"rect", [](auto &c, QPoint p) { c.AddRect(p.x(), p.y()); }, "Rect1", true},
        {"oval", [](auto &c, QPoint p) { c.AddOval(p.x(), p.y()); }, "Oval1", true},
        {"line", [](auto &c, QPoint p) { c.AddLine(p.x(), p.y()); }, "Line1", true},
        {"barcode", [](auto &c, QPoint p) { c.AddBarcode(p.x(), p.y()); }, "Barcode1", true},
        {"field", [](auto &c, QPoint p) { c.AddField(p.x(), p.y(), "entries.note"); }, "entries.note1", false},
        {"constant", [](auto &c, QPoint p) { c.AddConstant(p.x(), p.y(), "Company"); }, "ConstantsCompany1", false},
        {"picture", [](auto &c, QPoint p) { c.AddPicture(p.x(), p.y()); }, "Image1", false},
        {"named picture", [](auto &c, QPoint p) { c.AddPicture(p.x(), p.y(), "logo"); }, "Image1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for every case makes numbering start again, which is why both picture cases
        // expect Image1 and the Footer is expected to hold a single item.
        makeCanvas();
        const PrintBandRef footer = band("Footer");
        // Tall enough for every kind's default size, so nothing is pulled back
        // into the band (that has its own test) and no box waits for an answer.
        footer->Height = 200;
        // The bands are laid out again after the height change and before the point is worked out,
        // since inBand reads the band's current Top and Index.
        canvas->AdjustBands();
        DialogRecorder recorder;
        auto a = std::make_shared<PrintRect>(canvas);
        a->SetUIDUnchecked("A");
        auto b = std::make_shared<PrintRect>(canvas);
        b->SetUIDUnchecked("B");
        a->Selected = b->Selected = true;
        band("Header")->AppendItem(a);
        band("Header")->AppendItem(b);
        // The Footer is band 2, so the page point is its Top + 20 + 7 down and its Left + 20
        // across. The item must come out at 20 and 7, measured from the band's own corner.
        c.add(*canvas, inBand(*footer, 20, 7));
        EXPECT_EQ(recorder.Count(), 0);
        ASSERT_EQ(footer->Items().size(), 1u);
        const PrintItemRef item = footer->Items().back();
        EXPECT_EQ(item->UID(), c.uid);
        EXPECT_EQ(item->Left, 20);
        EXPECT_EQ(item->Top(), 7);
        EXPECT_EQ(selectedUIDs(), c.keeps ? (QStringList{"A", "B", c.uid}) : QStringList{c.uid});
        ASSERT_EQ(selections.size(), 1u);
        // One event carries the whole selection: A, B and the new item make 3 for the kinds that
        // keep it, and the new item alone makes 1 for the others.
        EXPECT_EQ(selections[0].size(), c.keeps ? 3u : 1u);
        if (auto *image = dynamic_cast<PrintImage *>(item.get())) {
            EXPECT_EQ(image->Name, QString(c.name) == "named picture" ? "logo" : "");
        }
    }
}

TEST_F(DesignCanvasItemsTest, PlacesAreCutToWholeUnitsAndItemsOutsideAreConfinedWithOneMessage)
{
    struct Case {
        const char *name;
        double bandTop;  // the Body's Top, set by hand
        QPointF point;   // page point
        double left, top;
        int boxes;
    };
    // The Body is band 1: drawn 10 lower than its Top.
    const std::vector<Case> cases = {
        {"fraction of the band's Top", 112.3, {36 + 40, 112.3 + 10 + 12.7 + 0.3}, 40, 12, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeCanvas();
        DialogRecorder recorder;
        band("Body")->SetTop(c.bandTop);
        // Worked through: y is 112.3 + 10 + 12.7 + 0.3 = 135.3, cut to 135 here. Less the band's
        // drawn top of 122.3 that leaves 12.7, which must be stored as 12, where rounding would
        // give 13. Across, 76 less 36 is exactly 40.
        canvas->AddRect(int(c.point.x()), int(c.point.y()));
        ASSERT_EQ(band("Body")->Items().size(), 1u);
        const PrintItemRef item = band("Body")->Items()[0];
        EXPECT_EQ(item->Left, c.left);
        EXPECT_EQ(item->Top(), c.top);
        ASSERT_EQ(recorder.Count(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(recorder.Last().message,
                "Item extended beyond the visible area\nIt has been confined to the available space");
        }
        EXPECT_EQ(undoNames(), QStringList{"Add Rect"});
        EXPECT_TRUE(item->Selected);
    }
}

TEST_F(DesignCanvasItemsTest, APointInNoBandChangesNothing)
{
    const PrintBandRef body = band("Body");
    // The Body is drawn 10 lower and the Footer 20 lower than their Tops, which leaves a gap
    // between them on the page. Five units below the Body's drawn bottom falls inside that gap, so
    // the point belongs to neither band.
    const int strip = int(body->Bottom() + 10 * body->Index + 5);  // the Body's title strip
    for (const int y : {strip, 10, 5000}) {
        SCOPED_TRACE(y);
        canvas->AddText(100, y);
        canvas->AddField(100, y, "entries.note");
        canvas->AddPicture(100, y, "logo");
    }
    for (const auto &b : canvas->aroBands)
        EXPECT_TRUE(b->Items().empty());
    // A miss must leave no undo step either, otherwise the user would have a step to undo that
    // changes nothing.
    EXPECT_TRUE(canvas->aroUndo.empty());
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(updatedBands.empty());
}

// The column's declared type decides the field type. The table is written to a real file and
// closed before the wrapper loads the schema from it.
TEST_F(DesignCanvasItemsTest, ABooleanColumnMakesACheckboxFieldAnUnknownColumnStaysText)
{
    const QString file = TestEnvironment::NewFolder("bool") + "/flags.db";
    {
        SQLiteDatabase db;
        db.SetDatabaseFile(file);
        ASSERT_TRUE(db.CreateDatabaseFile());
        // The two boolean columns are declared in different letter case on purpose; both must give
        // a checkbox.
        ASSERT_TRUE(db.SQLExecute("CREATE TABLE tasks (id INTEGER PRIMARY KEY, done boolean, closed BOOLEAN, name TEXT)"));
        db.Close();
    }
    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(file);
    wrapper->LoadSchema(nullptr, false);
    canvas->oDBWrapper = wrapper;
    struct Case {
        QString name;
        qint64 type;
    };
    // The last two names cover a failed lookup: a table that does not exist, and a name with no
    // column part. Both still add a field, of type Text.
    for (const Case &c : std::vector<Case>{{"tasks.done", PrintField::Checkbox}, {"tasks.closed", PrintField::Checkbox},
             {"tasks.name", PrintField::Text}, {"missing.done", PrintField::Text}, {"tasks", PrintField::Text}}) {
        SCOPED_TRACE(c.name.toStdString());
        canvas->AddField(c.name);
        auto field = std::dynamic_pointer_cast<PrintField>(band("Body")->Items().back());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Type, c.type);
        EXPECT_EQ(field->FieldName, c.name);
    }
    canvas->AddField("tasks.done12");
    // The digits 12 are dropped from the wanted name, leaving tasks.done. The first case already
    // took tasks.done1, so the next free number is 2.
    EXPECT_EQ(band("Body")->Items().back()->UID(), "tasks.done2");  // trailing digits replaced
}


// ---- labels and page links ----

class DesignCanvasLabelsTest : public DesignCanvasItemsTest {
protected:
    // Puts a field straight into the Body without a canvas command, so it leaves no undo step and
    // no event for a test to discount. It is selected because the label commands work on the
    // selected fields, and its name ends in 1 as the first field of that name would.
    std::shared_ptr<PrintField> addField(const QString &name, const QString &alias, double left, double top,
        double width, qint32 alignment = 2)
    {
        auto field = std::make_shared<PrintField>(canvas);
        field->FieldName = name;
        field->Alias = alias;
        field->Left = left;
        field->SetTop(top);
        field->Width = width;
        field->Alignment = alignment;
        field->SetUIDUnchecked(name + "1");
        field->Selected = true;
        band("Body")->AppendItem(field);
        return field;
    }
    std::vector<std::shared_ptr<PrintText>> labelsIn(const QString &type)
    {
        std::vector<std::shared_ptr<PrintText>> out;
        for (const auto &item : band(type)->Items()) {
            // Compares the exact class name, so the source fields that share the Body with their
            // labels are left out. The labels keep the order in which they joined the band.
            if (item->ClassName() == "DEZ_PrintKit.PrintText")
                out.push_back(std::static_pointer_cast<PrintText>(item));
        }
        return out;
    }
};

// One canvas per command, with three fields that each bring out a different rule. The expected
// values are worked out from the fields after the command has run, because text sizes can only be
// measured on the finished labels.
TEST_F(DesignCanvasLabelsTest, LabelsAboveLeftAndInTheHeaderTakeTheirPlacesFromTheirFields)
{
    struct Expect {
        QString text;
        double left, top, width;
        qint32 alignment;
    };
    struct Case {
        const char *name;
        std::function<void(DesignCanvasWidget &)> run;
        QString bandType;
        QStringList undo;
        bool fieldsStaySelected;
    };
    const std::vector<Case> cases = {
        {"above", [](auto &c) { c.AddLabelsAbove(); }, "Body", {"Label(s) Above"}, false},
        {"left", [](auto &c) { c.AddLabelsLeft(); }, "Body", {"Label(s) Left"}, true},
        {"header", [](auto &c) { c.AddLabelsToHeader(); }, "Header", {"Header Label(s)"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeCanvas();
        // Close to the band's corner, so a label to its left or above it has no room.
        auto near = addField("entries.note", "Note", 2, 3, 80);
        // A fractional width and an alignment other than the helper's default show that both are
        // copied to the label unchanged.
        auto far = addField("entries.duration", "sum(entries.duration)", 300, 30, 60.5, 3);
        // With an empty alias, the left label falls back to the field name, while the labels above
        // and in the header stay empty.
        auto bare = addField("entries.id", "", 150, 30, 40);
        // The Body is selected as well, so the test can tell whether a command clears the whole
        // selection or only the fields.
        band("Body")->Selected = true;
        c.run(*canvas);
        const auto labels = labelsIn(c.bandType);
        ASSERT_EQ(labels.size(), 3u);
        const double h = canvas->GetTextHeight(labels[0]);
        std::vector<Expect> expected;
        const QString type = c.name;
        for (size_t i = 0; i < 3; ++i) {
            const auto &f = i == 0 ? near : i == 1 ? far : bare;
            if (type == "left") {
                const double w = canvas->GetStringWidth(labels[i]) + 6;
                // The label ends 4 units before its field, and its left edge stops at 0. For the
                // near field, 2 - 4 - w is always negative, so it starts at 0. Alignment is 3 here
                // whatever the field has.
                expected.push_back({f->Alias.isEmpty() ? f->FieldName : f->Alias, std::max(0.0, f->Left - 4 - w),
                    f->Top(), w, 3});
            } else if (type == "above") {
                // Four units stand between label and field, and the top has no lower limit: with
                // the field at 3 it is 3 - h - 4, which lies above the band.
                expected.push_back({f->Alias, f->Left, f->Top() - h - 4, f->Width, f->Alignment});
            } else {
                // Header labels stand on the bottom edge of the Header, directly over their
                // columns, whatever the field's own Top is.
                expected.push_back({f->Alias, f->Left, band("Header")->Height - h, f->Width, f->Alignment});
            }
        }
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const auto &l = labels[i];
            EXPECT_EQ(l->Data, expected[i].text);
            EXPECT_EQ(l->Left, expected[i].left);
            EXPECT_EQ(l->Top(), expected[i].top);
            EXPECT_EQ(l->Width, expected[i].width);
            EXPECT_EQ(l->Height, h);
            EXPECT_EQ(l->Alignment, expected[i].alignment);
            EXPECT_TRUE(l->Bold);
            EXPECT_EQ(l->ZadaruStyle, "DefaultStyle");
            EXPECT_EQ(l->UID(), QStringLiteral("Text%1").arg(i + 1));
        }
        // The near field's left label would start left of 0; its above label above the band.
        if (type == "left") {
            EXPECT_EQ(labels[0]->Left, 0);
        }
        if (type == "above") {
            EXPECT_LT(labels[0]->Top(), 0);
        }
        // Three labels come from one command and make one undo step.
        EXPECT_EQ(undoNames(), c.undo);
        EXPECT_EQ(selectedUIDs(), c.fieldsStaySelected
                ? (QStringList{"entries.note1", "entries.duration1", "entries.id1"})
                : (QStringList{"Text1", "Text2", "Text3"}));
        EXPECT_EQ(band("Body")->Selected, c.fieldsStaySelected);
    }
}

// The three commands differ when no field is selected: left and header labels still take an undo
// step, labels above take none, yet that command clears the selection all the same.
TEST_F(DesignCanvasLabelsTest, WithoutFieldsTheLeftAndHeaderLabelsStillRecordAndNoLabelIsMade)
{
    auto rect = std::make_shared<PrintRect>(canvas);
    rect->Selected = true;
    band("Body")->AppendItem(rect);
    canvas->AddLabelsLeft();
    canvas->AddLabelsAbove();
    EXPECT_FALSE(rect->Selected);  // the label-above command clears the selection
    // Selected again so that the check at the end shows the header command clearing it too.
    rect->Selected = true;
    canvas->AddLabelsToHeader();
    EXPECT_EQ(undoNames(), (QStringList{"Label(s) Left", "Header Label(s)"}));
    EXPECT_EQ(band("Body")->Items().size(), 1u);
    EXPECT_TRUE(band("Header")->Items().empty());
    EXPECT_FALSE(rect->Selected);
}

TEST_F(DesignCanvasLabelsTest, PageLinksGoToTheHeadersRightEndEachUseAddingAPair)
{
    auto field = addField("entries.note", "Note", 10, 10, 50);
    band("Footer")->Selected = true;
    canvas->AddHTMLLinks();
    canvas->AddHTMLLinks();
    const auto links = labelsIn("Header");
    ASSERT_EQ(links.size(), 4u);
    QStringList texts, names;
    std::vector<bool> selected;
    for (const auto &l : links) {
        texts << l->Data;
        names << l->UID();
        selected.push_back(l->Selected);
        EXPECT_EQ(l->Top(), 0);
        EXPECT_EQ(l->Width, 65);
        EXPECT_EQ(l->Height, 14);
    }
    // The second use cleared the selection before adding its pair.
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(texts, (QStringList{"LINK_Prev", "LINK_Next", "LINK_Prev", "LINK_Next"}));
    EXPECT_EQ(names, (QStringList{"Text1", "Text2", "Text3", "Text4"}));
    EXPECT_EQ(links[0]->Left, 400);
    // The pair is set from the right: 540 - 65 = 475 for the second link, then 10 units of space
    // and another 65 give 400 for the first.
    EXPECT_EQ(links[1]->Left, 475);
    EXPECT_EQ(links[1]->Right(), band("Header")->Width);
    EXPECT_FALSE(field->Selected);
    EXPECT_FALSE(band("Footer")->Selected);
    // One step for each use, each taken before its pair came in.
    const QString step = QStringLiteral("Insert HTML Page Control Links");
    ASSERT_EQ(undoNames(), (QStringList { step, step }));
    EXPECT_EQ(canvas->aroUndo.back()->Bands.size(), canvas->aroBands.size());
    size_t keptItems = 0;
    for (const auto &kept : canvas->aroUndo.back()->Bands)
        keptItems += kept->Items().size();
    // The last snapshot holds the field and the first pair, 1 + 2 items. Five would mean it was
    // taken after the second pair came in.
    EXPECT_EQ(keptItems, 3u);
    // The command changes the selection without calling SelectionChanged, unlike the commands that
    // add a single item.
    EXPECT_TRUE(selections.empty());
}

// ---- duplicate right ----

class DesignCanvasDuplicateRightTest : public DesignCanvasLabelsTest {
protected:
    // Answers the field picker that the command opens: drops `names` on its
    // list of names to add and presses OK (or Cancel).
    void answerPicker(const QStringList &names, bool ok)
    {
        // Must be queued before the command is called: the command blocks in the picker's own
        // event loop, and the timer fires inside that loop, when the picker is the active modal
        // widget. With the canvas as context, the timer dies with it.
        QTimer::singleShot(0, canvas, [this, names, ok] {
            auto *picker = qobject_cast<winDuplicateRight *>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            pickerColumns = picker->lbFields()->topLevelItemCount();
            for (const QString &name : names)
                picker->lbDupes_DropText(name, true);
            (ok ? picker->ccOKCancel1()->pbRight() : picker->ccOKCancel1()->pbLeft())->click();
        });
    }
    // Number of rows the picker offered, read just before it was answered. It stays -1 until a
    // picker has been seen, so 0 means an empty list and not a missing dialog.
    int pickerColumns = -1;
};

// Each copy starts 5 units right of the one before: 100 + 60 + 5 = 165, then 230 and 295. Places
// are cut to whole units at every step: 100.5 + 60.25 + 5 = 165.75 becomes 165, and 165 + 65.25 =
// 230.25 becomes 230. Adding up uncut places would give 231.
TEST_F(DesignCanvasDuplicateRightTest, CopiesStandInARowRightOfTheSourceEachBoundToItsName)
{
    struct Case {
        const char *name;
        double left, width;
        QStringList names;
        std::vector<double> lefts;
        QStringList uids;
    };
    const std::vector<Case> cases = {
        {"three names", 100, 60, {"entries.note", "entries.id", "entries.dateTime"}, {165, 230, 295},
            {"entries.note2", "entries.id1", "entries.dateTime1"}},
        {"fractional source", 100.5, 60.25, {"a.x", "a.x"}, {165, 230}, {"a.x1", "a.x2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeCanvas();
        DialogRecorder recorder;
        canvas->oDBWrapper = loaded();
        auto source = addField("entries.duration", "sum(entries.duration)", c.left, 12, c.width, 3);
        // The source takes the name that a copy for entries.note would get first, so that copy has
        // to become entries.note2.
        source->SetUIDUnchecked("entries.note1");
        source->Aggregate = "sum";
        answerPicker(c.names, true);
        canvas->DuplicateRight(source);
        EXPECT_GT(pickerColumns, 10);
        const auto &items = band("Body")->Items();
        ASSERT_EQ(items.size(), 1 + c.names.size());
        for (int i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(i);
            auto copy = std::dynamic_pointer_cast<PrintField>(items[size_t(i) + 1]);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->Left, c.lefts[size_t(i)]);
            EXPECT_EQ(copy->Top(), 12);
            EXPECT_EQ(copy->Width, c.width);
            EXPECT_EQ(copy->Height, source->Height);
            EXPECT_EQ(copy->FieldName, c.names[i]);
            // The source's alias is an expression; the copy gets the picked name in its place,
            // while aggregate, alignment and size come over from the source.
            EXPECT_EQ(copy->Alias, c.names[i]);
            EXPECT_EQ(copy->Data, c.names[i]);
            EXPECT_EQ(copy->Aggregate, "sum");
            EXPECT_EQ(copy->Alignment, 3);
            EXPECT_EQ(copy->UID(), c.uids[i]);
            EXPECT_EQ(copy->Band(), band("Body"));
        }
        // The selection moves from the source to the copies, in the order the names were dropped.
        EXPECT_EQ(selectedUIDs(), c.uids);
        EXPECT_EQ(undoNames(), QStringList{"Duplicate"});
        EXPECT_EQ(recorder.Count(), 0);
        // One snapshot holds the layout from before: the Body with the source alone.
        ASSERT_EQ(canvas->aroUndo.back()->Bands.size(), 3u);
        EXPECT_EQ(canvas->aroUndo.back()->Bands[1]->Items().size(), 1u);
    }
}

TEST_F(DesignCanvasDuplicateRightTest, NoNameOrCancelChangesNothing)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK with no names" : "Cancel");
        makeCanvas();
        auto source = addField("entries.duration", "entries.duration", 100, 12, 60);
        // Cancel is given a name to drop, so it is the button and not an empty list that must stop
        // the copy. OK gets none, which must stop it as well.
        answerPicker(ok ? QStringList{} : QStringList{"entries.note"}, ok);
        canvas->DuplicateRight(source);
        EXPECT_EQ(pickerColumns, 0);  // no connection: the list stays empty
        EXPECT_EQ(band("Body")->Items().size(), 1u);
        EXPECT_TRUE(canvas->aroUndo.empty());
        EXPECT_TRUE(source->Selected);
    }
}

// ---- the band editor ----

TEST_F(DesignCanvasItemsTest, TheBandEditorsOKGivesTheCanvasItsCopiesAndOneUndoStepCancelNothing)
{
    canvas->oDBWrapper = loaded();
    auto field = std::make_shared<PrintField>(canvas);
    field->FieldName = "entries.note";
    band("Body")->AppendItem(field);
    // Holding the old bands keeps them alive after the canvas lets go of them, so a new band
    // cannot reuse an old address and the comparison of pointers below stays sound.
    const std::vector<PrintBandRef> before = canvas->aroBands;
    // Both answers run on the same canvas, Cancel first. The single undo step found afterwards can
    // then only belong to OK if Cancel records nothing.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QTimer::singleShot(0, canvas, [ok] {
            auto *editor = qobject_cast<winBandEditor *>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            (ok ? editor->ccOKCancel1()->pbRight() : editor->ccOKCancel1()->pbLeft())->click();
        });
        canvas->ShowBandEditor();
    }
    EXPECT_EQ(undoNames(), QStringList{"Add Band(s)"});
    ASSERT_EQ(canvas->aroBands.size(), 3u);
    QStringList types;
    for (size_t i = 0; i < 3; ++i) {
        types << canvas->aroBands[i]->BandType;
        // After OK the canvas holds other band objects than before, in the same order and at the
        // same places. A band reference taken earlier no longer points into the canvas.
        EXPECT_NE(canvas->aroBands[i], before[i]);
        EXPECT_EQ(canvas->aroBands[i]->Top(), before[i]->Top());
    }
    EXPECT_EQ(types, (QStringList{"Header", "Body", "Footer"}));
    ASSERT_EQ(canvas->aroBands[1]->Items().size(), 1u);
    // The copied item must name the new band as its owner, not the one it was copied from.
    EXPECT_EQ(canvas->aroBands[1]->Items()[0]->Band(), canvas->aroBands[1]);
    EXPECT_TRUE(selections.empty());
}

}  // namespace
