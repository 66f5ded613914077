// The data filter window on the X server over a real report database:
// opening, entry and its enabling rules, Add/Update/Reset/Delete, the
// run-time tick and its Edit cell, grouping by buttons and by the context
// menu, OK, Cancel and the window manager's close.

#include "reports/designer/DesignerWindows.h"
#include "reports/data/ReportDataFixture.h"

#include "platform/DialogRecorder.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/dlgDynamicParametersSetup.h"
#include "reports/designer/relations/winDBFilter.h"
#include "reports/params/ccDynamicDateTime.h"
#include "reports/params/ccDynamicStrings.h"
#include "reports/params/dlgParameterAskUser.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

using namespace DesignerWindows;
using namespace DID_UdadezodEro;

// Plays a user at the filter window and compares three things: the texts, ticks and selection of
// its list, the condition copies it holds in RowConditions, and what Display or SetupJSON returns.
// Each test first hands WhileOpen a script and then opens the window, and the script works the
// widgets and leaves by OK, Cancel or closing. Pop-up menus block their caller, so answerMenu has
// to be queued before the step that opens one. The fixture replaces the set-up dialog through a
// static factory, which is set before each test and cleared after it.
QueryConditionRef cond(const QString &field, const QString &type, const QString &op, const QString &value,
                       const QString &andOr = QStringLiteral("AND"))
{
    auto c = std::make_shared<QueryCondition>();
    c->Field = field;
    c->Type = type;
    c->Operator = op;
    c->Value = value;
    c->AndOr = andOr;
    return c;
}

// The set-up dialog the parameter set-up will provide: it notes the
// condition it was shown for and gives it a label.
struct FakeSetup : dlgDynamicParametersSetup {
    // Static because the window gets its dialog from the factory and the test has no instance to
    // ask.
    static inline QStringList shown;
    void Display(const QueryConditionRef &condition) override
    {
        shown << condition->Field;
        // Written into the condition that was passed in, so a test can tell whether the window
        // handed over the row's own copy.
        condition->sUserLabel = QStringLiteral("Asked");
    }
};

class winDBFilterTest : public ReportDataFixture {
protected:
    void SetUp() override
    {
        ReportDataFixture::SetUp();
        // The list is static and would otherwise carry entries over from an earlier test.
        FakeSetup::shown.clear();
        dlgDynamicParametersSetup::SetFactory([] { return std::make_unique<FakeSetup>(); });
    }
    void TearDown() override
    {
        // Cleared so that the substitute does not outlive this test and turn up in one that wants
        // the real dialog.
        dlgDynamicParametersSetup::SetFactory(nullptr);
        ReportDataFixture::TearDown();
    }

    // Column 2 holds the condition as text; column 0 is the tick and column 1 the Edit cell.
    static QStringList texts(const winDBFilter &w)
    {
        QStringList out;
        for (int i = 0; i < w.lstWhere->topLevelItemCount(); ++i)
            out << w.lstWhere->topLevelItem(i)->text(2);
        return out;
    }
    static QList<bool> ticks(const winDBFilter &w)
    {
        QList<bool> out;
        for (int i = 0; i < w.lstWhere->topLevelItemCount(); ++i)
            out << (w.lstWhere->topLevelItem(i)->checkState(0) == Qt::Checked);
        return out;
    }
    // Gives zero-based rows from top to bottom, whatever order they were selected in.
    static QList<int> selection(const winDBFilter &w)
    {
        QList<int> out;
        for (int i = 0; i < w.lstWhere->topLevelItemCount(); ++i)
            if (w.lstWhere->topLevelItem(i)->isSelected())
                out << i;
        return out;
    }
    // Starts from an empty selection and adds the rows one by one, so the window may react to each
    // step. The rows must exist, as topLevelItem gives null beyond the end.
    static void select(winDBFilter &w, const QList<int> &rows)
    {
        w.lstWhere->clearSelection();
        for (int r : rows)
            w.lstWhere->topLevelItem(r)->setSelected(true);
    }
    // Writes opening and closing brackets per condition: "1/0 0/1" is one group that opens before
    // the first row and closes after the second.
    static QString counts(const QueryConditionList &list)
    {
        QStringList out;
        for (const auto &c : list)
            out << QStringLiteral("%1/%2").arg(c->Leading).arg(c->Trailing);
        return out.join(QLatin1Char(' '));
    }
    // Answers the next pop-up menu: walks `path` through its submenus and
    // chooses the last entry; an empty path dismisses it. `seen` gets the
    // top menu's entries.
    static void answerMenu(const QStringList &path, QStringList *seen = nullptr, const QString &shot = QString())
    {
        // The zero timer fires once events are processed, which is inside the menu's own loop if
        // the menu is opened next. If no menu is up by then, the assertion below fails.
        QTimer::singleShot(0, [path, seen, shot] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            if (seen)
                for (QAction *a : menu->actions())
                    *seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!shot.isEmpty())
                Screenshot(menu->window(), shot);
            if (path.isEmpty()) {
                Press(menu, Qt::Key_Escape);
                return;
            }
            // For {"orders", "total"} the first pass highlights orders and opens its submenu with
            // Right, and the second highlights total and chooses it with Return.
            for (int i = 0; i < path.size(); ++i) {
                QAction *found = nullptr;
                for (QAction *a : menu->actions())
                    if (a->text() == path[i])
                        found = a;
                ASSERT_TRUE(found) << path[i].toStdString();
                menu->setActiveAction(found);
                if (i + 1 < path.size()) {
                    Press(menu, Qt::Key_Right);
                    // The next name is looked up in the submenu, so the search moves down one
                    // level per step.
                    menu = found->menu();
                    ASSERT_TRUE(menu);
                } else {
                    Press(menu, Qt::Key_Return);
                }
            }
        });
    }
    // Sends the press and the release to the viewport, which is where an item view takes its mouse
    // events, at the middle of the cell. With the right button the menu may open during the press,
    // so its answer must already be queued.
    static void press(winDBFilter &w, int row, int column, Qt::MouseButton button)
    {
        const QRect cell = w.lstWhere->visualRect(w.lstWhere->model()->index(row, column));
        const QPointF at = cell.center();
        QMouseEvent down(QEvent::MouseButtonPress, at, w.lstWhere->viewport()->mapToGlobal(at), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(w.lstWhere->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w.lstWhere->viewport()->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w.lstWhere->viewport(), &up);
        Settle();
    }
    // Picks a field through the two-level menu of the field box: table first, then column. The
    // answer is queued before showPopup opens the menu.
    static void chooseField(winDBFilter &w, const QString &table, const QString &field)
    {
        answerMenu({table, field});
        w.pmTableField->showPopup();
        Settle();
    }

    // Two conditions that cover the special cases of opening: a plain one, and a run-time "In"
    // joined by OR that closes a bracket which no row opens.
    QueryConditionList stored()
    {
        auto total = cond("orders.total", "SQLite|Double", ">", "4");
        auto in = cond("customers.id", "SQLite|Integer", "In", "(1, 2)", "OR");
        in->bIsRuntime = true;
        in->Trailing = 1;
        return {total, in};
    }
};

TEST_F(winDBFilterTest, OpensWithCopiesAStoredRunTimeInAndNoBox)
{
    auto wrapper = loaded();
    const QueryConditionList given = stored();
    // Compared as text after the window closes, so a change to any serialised member would show.
    const QString before = given[1]->SerializeJSON()->ToString();
    DialogRecorder recorder;
    winDBFilter w;
    WhileOpen(&w, [&] {
        Screenshot(&w, QStringLiteral("winDBFilter-opening"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Data Filter Conditions"));
        EXPECT_EQ(w.size(), QSize(600, 400));
        EXPECT_EQ(w.minimumSize(), QSize(500, 366));
        EXPECT_EQ(w.GroupBox1->title(), QStringLiteral("Add / Edit Condition"));
        EXPECT_EQ(w.Label3->text(), QStringLiteral("Value:"));
        EXPECT_EQ(w.pmShow->currentText(), QStringLiteral("All Report Table Fields"));
        EXPECT_EQ(w.pmShow->count(), 3);
        EXPECT_EQ(w.pmOperator->currentText(), QStringLiteral("="));
        EXPECT_EQ(w.pmOperator->count(), 11);
        EXPECT_TRUE(w.rbAndOr[0]->isChecked());
        EXPECT_TRUE(w.txtWhereValue->text().isEmpty());
        EXPECT_EQ(w.pbWhereAddSave->text(), QStringLiteral("Add"));
        // With no field chosen and no row selected there is nothing to add, delete or group.
        for (QPushButton *b : {w.pbWhereAddSave, w.pbWhereDelete, w.btnGroup, w.btnUngroup})
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        EXPECT_TRUE(w.btnClearGroupings->isEnabled());  // the stored condition closes a group
        EXPECT_EQ(w.lstWhere->headerItem()->text(1), QStringLiteral("Dynamic Edit"));
        EXPECT_EQ(w.lstWhere->header()->sectionSize(0), w.lstWhere->viewport()->width() * 10 / 100);
        // The first row is shown without its AND. The run-time row shows ^1 in place of "(1, 2)",
        // and its Trailing of 1 gives the closing bracket.
        EXPECT_EQ(texts(w), QStringList({"orders.total > 4", "Runtime Decision: OR customers.id In ^1)"}));
        EXPECT_EQ(ticks(w), QList<bool>({false, true}));
        EXPECT_EQ(w.pmTableField->currentIndex(), -1);
        // The report's tables, every field, in schema order.
        EXPECT_EQ(w.pmTableField->count(), 6);
        EXPECT_EQ(w.pmTableField->itemText(0), QStringLiteral("customers.id"));
        EXPECT_EQ(w.pmTableField->itemText(2), QStringLiteral("orders.customer_id"));
        // Rows hold copies.
        EXPECT_NE(w.RowConditions()[1], given[1]);
        // Entry 1 lists the report's own fields. Display is given two names, but customers.nosuch
        // is not a column, which leaves orders.total.
        w.pmShow->setCurrentIndex(1);
        EXPECT_EQ(w.pmTableField->count(), 1);
        // Entry 2 goes beyond the report's tables, so it lists more than the six fields seen
        // above.
        w.pmShow->setCurrentIndex(2);
        EXPECT_GT(w.pmTableField->count(), 10);
        // Changes a row's copy just before Cancel; the comparison after Display would fail if the
        // row shared the caller's object.
        w.RowConditions()[1]->Value = QStringLiteral("changed");
        w.ccOKCancel1->pbLeft()->click();
    });
    EXPECT_FALSE(w.Display(wrapper, given, {QStringLiteral("orders.total"), QStringLiteral("customers.nosuch")}));
    // A stored run-time "In" opens without a message, although ticking such a row by hand is
    // refused.
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(given[1]->SerializeJSON()->ToString(), before);
    EXPECT_FALSE(w.ResultJSON);
}

TEST_F(winDBFilterTest, EntryRulesAddUpdateResetAndDelete)
{
    auto wrapper = loaded();
    winDBFilter w;
    WhileOpen(&w, [&] {
        // The report has orders.total as its one field, so the wider list is needed to reach
        // customers.name and the other columns.
        w.pmShow->setCurrentIndex(2);
        chooseField(w, QStringLiteral("orders"), QStringLiteral("total"));
        EXPECT_EQ(w.pmTableField->currentText(), QStringLiteral("orders.total"));
        EXPECT_FALSE(w.pbWhereAddSave->isEnabled());  // "=" needs a value
        w.txtWhereValue->setText(QStringLiteral("5"));
        EXPECT_TRUE(w.pbWhereAddSave->isEnabled());
        // "Is Null" takes no value: the field is emptied and locked, and Add is allowed without
        // one.
        w.pmOperator->setCurrentIndex(w.pmOperator->findText(QStringLiteral("Is Null")));
        EXPECT_TRUE(w.txtWhereValue->text().isEmpty());
        EXPECT_FALSE(w.txtWhereValue->isEnabled());
        EXPECT_TRUE(w.pbWhereAddSave->isEnabled());
        // Back on "=" the field opens again but stays empty, as the earlier 5 is gone, so Add is
        // off once more.
        w.pmOperator->setCurrentIndex(0);
        EXPECT_TRUE(w.txtWhereValue->isEnabled());
        EXPECT_FALSE(w.pbWhereAddSave->isEnabled());
        // Dismissing the field menu keeps the choice.
        answerMenu({});
        w.pmTableField->showPopup();
        EXPECT_EQ(w.pmTableField->currentText(), QStringLiteral("orders.total"));

        w.txtWhereValue->setText(QStringLiteral("5"));
        w.pbWhereAddSave->click();
        // A lone "?" in a new condition makes it a run-time one: the row comes up ticked and shows
        // ^1 as its value.
        w.txtWhereValue->setText(QStringLiteral("?"));
        w.rbAndOr[1]->setChecked(true);
        w.pbWhereAddSave->click();
        chooseField(w, QStringLiteral("customers"), QStringLiteral("name"));
        w.pmOperator->setCurrentIndex(w.pmOperator->findText(QStringLiteral("Contains")));
        // "Contains" turns into Like with a percent sign on both sides, and the quote is doubled,
        // so O'B becomes '%O''B%'.
        w.txtWhereValue->setText(QStringLiteral("O'B"));
        w.pbWhereAddSave->click();
        EXPECT_EQ(texts(w), QStringList({"orders.total = 5", "Runtime Decision: OR orders.total = ^1",
                                         "OR customers.name Like '%O''B%'"}));
        EXPECT_EQ(ticks(w), QList<bool>({false, true, false}));
        // The type comes from the chosen column and not from the text that was typed.
        EXPECT_EQ(w.RowConditions()[0]->Type, QStringLiteral("SQLite|Double"));
        EXPECT_EQ(w.RowConditions()[2]->Type, QStringLiteral("SQLite|String"));
        EXPECT_TRUE(w.RowConditions()[1]->bIsRuntime);
        EXPECT_EQ(w.pbWhereAddSave->text(), QStringLiteral("Add"));
        EXPECT_EQ(w.txtWhereValue->text(), QStringLiteral("O'B"));  // the editors keep what was entered
        Screenshot(&w, QStringLiteral("winDBFilter-added"));

        // Update: two selected, only the first changes and stays selected.
        select(w, {0, 2});
        EXPECT_EQ(w.pbWhereAddSave->text(), QStringLiteral("Update"));
        EXPECT_TRUE(w.pbWhereDelete->isEnabled());
        EXPECT_EQ(w.txtWhereValue->text(), QStringLiteral("5"));
        EXPECT_TRUE(w.rbAndOr[0]->isChecked());
        EXPECT_FALSE(w.btnGroup->isEnabled());  // not one run
        w.txtWhereValue->setText(QStringLiteral("?"));
        w.rbAndOr[1]->setChecked(true);
        w.pbWhereAddSave->click();
        EXPECT_EQ(selection(w), QList<int>({0}));
        EXPECT_EQ(w.RowConditions()[0]->AndOr, QStringLiteral("OR"));
        EXPECT_FALSE(w.RowConditions()[0]->bIsRuntime);  // "?" does not make an existing condition run-time
        // As a plain value the "?" is quoted like text, though the column is a Double. The OR just
        // stored does not show, because this is the first row.
        EXPECT_EQ(texts(w).first(), QStringLiteral("orders.total = '?'"));

        // Reset, then Delete with three selected removes only the first.
        w.pbWhereReset->click();
        EXPECT_EQ(w.pmTableField->currentIndex(), -1);
        // Reset leaves no operator chosen, unlike the opening state, which starts on "=".
        EXPECT_EQ(w.pmOperator->currentIndex(), -1);
        EXPECT_TRUE(w.txtWhereValue->isEnabled());
        EXPECT_FALSE(w.pbWhereAddSave->isEnabled());
        EXPECT_EQ(w.pbWhereAddSave->text(), QStringLiteral("Add"));
        EXPECT_TRUE(selection(w).isEmpty());
        // Rows 0 to 2 follow one another, so grouping is offered here, while rows 0 and 2 alone
        // were refused above.
        select(w, {0, 1, 2});
        EXPECT_TRUE(w.btnGroup->isEnabled());
        w.pbWhereDelete->click();
        // The row that moves up to first place keeps the text it had, including its OR.
        EXPECT_EQ(texts(w), QStringList({"Runtime Decision: OR orders.total = ^1", "OR customers.name Like '%O''B%'"}));
        EXPECT_TRUE(selection(w).isEmpty());
        EXPECT_FALSE(w.pbWhereDelete->isEnabled());
        w.ccOKCancel1->pbRight()->click();
    });
    // An empty list is passed in, so both conditions in the result were entered in the window.
    const auto result = w.Display(wrapper, {}, {QStringLiteral("orders.total")});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0]->Value, QStringLiteral("?"));
    ASSERT_TRUE(w.ResultJSON);
    EXPECT_EQ(w.ResultJSON->Count(), 2);
    // ResultJSON must be the plain array of the returned conditions, each serialised on its own
    // and in row order.
    EXPECT_EQ(w.ResultJSON->ToString(), QStringLiteral("[") + (*result)[0]->SerializeJSON()->ToString() +
                                            QStringLiteral(",") + (*result)[1]->SerializeJSON()->ToString() +
                                            QStringLiteral("]"));
}

TEST_F(winDBFilterTest, ANewConditionOnDateTextAsksForADateAStoredOneKeepsItsType)
{
    auto wrapper = loaded();
    // Stored as text on a column for which a new condition would get TimeStamp; the two must be
    // able to stand side by side.
    const QueryConditionList given = {cond("entries.dateTime", "SQLite|String", "<=", "?")};
    winDBFilter w;
    WhileOpen(&w, [&] {
        w.pmShow->setCurrentIndex(2);
        struct Case {
            const char *table, *field;
            const char *type;
        };
        // Two date columns of different kinds, a plain text column and a number. Each gets a "?"
        // so that the added condition is a run-time one.
        const Case cases[] = {
            {"entries", "dateTime", "SQLite|TimeStamp"},
            {"orders", "placed", "SQLite|Date"},
            {"entries", "note", "SQLite|String"},
            {"orders", "total", "SQLite|Double"},
        };
        for (const Case &c : cases) {
            // Without a selection the button adds a row; with one it would overwrite the selected
            // condition.
            w.lstWhere->clearSelection();
            chooseField(w, QString::fromLatin1(c.table), QString::fromLatin1(c.field));
            w.pmOperator->setCurrentIndex(w.pmOperator->findText(QStringLiteral("<=")));
            w.txtWhereValue->setText(QStringLiteral("?"));
            w.pbWhereAddSave->click();
            // Add appends, so the newest condition is the last one.
            EXPECT_EQ(w.RowConditions().back()->Type, QString::fromLatin1(c.type)) << c.field;
        }
        // Updating the stored condition on its own column keeps its type.
        select(w, {0});
        w.txtWhereValue->setText(QStringLiteral("2026-01-01"));
        w.pbWhereAddSave->click();
        // The column is still entries.dateTime, so the stored String type is kept instead of being
        // worked out again as TimeStamp.
        EXPECT_EQ(w.RowConditions()[0]->Type, QStringLiteral("SQLite|String"));
        w.ccOKCancel1->pbRight()->click();
    });
    const auto result = w.Display(wrapper, given, {QStringLiteral("entries.id")});
    ASSERT_TRUE(result);
    // The stored condition plus one for each of the four cases.
    ASSERT_EQ(result->size(), 5u);
    // Asked the default way, the run asks for the new date conditions with
    // the date rows.
    for (const auto &condition : *result)
        condition->sInterfaceType = QStringLiteral("Default");
    // Index 0 is the stored condition, so 1 and 2 are the new ones on entries.dateTime and
    // orders.placed.
    for (size_t i : {size_t(1), size_t(2)}) {
        std::unique_ptr<itrDynamicRows> row(dlgParameterAskUser::RowFor(*(*result)[i]));
        EXPECT_TRUE(dynamic_cast<ccDynamicDateTime *>(row.get())) << i;
    }
    // Same column as result 1, but its String type leads to a text row: the choice follows the
    // condition's type, not the column.
    std::unique_ptr<itrDynamicRows> text(dlgParameterAskUser::RowFor(*(*result)[0]));
    EXPECT_TRUE(dynamic_cast<ccDynamicStrings *>(text.get()));
}

TEST_F(winDBFilterTest, TheDynamicTickAndItsEditCell)
{
    auto wrapper = loaded();
    // Written in lower case, so the refusal below has to recognise the operator whatever its case.
    auto in = cond("customers.id", "SQLite|Integer", "in", "(1, 2)");
    const QueryConditionList given = {cond("orders.total", "SQLite|Double", ">", "4"), in};
    // Records the message that the refused tick raises, so its wording and the number of messages
    // can be checked.
    DialogRecorder recorder;
    winDBFilter w;
    WhileOpen(&w, [&] {
        // An "In" condition cannot be ticked.
        w.lstWhere->topLevelItem(1)->setCheckState(0, Qt::Checked);
        Settle();
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, QStringLiteral("Validation Error"));
        EXPECT_EQ(recorder.Last().explanation,
                  QStringLiteral("The IN clause cannot currently be used dynamicly.  This will be enabled in a future version."));
        // The refusal also takes the tick back, so the list and bIsRuntime still agree.
        EXPECT_EQ(ticks(w), QList<bool>({false, false}));
        EXPECT_FALSE(w.RowConditions()[1]->bIsRuntime);

        // The Edit cell of an unticked row: a normal click selecting the row.
        press(w, 0, 1, Qt::LeftButton);
        EXPECT_TRUE(FakeSetup::shown.isEmpty());
        EXPECT_EQ(selection(w), QList<int>({0}));
        Screenshot(&w, QStringLiteral("winDBFilter-edit-light"));
        // Cleared so that the empty selection checked further down shows what the click on the
        // ticked row did.
        w.lstWhere->clearSelection();
        // Ticked: the set-up opens, nothing gets selected, the caption stays.
        w.lstWhere->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // The tick reaches the condition at once, while the row's text waits for the list to be
        // rewritten.
        EXPECT_TRUE(w.RowConditions()[0]->bIsRuntime);
        EXPECT_EQ(texts(w)[0], QStringLiteral("orders.total > 4"));  // rewritten by the next UpdateList
        press(w, 0, 1, Qt::LeftButton);
        EXPECT_EQ(FakeSetup::shown, QStringList({"orders.total"}));
        EXPECT_EQ(w.RowConditions()[0]->sUserLabel, QStringLiteral("Asked"));
        EXPECT_TRUE(selection(w).isEmpty());
        EXPECT_EQ(w.pbWhereAddSave->text(), QStringLiteral("Add"));
        // Coming back from the set-up rewrites the row, so the run-time form now appears with ^1
        // for the 4.
        EXPECT_EQ(texts(w)[0], QStringLiteral("Runtime Decision: orders.total > ^1"));
        Screenshot(&w, QStringLiteral("winDBFilter-edit-dark"));
        // Unticking keeps the run-time settings.
        w.lstWhere->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(w.RowConditions()[0]->bIsRuntime);
        EXPECT_EQ(w.RowConditions()[0]->sUserLabel, QStringLiteral("Asked"));
        w.ccOKCancel1->pbRight()->click();
    });
    const auto result = w.Display(wrapper, given, {});
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)[0]->sUserLabel, QStringLiteral("Asked"));
    // The label went into the window's copy, so the caller's condition still has none.
    EXPECT_TRUE(given[0]->sUserLabel.isEmpty());
    // Still the one refusal of the "In" row: neither the allowed tick nor the untick raised a
    // message.
    EXPECT_EQ(recorder.Count(), 1);
}

TEST_F(winDBFilterTest, GroupingByButtonsAndByTheContextMenu)
{
    auto wrapper = loaded();
    QueryConditionList given;
    // The conditions differ in value alone, so the number in a row's text tells which one it is.
    for (const char *value : {"1", "2", "3", "4"})
        given.push_back(cond("orders.id", "SQLite|Integer", ">", value));
    winDBFilter w;
    WhileOpen(&w, [&] {
        // A reference to the window's own list: it follows each click, and a change made through
        // it changes the window's data.
        const auto &rows = w.RowConditions();
        EXPECT_FALSE(w.btnClearGroupings->isEnabled());
        select(w, {0, 1});
        EXPECT_TRUE(w.btnGroup->isEnabled());
        EXPECT_FALSE(w.btnUngroup->isEnabled());
        w.btnGroup->click();
        // Grouping adds one opening bracket to the first selected row and one closing bracket to
        // the last.
        EXPECT_EQ(counts(rows), QStringLiteral("1/0 0/1 0/0 0/0"));
        EXPECT_EQ(texts(w)[0], QStringLiteral("(orders.id > 1"));
        EXPECT_EQ(texts(w)[1], QStringLiteral("AND orders.id > 2)"));
        EXPECT_TRUE(selection(w).isEmpty());
        EXPECT_FALSE(w.btnGroup->isEnabled());
        EXPECT_TRUE(w.btnClearGroupings->isEnabled());
        select(w, {1, 2});
        w.btnGroup->click();
        // Grouping rows 1 and 2 on top of the first pair gives row 1 an opening bracket beside the
        // closing one it had, and row 2 a closing one.
        EXPECT_EQ(counts(rows), QStringLiteral("1/0 1/1 0/1 0/0"));  // no check that they nest
        select(w, {0, 1});
        EXPECT_TRUE(w.btnUngroup->isEnabled());
        w.btnUngroup->click();
        // Ungroup takes an opening bracket from the first selected row and a closing one from the
        // last: 1/0 1/1 becomes 0/0 1/0.
        EXPECT_EQ(counts(rows), QStringLiteral("0/0 1/0 0/1 0/0"));
        select(w, {0, 1});
        // Row 0 opens nothing and row 1 closes nothing, so there is no pair to take away.
        EXPECT_FALSE(w.btnUngroup->isEnabled());
        // Group at the file's bound changes no count.
        rows[0]->Leading = 1000;
        select(w, {0, 1});
        w.btnGroup->click();
        // Neither end changes: row 1 gets no closing bracket when row 0 cannot take another
        // opening one.
        EXPECT_EQ(counts(rows), QStringLiteral("1000/0 1/0 0/1 0/0"));
        w.btnClearGroupings->click();
        EXPECT_EQ(counts(rows), QStringLiteral("0/0 0/0 0/0 0/0"));
        EXPECT_FALSE(w.btnClearGroupings->isEnabled());

        // Rows 1, 2 and 4 selected, pressed on row 3: row 4 leaves the
        // selection and the menu offers grouping rows 1 and 2.
        select(w, {0, 1, 3});
        QStringList offered;
        // Queued before the right press, because the menu runs while that press is being handled.
        answerMenu({QStringLiteral("Add grouping")}, &offered, QStringLiteral("winDBFilter-context-menu"));
        press(w, 2, 2, Qt::RightButton);
        EXPECT_EQ(offered, QStringList({"Add grouping"}));
        EXPECT_EQ(counts(rows), QStringLiteral("1/0 0/1 0/0 0/0"));
        EXPECT_TRUE(selection(w).isEmpty());
        select(w, {0, 1});
        offered.clear();
        answerMenu({QStringLiteral("Add grouping")}, &offered);
        press(w, 0, 2, Qt::RightButton);
        // Removing is offered now because the same two rows already form a group; on the ungrouped
        // rows above the menu had just one entry.
        EXPECT_EQ(offered, QStringList({"Remove grouping", "-", "Add grouping"}));
        // Grouping the same rows again nests a second pair around the first.
        EXPECT_EQ(counts(rows), QStringLiteral("2/0 0/2 0/0 0/0"));
        EXPECT_EQ(texts(w)[0], QStringLiteral("((orders.id > 1"));
        select(w, {0, 1});
        answerMenu({QStringLiteral("Remove grouping")});
        // Pressed on the last row of the pair instead of the first; the menu works on the whole
        // selection either way.
        press(w, 1, 2, Qt::RightButton);
        EXPECT_EQ(counts(rows), QStringLiteral("1/0 0/1 0/0 0/0"));
        // Dismissed: nothing changes but the narrowing.
        select(w, {2, 3});
        answerMenu({});
        // Called directly because press gives no access to the handler's return value.
        EXPECT_FALSE(w.lstWhere_MouseDown(5, 5));
        EXPECT_EQ(counts(rows), QStringLiteral("1/0 0/1 0/0 0/0"));
        // Rows 1 and 3: row 3 leaves the selection, no menu, the view gets the press.
        select(w, {0, 2});
        // No answer is queued for this call, since a waiting one would fail when no menu opens.
        EXPECT_FALSE(w.lstWhere_MouseDown(5, 5));
        EXPECT_EQ(selection(w), QList<int>({0}));
        w.ccOKCancel1->pbRight()->click();
    });
    const auto result = w.Display(wrapper, given, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(counts(*result), QStringLiteral("1/0 0/1 0/0 0/0"));
    // The brackets were counted on copies, so the caller's conditions have none.
    EXPECT_EQ(counts(given), QStringLiteral("0/0 0/0 0/0 0/0"));
}

TEST_F(winDBFilterTest, CancelEscapeAndCloseGiveNothingAndChangeNothing)
{
    auto wrapper = loaded();
    const QueryConditionList given = stored();
    // Taken once before the loop, so a change that any of the three ways let through would also
    // show in the rounds after it.
    QStringList before;
    for (const auto &c : given)
        before << c->SerializeJSON()->ToString();
    enum How { CancelButton, Escape, WindowManager };
    for (How how : {CancelButton, Escape, WindowManager}) {
        SCOPED_TRACE(int(how));
        winDBFilter w;
        WhileOpen(&w, [&] {
            // Grouping, updating and ticking each change a different part of a condition, so
            // leaving has to discard all three kinds of edit.
            select(w, {0, 1});
            w.btnGroup->click();
            select(w, {0});
            w.txtWhereValue->setText(QStringLiteral("99"));
            w.pbWhereAddSave->click();
            w.lstWhere->topLevelItem(0)->setCheckState(0, Qt::Checked);
            if (how == CancelButton)
                w.ccOKCancel1->pbLeft()->click();
            else if (how == Escape)
                Press(w.txtWhereValue, Qt::Key_Escape);
            else
                w.close();
        });
        EXPECT_FALSE(w.Display(wrapper, given, {}));
        EXPECT_FALSE(w.ResultJSON);
        QStringList after;
        for (const auto &c : given)
            after << c->SerializeJSON()->ToString();
        EXPECT_EQ(after, before);
    }
    // Return in the value field is OK; an empty list gives an empty list.
    winDBFilter ok;
    WhileOpen(&ok, [&] {
        ok.txtWhereValue->setFocus();
        Press(ok.txtWhereValue, Qt::Key_Return);
    });
    const auto result = ok.Display(wrapper, {}, {});
    // An accepted empty list still counts as a result; a cancelled window gives none. Callers have
    // to tell the two apart.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    ASSERT_TRUE(ok.ResultJSON);
    EXPECT_EQ(ok.ResultJSON->Count(), 0);
}

TEST_F(winDBFilterTest, SetupJSONShowsEachRowsConnectiveAndGivesTheArray)
{
    auto wrapper = loaded();
    winDBFilter w;
    WhileOpen(&w, [&] {
        // Rows opened through SetupJSON read differently from those of Display: the first one
        // keeps its AND, and the run-time one says just "Runtime".
        EXPECT_EQ(texts(w), QStringList({"AND orders.total > 4", "Runtime"}));
        EXPECT_FALSE(w.btnClearGroupings->isEnabled());
        w.ccOKCancel1->pbRight()->click();
    });
    // Takes the conditions as objects and returns the edited list as a JSON array instead of a
    // condition list.
    const JSONItemRef json = w.SetupJSON(wrapper, stored(), {});
    ASSERT_TRUE(json);
    ASSERT_EQ(json->Count(), 2);
    // Reads the second element back into a condition, to show that the operator and the bracket
    // count survive the trip through JSON.
    const QueryCondition back(json->ChildAt(1));
    EXPECT_EQ(back.Operator, QStringLiteral("In"));
    EXPECT_EQ(back.Trailing, 1);
}

}  // namespace
