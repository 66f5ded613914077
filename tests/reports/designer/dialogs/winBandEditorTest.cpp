// The group band editor on the X server over a real report database: the
// field tree under and without the limit, adding nested groups by
// double-click or the keyboard, removing a group, and what OK, Cancel and the
// close box give.

#include "reports/designer/DesignerWindows.h"
#include "reports/data/ReportDataFixture.h"

#include "platform/DialogRecorder.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/items/PrintField.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/winBandEditor.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace DesignerWindows;
using DEZ_PrintKit::PrintBand;
using DEZ_PrintKit::PrintBandRef;

// Gives each test a canvas with four stacked bands, to be edited through the dialog. The helpers
// read a tree as plain strings and add groups with mouse events, so the tests can compare whole
// lists of rows.
class winBandEditorTest : public ReportDataFixture {
protected:
    void SetUp() override
    {
        ReportDataFixture::SetUp();
        canvas.dPageWidth = 612;
        canvas.dLeftMargin = 36;
        canvas.dRightMargin = 40;
        // The tops come out as 36.9, 76.9, 107.4 and 147.4. The fractions are there so that the
        // whole-number stacking done by OK can be told from the original positions.
        double top = 36.9;
        for (const char *type : {"ReportHeader", "Header", "Body", "Footer"}) {
            auto band = std::make_shared<PrintBand>(&canvas);
            band->BandType = QString::fromLatin1(type);
            band->Height = band->BandType == "Header" ? 30.5 : 40;
            band->SetTop(top);
            top += band->Height;
            bands.push_back(band);
        }
        auto field = std::make_shared<DEZ_PrintKit::PrintField>(&canvas);
        field->FieldName = QStringLiteral("entries.note");
        // The Body carries one field. It decides which table the limited tree shows, and it gives
        // the copying of bands an item to copy.
        bands[2]->AppendItem(field);
    }

    // Reads the top-level rows only, joining the two columns with a blank: "Break" and
    // "entries.note" become "Break entries.note". A row with an empty second column gets no
    // trailing blank.
    static QStringList rows(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QString group = list->topLevelItem(i)->text(1);
            out << list->topLevelItem(i)->text(0) + (group.isEmpty() ? QString() : QLatin1Char(' ') + group);
        }
        return out;
    }

    // Matches the whole text of the first column at any depth and gives the first hit, or null.
    // Rows that a collapsed table has not created yet are not found.
    static QTreeWidgetItem *find(QTreeWidget *list, const QString &text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // A double-click as the mouse gives it: press, release, press again.
    static void doubleClick(QTreeWidget *list, QTreeWidgetItem *row)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, but the failure is
        // still recorded.
        ASSERT_NE(row, nullptr);
        // The row has to be scrolled into view first, or its rectangle could lie outside the
        // viewport and the events would miss it.
        list->scrollToItem(row);
        const QPointF at = list->visualItemRect(row).center();
        QWidget *viewport = list->viewport();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                 QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // The button state describes what is held after the event, so a release has no button
            // down. An item view takes its mouse events on the viewport, hence the viewport
            // coordinates.
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
        Settle();
    }

    // Adds a group on one field of one table. The field is looked up among that table's own
    // children, since another table may have a field of the same name.
    static void addGroup(winBandEditor &dialog, const QString &table, const QString &field)
    {
        QTreeWidgetItem *tableRow = find(dialog.lbFields(), table);
        ASSERT_NE(tableRow, nullptr);
        // Must come before the search: the field rows are created on expanding, and a collapsed
        // table has no children to look through.
        tableRow->setExpanded(true);
        QTreeWidgetItem *fieldRow = nullptr;
        for (int i = 0; i < tableRow->childCount(); ++i) {
            if (tableRow->child(i)->text(0) == field)
                fieldRow = tableRow->child(i);
        }
        // A field that was not found arrives as null and fails the assertion in doubleClick.
        doubleClick(dialog.lbFields(), fieldRow);
    }

    // The bands are built with this canvas's address. It is declared before them so that it is
    // destroyed after them.
    DEZ_PrintKit::DesignCanvas canvas;
    std::vector<PrintBandRef> bands;
};

// The bands' only field is entries.note, so the limited tree holds just the entries table. With
// the limit off it must equal the wrapper's own list of tables and views, in the same order.
TEST_F(winBandEditorTest, TheFieldTreeListsTheReportsTablesUnderTheLimitAndEveryTableWithout)
{
    auto wrapper = loaded();
    QStringList limited, all, fields;
    // Both flags start as the opposite of what is expected, so the checks fail if the steps never
    // ran.
    bool limitOn = false, removeEnabled = true;
    winBandEditor dialog;
    WhileOpen(&dialog, [&] {
        limitOn = dialog.cbLimit()->isChecked();
        removeEnabled = dialog.btnRemoveGroup()->isEnabled();
        limited = rows(dialog.lbFields());
        // Clicking the box turns the limit off and changes the list, which is why the entries row
        // is looked up only afterwards.
        dialog.cbLimit()->click();
        all = rows(dialog.lbFields());
        QTreeWidgetItem *entries = find(dialog.lbFields(), "entries");
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->childCount(), 0);  // collapsed: fields come on expanding
        entries->setExpanded(true);
        for (int i = 0; i < entries->childCount(); ++i)
            fields << entries->child(i)->text(0);
        Screenshot(&dialog, QStringLiteral("winBandEditor-fields"));
        dialog.ccOKCancel1()->pbLeft()->click();
    });
    // Cancel gives an empty optional, which differs from a result with no bands in it.
    EXPECT_FALSE(dialog.Setup(wrapper, bands).has_value());
    EXPECT_TRUE(limitOn);
    EXPECT_FALSE(removeEnabled);
    EXPECT_EQ(limited, QStringList{"entries"});
    QStringList expected;
    for (const auto &table : wrapper->ListTablesAndViews())
        expected << table->Name;
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(all.contains("customer_totals"));
    EXPECT_TRUE(all.contains("activities"));
    QStringList stored;
    for (const auto &field : wrapper->oDBInfo->LookupTableView("entries")->ListFields())
        stored << field->FieldName;
    EXPECT_EQ(fields, stored);  // in the description's order
    EXPECT_EQ(fields.size(), 5);
    EXPECT_EQ(dialog.windowTitle(), "Report Bands Editor");
}

// A new Break goes directly above the Body and its Trailing row directly below, so a later group
// lies inside the earlier ones. With note added first and duration second, the rows read Break
// note, Break duration, Body, Trailing duration, Trailing note.
TEST_F(winBandEditorTest, DoubleClicksNestLaterGroupsInsideAndOKStacksTheCopiesInRowOrder)
{
    winBandEditor dialog;
    QStringList listed;
    WhileOpen(&dialog, [&] {
        doubleClick(dialog.lbFields(), find(dialog.lbFields(), "entries"));  // a table row adds nothing
        addGroup(dialog, "entries", "note");
        addGroup(dialog, "entries", "duration");
        addGroup(dialog, "entries", "duration");  // in use already: one more group all the same
        listed = rows(dialog.lbGroups());
        Screenshot(&dialog, QStringLiteral("winBandEditor-groups"));
        dialog.ccOKCancel1()->pbRight()->click();
    });
    const auto result = dialog.Setup(loaded(), bands);
    EXPECT_EQ(listed, (QStringList{"ReportHeader", "Header", "Break entries.note", "Break entries.duration",
                          "Break entries.duration", "Body", "Trailing entries.duration", "Trailing entries.duration",
                          "Trailing entries.note", "Footer"}));
    ASSERT_TRUE(result.has_value());
    // Four bands to begin with, plus a Break and a Trailing row for each of the three groups: 4 +
    // 3 * 2 = 10.
    ASSERT_EQ(result->size(), 10u);
    QStringList types;
    std::vector<double> tops;
    for (const auto &band : *result) {
        types << band->BandType;
        tops.push_back(band->Top());
    }
    EXPECT_EQ(types.first(), "ReportHeader");
    EXPECT_EQ(types[5], "Body");
    // From the first band's Top, whole numbers: 36, +40, +30.5 (cut), +30 ...
    EXPECT_EQ(tops, (std::vector<double>{36, 76, 106, 136, 166, 196, 236, 266, 296, 326}));
    // Index 2 is the new Break for entries.note, which has no band to copy from. It gets a height
    // of 30, starts at the left margin and fills the space between the margins, 612 - 36 - 40 =
    // 536.
    const PrintBandRef &group = (*result)[2];
    EXPECT_EQ(group->Height, 30);
    EXPECT_EQ(group->Left, 36);
    EXPECT_EQ(group->Width, 612 - 36 - 40);
    EXPECT_EQ(group->Designer, &canvas);
    EXPECT_TRUE(group->Items().empty());
    // Copies: the canvas's own bands are untouched and the Body keeps its field.
    for (const auto &band : *result)
        EXPECT_TRUE(std::find(bands.begin(), bands.end(), band) == bands.end());
    EXPECT_EQ((*result)[5]->Items().size(), 1u);
    // The item is a copy too. Were it shared, editing the new Body would alter the one still on
    // the canvas.
    EXPECT_NE((*result)[5]->Items()[0], bands[2]->Items()[0]);
    // 36.9 + 40: the restacking to whole numbers touched the copies only.
    EXPECT_DOUBLE_EQ(bands[1]->Top(), 76.9);
}

// Removing asks first. Delete takes the Break row and its matching Trailing row together, so for
// entries.note rows 2 and 6 go and the duration pair stays in place. Cancel leaves all eight rows.
TEST_F(winBandEditorTest, RemoveGroupOnlyOnBreakRowsAndTakesItsTrailerBelowTheBody)
{
    struct Case {
        const char *name;
        int answer;  // 0 Delete, 2 Cancel
        QStringList after;
    };
    const std::vector<Case> cases = {
        {"Delete", 0, {"ReportHeader", "Header", "Break entries.duration", "Body", "Trailing entries.duration", "Footer"}},
        {"Cancel", 2, {"ReportHeader", "Header", "Break entries.note", "Break entries.duration", "Body",
                          "Trailing entries.duration", "Trailing entries.note", "Footer"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder recorder;
        // The answer has to be waiting before the button is clicked, as the question comes up
        // during the click.
        recorder.PushAnswer(c.answer);
        winBandEditor dialog;
        QStringList after;
        std::vector<bool> enabledOn;
        WhileOpen(&dialog, [&] {
            addGroup(dialog, "entries", "note");
            addGroup(dialog, "entries", "duration");
            for (int i = 0; i < dialog.lbGroups()->topLevelItemCount(); ++i) {
                // Walks through every row to see where the button is offered. It is enabled on the
                // Break rows 2 and 3 only; a Trailing row cannot be used to remove its group.
                dialog.lbGroups()->setCurrentItem(dialog.lbGroups()->topLevelItem(i));
                enabledOn.push_back(dialog.btnRemoveGroup()->isEnabled());
            }
            // The walk ended on the Footer, so the Break row for entries.note has to be made
            // current again.
            dialog.lbGroups()->setCurrentItem(dialog.lbGroups()->topLevelItem(2));
            dialog.btnRemoveGroup()->click();
            after = rows(dialog.lbGroups());
            dialog.ccOKCancel1()->pbLeft()->click();
        });
        EXPECT_FALSE(dialog.Setup(loaded(), bands).has_value());
        EXPECT_EQ(enabledOn, (std::vector<bool>{false, false, true, true, false, false, false, false}));
        EXPECT_EQ(after, c.after);
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, "Delete this Band?");
        EXPECT_EQ(recorder.Last().explanation, "Are you sure you want to delete the entries.note band?");
        EXPECT_EQ(recorder.Last().buttons, (QStringList{"Delete", "Cancel"}));
    }
}

// OK reads the bands from the rows as they stand. Taking row 3 out and putting it in at 1 gives
// ReportHeader, Footer, Header, Body.
TEST_F(winBandEditorTest, RowOrderIsTheBandOrderOKAppliesAndTheCloseBoxGivesNothing)
{
    winBandEditor moved;
    WhileOpen(&moved, [&] {
        // Footer dragged above the Body: nothing checks the order.
        QTreeWidgetItem *footer = moved.lbGroups()->takeTopLevelItem(3);
        moved.lbGroups()->insertTopLevelItem(1, footer);
        moved.ccOKCancel1()->pbRight()->click();
    });
    const auto result = moved.Setup(loaded(), bands);
    ASSERT_TRUE(result.has_value());
    QStringList types;
    for (const auto &band : *result)
        types << band->BandType;
    EXPECT_EQ(types, (QStringList{"ReportHeader", "Footer", "Header", "Body"}));
    // The tops follow the new order: 36 for the ReportHeader plus its height of 40 puts the Footer
    // at 76.
    EXPECT_EQ((*result)[1]->Top(), 76);

    winBandEditor closed;
    WhileOpen(&closed, [&] { closed.close(); });
    EXPECT_FALSE(closed.Setup(loaded(), bands).has_value());
}

// Without the mouse: the arrow keys reach a field, Space or Insert there adds
// its group as the double-click does (on a table row nothing, as there), and
// Return is still the dialog's OK.
TEST_F(winBandEditorTest, SpaceOrInsertOnAFieldAddsItsGroupAsTheDoubleClickDoes)
{
    winBandEditor dialog;
    QStringList listed;
    WhileOpen(&dialog, [&] {
        QTreeWidget *fields = dialog.lbFields();
        // Keys go to the widget they are sent to, but moving through the rows needs the tree to
        // have a current one, which the next step sets.
        fields->setFocus();
        // As Tab leaves it: the first row current, nothing selected.
        fields->setCurrentItem(fields->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        // The limit is on at first, so the only top-level row is the table of the Body's field.
        ASSERT_EQ(fields->currentItem()->text(0), "entries");
        QTest::keyClick(fields, Qt::Key_Space); // a table row adds nothing
        QTest::keyClick(fields, Qt::Key_Right); // opens the table
        ASSERT_TRUE(fields->currentItem()->isExpanded());
        QTreeWidgetItem *table = fields->currentItem();
        QTreeWidgetItem *note = nullptr, *duration = nullptr;
        for (int i = 0; i < table->childCount(); ++i) {
            if (table->child(i)->text(0) == "note")
                note = table->child(i);
            if (table->child(i)->text(0) == "duration")
                duration = table->child(i);
        }
        ASSERT_TRUE(note && duration);
        // The field rows lie below the open table row, so going down must reach note.
        while (fields->currentItem() != note)
            QTest::keyClick(fields, Qt::Key_Down);
        QTest::keyClick(fields, Qt::Key_Space);
        // Makes duration current without selecting it. Insert must therefore work on the current
        // row and not on the selection.
        fields->setCurrentItem(duration, 0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(fields, Qt::Key_Insert);
        QTest::keyClick(fields, Qt::Key_Space, Qt::ControlModifier); // not the command
        // Read before Return, which closes the dialog. The list also shows that the table row and
        // Ctrl+Space added nothing.
        listed = rows(dialog.lbGroups());
        QTest::keyClick(fields, Qt::Key_Return);
    });
    const auto result = dialog.Setup(loaded(), bands);
    EXPECT_EQ(listed,
        (QStringList { "ReportHeader", "Header", "Break entries.note", "Break entries.duration", "Body",
            "Trailing entries.duration", "Trailing entries.note", "Footer" }));
    ASSERT_TRUE(result.has_value()) << "Return is OK";
    // Four bands and two groups of two rows each: 4 + 2 * 2 = 8.
    EXPECT_EQ(result->size(), 8u);
}

}  // namespace
