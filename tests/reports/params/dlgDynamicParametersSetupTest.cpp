// The set-up dialog of a run-time condition: what it shows of the condition,
// the panes of the interface types, the author's list, the checks on OK and
// what OK and Cancel leave in the condition.

#include "ParamsTestSupport.h"

#include "reports/designer/DesignerWindows.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/dlgDynamicParametersSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace ParamsTestSupport;
using DID_UdadezodEro::QueryConditionRef;
using Dialog = dlgDynamicParametersSetup;

// Shows the dialog for the condition and runs `act` while it is up; the
// dialog is cancelled afterwards if `act` left it open.
void display(const QueryConditionRef &condition, const std::function<void(Dialog &)> &act)
{
    // The zero timer fires once Display runs its event loop, which is how `act` gets to work on a
    // dialog whose Display call has not yet returned. The dialog is also the timer's context, so
    // the callback cannot run after the dialog is gone.
    Dialog dialog;
    bool acted = false;
    QTimer::singleShot(0, &dialog, [&] {
        acted = true;
        DesignerWindows::WaitForExposed(&dialog);
        act(dialog);
        // Display returns when the dialog closes, so one left open would hang the test. An ASSERT
        // that fails inside `act` leaves only that function, and this click still follows.
        if (dialog.isVisible())
            dialog.ccOKCancel1()->pbLeft()->click();
    });
    dialog.Display(condition);
    // Catches a Display that returned without running its event loop, in which case none of the
    // expectations in `act` would have been checked.
    EXPECT_TRUE(acted);
}

// Gives one "text=tag" string per row, in row order, for example "Code=1", so that order, texts
// and tags are compared together.
QStringList cells(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + QLatin1Char('=') + list->topLevelItem(i)->text(1);
    return out;
}

// Which cell's editor is open ("row,column"), or "none".
QString editing(const QTreeWidget *list)
{
    // Scans row by row over the two columns and reports the first visible editor. A cell widget
    // that exists but is hidden does not count as open.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            QWidget *editor = list->indexWidget(list->model()->index(row, column));
            if (editor && editor->isVisible())
                return QStringLiteral("%1,%2").arg(row).arg(column);
        }
    }
    return QStringLiteral("none");
}

// Looks at the dialog straight after construction, without Display. For that reason the panes are
// tested with isHidden: isVisible would be false for any child of a window not yet shown, whether
// or not the pane was hidden on purpose.
TEST(dlgDynamicParametersSetupTest, AsBuilt)
{
    Dialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Dynamic Parameter Setup");
    // Equal minimum and maximum sizes fix the size of the window, which the pane positions checked
    // in the next test can then rely on.
    EXPECT_EQ(dialog.minimumSize(), QSize(600, 416));
    EXPECT_EQ(dialog.maximumSize(), QSize(600, 416));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    for (QWidget *pane : { dialog.cvsMinMax(), dialog.cvsUserList(), dialog.cvsQuery() })
        EXPECT_TRUE(pane->isHidden());
    EXPECT_EQ(dialog.lblFieldName()->text(), "");
    EXPECT_EQ(dialog.lblDataType()->text(), "");
    EXPECT_EQ(dialog.lblInstructions()->text(), "");
    ASSERT_EQ(dialog.pmInterfaceType()->count(), 3);
    // No type is chosen until a condition is displayed. The row order matters to the other tests,
    // which pick by index: 0 is "Default", 1 is "User" and 2 is "Query".
    EXPECT_EQ(dialog.pmInterfaceType()->currentIndex(), -1);
    EXPECT_EQ(dialog.pmInterfaceType()->itemText(1), "User Supplied List");
    EXPECT_EQ(dialog.lstUserValues()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.lstUserValues()->headerItem()->text(0), "Row");
    EXPECT_EQ(dialog.lstUserValues()->headerItem()->text(1), "Tag");
    EXPECT_FALSE(dialog.chkOptionalSelect()->isChecked());
    // Remove needs a selected row and so starts disabled, while Add works on an empty list.
    EXPECT_FALSE(dialog.btnRemove()->isEnabled());
    EXPECT_TRUE(dialog.btnAdd()->isEnabled());
    EXPECT_FALSE(dialog.btnAdd()->icon().isNull());
    EXPECT_FALSE(dialog.btnRemove()->icon().isNull());
    // A QLineEdit cuts longer text at its maximum length, so a label or limit from these fields
    // has at most 100 characters.
    for (QLineEdit *field : { dialog.txtUserLabel(), dialog.txtMinValue(), dialog.txtMaxValue() })
        EXPECT_EQ(field->maxLength(), 100);
    EXPECT_EQ(dialog.ccOKCancel1()->pbLeft()->text(), "Cancel");
    EXPECT_EQ(dialog.ccOKCancel1()->pbRight()->text(), "OK");
    EXPECT_EQ(dialog.GroupBox1()->title(), "Runtime Data:");
    EXPECT_EQ(dialog.lblInstructions1()->text(),
              "The SQL query must bring back exactly two fields:  Text, and Tag.\nText is the value displayed to the "
              "user.\nTag is the value placed in the filter.");
}

TEST(dlgDynamicParametersSetupTest, EachInterfaceTypeOpensItsPaneFilledFromTheCondition)
{
    // The condition carries data for all three panes at once, so each pane can be opened in turn
    // and compared with its own part.
    auto condition = Condition("User", "Integer", "Pick one");
    condition->Field = "entries.activityId";
    condition->aroUserValues = { { "Code", "1" }, { "Mail", "2" }, { "Other", "3" } };
    condition->sMin = "1";
    condition->sMax = "9";
    condition->sQuery = "SELECT name, id FROM activities";
    display(condition, [](Dialog &d) {
        EXPECT_EQ(d.lblFieldName()->text(), "entries.activityId");
        EXPECT_EQ(d.lblDataType()->text(), "Integer");
        EXPECT_EQ(d.txtUserLabel()->text(), "Pick one");
        // The condition stores the short name "User" while the list shows a longer text, so the
        // dialog has to translate between the two when it loads and when it saves.
        EXPECT_EQ(d.pmInterfaceType()->currentText(), "User Supplied List");
        EXPECT_TRUE(d.cvsUserList()->isVisible());
        // All three panes are expected at this same position. They would cover one another, which
        // is why opening one has to hide the others.
        EXPECT_EQ(d.cvsUserList()->pos(), QPoint(38, 153));
        EXPECT_FALSE(d.cvsMinMax()->isVisible());
        EXPECT_FALSE(d.cvsQuery()->isVisible());
        EXPECT_EQ(cells(d.lstUserValues()), (QStringList { "Code=1", "Mail=2", "Other=3" }));
        DesignerWindows::Screenshot(&d, QStringLiteral("params-setup-user"));

        d.pmInterfaceType()->setCurrentIndex(0);
        EXPECT_TRUE(d.cvsMinMax()->isVisible());
        EXPECT_FALSE(d.cvsUserList()->isVisible());
        EXPECT_EQ(d.cvsMinMax()->pos(), QPoint(38, 153));
        EXPECT_EQ(d.txtMinValue()->text(), "1");
        EXPECT_EQ(d.lblInstructions()->text(), "Integer value.  Leave blank for no value.");
        DesignerWindows::Screenshot(&d, QStringLiteral("params-setup-default"));
        // This text exists only in the field, as no OK follows, so it can be told apart from the
        // stored "1" when the pane is opened again.
        d.txtMinValue()->setText("5");

        d.pmInterfaceType()->setCurrentIndex(2);
        EXPECT_TRUE(d.cvsQuery()->isVisible());
        EXPECT_EQ(d.cvsQuery()->pos(), QPoint(38, 153));
        EXPECT_EQ(d.txtQuery()->toPlainText(), "SELECT name, id FROM activities");
        DesignerWindows::Screenshot(&d, QStringLiteral("params-setup-query"));

        // Back again: the stored minimum, not the typed one.
        d.pmInterfaceType()->setCurrentIndex(0);
        EXPECT_EQ(d.txtMinValue()->text(), "1");
    });
    EXPECT_EQ(condition->sInterfaceType, "User");  // cancelled
}

// The kind "default" and the type "datetime" are in lower case on purpose: the names are matched
// without regard to case, and "datetime" gets the same hint as "Timestamp".
TEST(dlgDynamicParametersSetupTest, TheHintOfEachDataTypeAndTypesWithoutLimits)
{
    struct Case {
        const char *type, *hint;  // "" : no pane
    };
    const Case cases[] = {
        { "Double", "Double value.  Leave blank for no value." },
        { "Date", "Date value.  Leave blank for no value." },
        { "Timestamp", "DateTime value in SQLDateTime format.  Leave blank for no value." },
        { "datetime", "DateTime value in SQLDateTime format.  Leave blank for no value." },
        { "String", "" },
        { "Blob", "" },
    };
    for (const Case &c : cases) {
        display(Condition("default", c.type), [&](Dialog &d) {
            // The type is selected for String and Blob too; they merely have no limits to enter,
            // so no pane opens.
            EXPECT_EQ(d.pmInterfaceType()->currentIndex(), 0) << c.type;
            // Dereferencing the hint reads its first character, which is zero for "", so the same
            // field says whether a pane is expected and which text it shows.
            EXPECT_EQ(d.cvsMinMax()->isVisible(), *c.hint != 0) << c.type;
            if (*c.hint) {
                EXPECT_EQ(d.lblInstructions()->text(), c.hint);
            }
        });
    }
}

TEST(dlgDynamicParametersSetupTest, OKWritesWhatTheChosenTypeKeepsAndCancelNothing)
{
    // "Default" on a String column: only the type, the label and the flag.
    auto text = Condition("Default", "String", "Old label");
    // Marker values: a String column has no pane for limits and "Default" has none for a query, so
    // OK must leave both as they are.
    text->sMin = "keep";
    text->sQuery = "keep too";
    display(text, [](Dialog &d) {
        d.txtUserLabel()->setText("New label");
        d.ccOKCancel1()->pbRight()->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(text->sUserLabel, "New label");
    EXPECT_EQ(text->sInterfaceType, "Default");
    EXPECT_EQ(text->sMin, "keep");
    EXPECT_EQ(text->sQuery, "keep too");

    // The optional flag ticked on the query pane is saved for "Default" too;
    // limits are saved exactly as typed.
    auto number = Condition("Query", "Integer");
    // One stored pair, there to show that saving as "Default" does not clear a list belonging to
    // another type.
    number->aroUserValues = { { "a", "b" } };
    display(number, [](Dialog &d) {
        // Ticked while the query pane is up, before the switch to "Default", so the flag has to
        // outlive the change of pane.
        d.chkOptionalSelect()->setChecked(true);
        d.pmInterfaceType()->setCurrentIndex(0);
        d.txtMinValue()->setText(" 3 ");
        d.ccOKCancel1()->pbRight()->click();
    });
    EXPECT_TRUE(number->bOptionalSelect);
    EXPECT_EQ(number->sInterfaceType, "Default");
    EXPECT_EQ(number->sMin, " 3 ");
    EXPECT_EQ(number->aroUserValues.size(), 1u);

    // "User" replaces the list; "Query" writes the query.
    auto user = Condition("Query", "String");
    user->sQuery = "SELECT a, b FROM t";
    display(user, [](Dialog &d) {
        d.pmInterfaceType()->setCurrentIndex(1);
        // Add creates the row that the next two lines fill. Setting the item's texts directly
        // avoids going through the cell editor, which has its own test below.
        d.btnAdd()->click();
        d.lstUserValues()->topLevelItem(0)->setText(0, "Shown");
        d.lstUserValues()->topLevelItem(0)->setText(1, "tag");
        d.ccOKCancel1()->pbRight()->click();
    });
    EXPECT_EQ(user->sInterfaceType, "User");
    // Stops the test before element 0 is read from a list that may be empty.
    ASSERT_EQ(user->aroUserValues.size(), 1u);
    EXPECT_EQ(user->aroUserValues[0], std::make_pair(QString("Shown"), QString("tag")));
    // The query stays stored although the type is now "User", so switching back later finds it
    // again.
    EXPECT_EQ(user->sQuery, "SELECT a, b FROM t");

    // Cancel after edits: nothing changes; bIsRuntime is never touched.
    auto kept = Condition("User", "String", "Label");
    kept->aroUserValues = { { "x", "y" } };
    // A copy of the condition itself, not of the pointer; a second pointer would compare the
    // object with itself and pass whatever Cancel did.
    const auto before = *kept;
    display(kept, [](Dialog &d) {
        d.txtUserLabel()->setText("changed");
        d.btnAdd()->click();
        d.chkOptionalSelect()->setChecked(true);
        d.ccOKCancel1()->pbLeft()->click();
    });
    EXPECT_EQ(kept->sUserLabel, before.sUserLabel);
    EXPECT_EQ(kept->aroUserValues, before.aroUserValues);
    EXPECT_EQ(kept->bOptionalSelect, before.bOptionalSelect);
    EXPECT_TRUE(kept->bIsRuntime);
}

TEST(dlgDynamicParametersSetupTest, TheAuthorsListAddsRemovesAndTabsThroughItsCells)
{
    display(Condition("User", "String"), [](Dialog &d) {
        QTreeWidget *list = d.lstUserValues();
        d.btnAdd()->click();
        // Add opens the editor on the first cell of the new row, so the author can type at once.
        EXPECT_EQ(editing(list), "0,0");
        d.btnAdd()->click();
        EXPECT_EQ(editing(list), "1,0");
        EXPECT_EQ(cells(list), (QStringList { "New User Value=New User Tag", "New User Value=New User Tag" }));

        struct Step {
            int row, column;
            bool shift;
            const char *opens;
        };
        // Tab walks the cells in reading order and wraps at both ends. With two rows, (0,1) leads
        // to (1,0) and the last cell (1,1) back to (0,0); with Shift, (0,0) leads to (1,1).
        for (const Step &s : { Step { 0, 0, false, "0,1" }, Step { 0, 1, false, "1,0" }, Step { 1, 1, false, "0,0" },
                               Step { 1, 1, true, "1,0" }, Step { 1, 0, true, "0,1" }, Step { 0, 0, true, "1,1" } }) {
            // 9 is the character code of Tab. Calling the handler directly lets each step start
            // from any cell, whichever editor is open at the time.
            EXPECT_FALSE(d.lstUserValues_CellKeyDown(s.row, s.column, 9, s.shift));
            EXPECT_EQ(editing(list), s.opens) << s.row << "," << s.column << " " << s.shift;
        }
        // The Tab key typed in an open editor goes the same way, and the
        // edit is kept.
        QWidget *editor = list->indexWidget(list->currentIndex());
        ASSERT_NE(editor, nullptr);
        static_cast<QLineEdit *>(editor)->setText("Typed tag");
        DesignerWindows::Press(editor, Qt::Key_Tab);
        EXPECT_EQ(editing(list), "0,0");
        EXPECT_EQ(list->topLevelItem(1)->text(1), "Typed tag");

        // With nothing selected, a click on Remove leaves both rows in place.
        list->clearSelection();
        d.btnRemove()->click();
        EXPECT_EQ(list->topLevelItemCount(), 2);
        list->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(d.btnRemove()->isEnabled());
        d.btnRemove()->click();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        // The button follows the selection in both directions: enabled by selecting a row,
        // disabled again when the selection is cleared, even though one row is still in the list.
        list->clearSelection();
        EXPECT_FALSE(d.btnRemove()->isEnabled());
    });
}

// Each case puts its values into the condition, presses OK and expects either a closed dialog or
// exactly one message and unchanged data.
TEST(dlgDynamicParametersSetupTest, TheChecksOnOK)
{
    struct Case {
        const char *kind, *type, *min, *max;
        QList<std::pair<QString, QString>> list;
        const char *query;
        const char *explanation;  // "" when it passes
        const char *focus;        // the field or cell the author is taken to
    };
    // The first problem found is the one reported: "abc" and "xyz" name the min value, and a row
    // with blank text and blank tag names the text. Blanks count as empty, so "   " passes as no
    // limit but fails as a tag. Min and max are checked each on its own, so 5 with 1 passes. Equal
    // rows in the list are accepted, and so is a lower-case "select".
    const Case cases[] = {
        { "", "Integer", "x", "", {}, "", "You must have an interface type.", "" },
        { "Default", "Integer", "   ", "", {}, "", "", "" },
        { "Default", "Integer", "1.5", "", {}, "", "", "" },
        { "Default", "DOUBLE", "abc", "xyz", {}, "", "The min value is not a numeric value.", "txtMinValue" },
        { "Default", "Integer", "", "1 2", {}, "", "The max value is not a numeric value.", "txtMaxValue" },
        { "Default", "Integer", "5", "1", {}, "", "", "" },
        { "Default", "Date", "2020-01-31", "", {}, "", "", "" },
        { "Default", "Date", "31/01/2020", "", {}, "",
          "The min value is not a recognized date format.  Use SQLDate format YYYY-MM-DD.", "txtMinValue" },
        { "Default", "Timestamp", "", "2020-01-31 10:00:00", {}, "", "", "" },
        { "Default", "Timestamp", "", "2020-01-31 ten", {}, "",
          "The max value is not a recognized date format.  Use SQLDate format YYYY-MM-DD HH:MM:SS.", "txtMaxValue" },
        { "Default", "String", "anything", "at all", {}, "", "", "" },
        { "User", "String", "", "", {}, "", "The user list has no members.", "" },
        { "User", "String", "", "", { { "a", "1" }, { "b", "   " } }, "", "The user tag cannot be blank.", "1,1" },
        { "User", "String", "", "", { { " ", "" } }, "", "The user text cannot be blank.", "0,0" },
        { "User", "String", "", "", { { "a", "a" }, { "a", "a" } }, "", "", "" },
        { "Query", "String", "", "", {}, "select name, id from t", "", "" },
        { "Query", "String", "", "", {}, "SELECT name FROM t",
          "The SQL query must have two fields in the query.  Has 1.", "" },
        { "Query", "String", "", "", {}, "SELECT a, b, c FROM t", "", "" },
        { "Query", "String", "", "", {}, "name FROM t", "The SQL Query is missing a 'SELECT'", "" },
        { "Query", "String", "", "", {}, "SELECT name, id", "The SQL Query is missing the 'FROM'", "" },
        { "Query", "String", "", "", {}, "SELECT fromdate, id FROM t",
          "The SQL query must have two fields in the query.  Has 0.", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.type + " " + c.min + "|" + c.max + "|" + c.query);
        auto condition = Condition(c.kind, c.type);
        condition->sMin = c.min;
        condition->sMax = c.max;
        condition->sQuery = c.query;
        for (const auto &pair : c.list)
            condition->aroUserValues.push_back(pair);
        // A copy taken before the dialog opens, for checking afterwards that a refused OK wrote
        // nothing.
        const auto before = *condition;
        DialogRecorder recorder;
        bool closed = false;
        display(condition, [&](Dialog &d) {
            d.ccOKCancel1()->pbRight()->click();
            // Has to be read here: the dialog belongs to display, which cancels it after this
            // function returns, and by then a refused OK would look like an accepted one.
            closed = !d.isVisible();
            if (*c.explanation) {
                ASSERT_EQ(recorder.Count(), 1);
                EXPECT_EQ(Said(recorder), "Validation Error / " + QString(c.explanation));
                // A message of this kind only informs, so it has a single button.
                EXPECT_EQ(recorder.Last().buttons.size(), 1);
            } else {
                EXPECT_EQ(recorder.Count(), 0);
            }
            const QString focus = c.focus;
            // A focus entry beginning with "txt" is the object name of a field; the other
            // non-empty ones are cells as "row,column", the form `editing` returns. The object
            // names therefore have to match these strings.
            if (focus.startsWith("txt")) {
                EXPECT_EQ(QApplication::focusWidget(), d.findChild<QWidget *>(focus));
            } else if (!focus.isEmpty()) {
                EXPECT_EQ(editing(d.lstUserValues()), focus);
            }
        });
        // An empty explanation means the values pass, so the dialog must be closed exactly when
        // there is none.
        EXPECT_EQ(closed, !*c.explanation);
        if (*c.explanation) {
            EXPECT_EQ(condition->sMin, before.sMin);  // nothing written
            EXPECT_EQ(condition->sInterfaceType, before.sInterfaceType);
        }
    }
}

TEST(dlgDynamicParametersSetupTest, TypographicQuotesAreStraightenedEvenWhenTheQueryFails)
{
    auto condition = Condition("Query", "String");
    // Covers the curly and the low quotes, single and double. Each character is replaced by
    // itself, not as a pair, so the mismatched low quotes around y come out as 'y" with two
    // different marks.
    condition->sQuery = QString::fromUtf8("SELECT \u201Cname\u201D FROM t WHERE a = \u2018x\u2019 OR b = \u201Ay\u201E");
    DialogRecorder recorder;
    display(condition, [](Dialog &d) {
        // This query has one field and is refused, but the text in the pane has been rewritten by
        // then.
        d.ccOKCancel1()->pbRight()->click();
        EXPECT_EQ(d.txtQuery()->toPlainText(), "SELECT \"name\" FROM t WHERE a = 'x' OR b = 'y\"");
        // Two fields this time, so the same dialog accepts the query and closes.
        d.txtQuery()->setPlainText(QString::fromUtf8("SELECT name, \u2018id\u2019 FROM t"));
        d.ccOKCancel1()->pbRight()->click();
        EXPECT_FALSE(d.isVisible());
    });
    // What is saved is the straightened text, not the text as it was entered.
    EXPECT_EQ(condition->sQuery, "SELECT name, 'id' FROM t");
}

TEST(dlgDynamicParametersSetupTest, TheFilterWindowGetsThisDialogUnlessAnotherIsInstalled)
{
    // A subclass with a Display that does nothing; its type alone shows which dialog Create
    // returned.
    struct Other : Dialog {
        void Display(const QueryConditionRef &) override {}
    };
    Dialog::SetFactory([] { return std::make_unique<Other>(); });
    EXPECT_NE(dynamic_cast<Other *>(Dialog::Create().get()), nullptr);
    // The factory is set on the class and would outlast this test. Passing nullptr brings back the
    // normal dialog, both for the check below and for tests that run later.
    Dialog::SetFactory(nullptr);
    auto dialog = Dialog::Create();
    ASSERT_NE(dialog, nullptr);
    // The dialog exists but is not an Other, so the installed factory is really gone.
    EXPECT_EQ(dynamic_cast<Other *>(dialog.get()), nullptr);
}

}  // namespace
