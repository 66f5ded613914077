// The report constants editor on the X server: loading, what OK, Cancel and
// the close box return, the validation rules, adding and removing rows and
// walking the cells with Tab.

#include "reports/designer/DesignerWindows.h"

#include "platform/DialogRecorder.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/winConstants.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace DesignerWindows;
using Rows = std::vector<std::pair<QString, QString>>;

// Sets the pairs one after the other. The tests count on the dictionary keeping that order, as
// they compare it row by row.
DictionaryRef dictionaryOf(const Rows &rows)
{
    auto d = std::make_shared<Dictionary>();
    for (const auto &[k, v] : rows)
        d->SetValue(Variant(k), Variant(v));
    return d;
}

// Reads by index, so a comparison with the result checks the order as well as the contents.
Rows entries(const DictionaryRef &d)
{
    Rows out;
    for (int i = 0; i < d->Count(); ++i)
        out.emplace_back(d->Key(i).StringValue(), d->ValueAt(i).StringValue());
    return out;
}

Rows listed(const QTreeWidget *list)
{
    Rows out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
    return out;
}

// Overwrites rows that are already there and adds none. The list must have at least as many rows
// as are given, since topLevelItem gives null past the end; tests add the missing rows first.
void setRows(QTreeWidget *list, const Rows &rows)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        list->topLevelItem(i)->setText(0, rows[i].first);
        list->topLevelItem(i)->setText(1, rows[i].second);
    }
}

// The text editor of the cell in edit.
QLineEdit *editor()
{
    // Null when the focus is on anything but a line edit, so callers check it before use.
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

// Qt reports Shift+Tab as a key of its own, Key_Backtab, so the shifted press is sent that way.
// Settle lets the next cell open before the caller asks which one is in edit.
void pressTab(bool shift)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, shift ? Qt::Key_Backtab : Qt::Key_Tab,
        shift ? Qt::ShiftModifier : Qt::NoModifier, shift ? QString() : QStringLiteral("\t"));
    QApplication::sendEvent(target, &press);
    Settle();
}

TEST(winConstantsTest, OKReturnsANewTrimmedDictionaryAndReopeningShowsIt)
{
    // The blanks around the motto show two things: the result has them trimmed, while the
    // dictionary passed in keeps them.
    const DictionaryRef given = dictionaryOf({{"Company", "ACME"}, {"Motto", " Time is money "}});
    Rows shown;
    QStringList headings;
    DictionaryRef result;
    {
        winConstants editorWindow;
        WhileOpen(&editorWindow, [&] {
            shown = listed(editorWindow.lst());
            headings = QStringList{editorWindow.lst()->headerItem()->text(0), editorWindow.lst()->headerItem()->text(1)};
            // Makes the third row that setRows fills next.
            editorWindow.btnAdd()->click();
            Settle();
            setRows(editorWindow.lst(), {{"Company", "ACME"}, {"Motto", " Time is money "}, {" a ", " b "}});
            Screenshot(&editorWindow, QStringLiteral("winConstants"));
            editorWindow.ccOKCancel1()->pbRight()->click();
        });
        // The result is examined after this block has destroyed the window, so it must not depend
        // on the window.
        result = editorWindow.Display(given);
        EXPECT_EQ(editorWindow.windowTitle(), "Constants Editor");
        EXPECT_EQ(winConstants::BuiltInText().size(), 69);
        EXPECT_EQ(winConstants::BuiltInText().count(QChar(13)), 2);
    }
    EXPECT_EQ(shown, (Rows{{"Company", "ACME"}, {"Motto", " Time is money "}}));
    EXPECT_EQ(headings, (QStringList{"Key", "Value"}));
    ASSERT_NE(result, nullptr);
    // A different object, not the given one altered in place.
    EXPECT_NE(result, given);
    EXPECT_EQ(entries(result), (Rows{{"Company", "ACME"}, {"Motto", "Time is money"}, {"a", "b"}}));
    EXPECT_EQ(entries(given), (Rows{{"Company", "ACME"}, {"Motto", " Time is money "}}));

    winConstants again;
    Rows reopened;
    WhileOpen(&again, [&] {
        reopened = listed(again.lst());
        again.ccOKCancel1()->pbLeft()->click();
    });
    EXPECT_EQ(again.Display(result), nullptr);
    EXPECT_EQ(reopened, (Rows{{"Company", "ACME"}, {"Motto", "Time is money"}, {"a", "b"}}));
    EXPECT_EQ(entries(result).size(), 3u);
}

// The two ways out differ for the caller. Cancel returns null, while the close box returns the
// very dictionary that was passed in. The edits and the added row are lost either way.
TEST(winConstantsTest, CancelGivesNothingTheCloseBoxGivesTheDictionaryUnchanged)
{
    const DictionaryRef given = dictionaryOf({{"k", "v"}});
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        winConstants w;
        WhileOpen(&w, [&] {
            setRows(w.lst(), {{"changed", "edited"}});
            w.btnAdd()->click();
            closeBox ? (void)w.close() : w.ccOKCancel1()->pbLeft()->click();
        });
        const DictionaryRef result = w.Display(given);
        EXPECT_EQ(result, closeBox ? given : nullptr);
        EXPECT_EQ(entries(given), (Rows{{"k", "v"}}));
    }
}

// Keys are compared trimmed and without regard to case, and a duplicate is reported on its later
// row. The search for a missing key covers all rows first: with "a", "a" and a keyless value, row
// 2 is reported and not the duplicate in row 1. Two blank rows count as duplicates of the empty
// key, but a single one passes and is kept.
TEST(winConstantsTest, ValidationReportsTheFirstFaultAndEditsItsKeyCell)
{
    struct Case {
        const char *name;
        Rows rows;
        QString explanation;  // empty: passes
        int row;
    };
    const std::vector<Case> cases = {
        {"two new rows", {{"New Key", "New Value"}, {"New Key", "New Value"}}, "You cannot have duplicate keys.", 1},
        {"case and blanks ignored", {{"x", "1"}, {"Name", "a"}, {"name ", "b"}}, "You cannot have duplicate keys.", 2},
        {"value without key", {{"   ", "v"}}, "Have value but missing key.", 0},
        {"missing key before duplicates", {{"a", "1"}, {"a", "2"}, {"", "v"}}, "Have value but missing key.", 2},
        {"two blank rows", {{"", ""}, {" ", ""}}, "You cannot have duplicate keys.", 1},
        {"one blank row passes", {{"", ""}, {"k", "v"}}, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder recorder;
        winConstants w;
        bool open = false;
        QPair<int, int> edited{-1, -1};
        WhileOpen(&w, [&] {
            // The window opens on an empty dictionary, so each row has to be added before setRows
            // can fill it.
            for (size_t i = 0; i < c.rows.size(); ++i)
                w.Handle_Add();
            Settle();
            setRows(w.lst(), c.rows);
            w.ccOKCancel1()->pbRight()->click();
            Settle();
            open = w.isVisible();
            edited = w.EditedCell();
            // A refused OK leaves the window open, and it must be closed for Display to return.
            if (open)
                w.ccOKCancel1()->pbLeft()->click();
        });
        const DictionaryRef result = w.Display(std::make_shared<Dictionary>());
        if (c.explanation.isEmpty()) {
            EXPECT_FALSE(open);
            EXPECT_EQ(recorder.Count(), 0);
            ASSERT_NE(result, nullptr);
            // Written out for the one case that passes; another passing case would need its own
            // expected rows.
            EXPECT_EQ(entries(result), (Rows{{"", ""}, {"k", "v"}}));
            continue;
        }
        EXPECT_TRUE(open);
        ASSERT_EQ(recorder.Count(), 1);
        EXPECT_EQ(recorder.Last().message, "Validation Error");
        EXPECT_EQ(recorder.Last().explanation, c.explanation);
        // Column 0 is the key, which is put in edit even when the fault is a value without a key.
        EXPECT_EQ(edited, qMakePair(c.row, 0));
        EXPECT_EQ(result, nullptr);
    }
}

// Add appends a row and opens its key cell for editing. Remove goes by the selection and not by
// the current row.
TEST(winConstantsTest, AddAppendsAndEditsRemoveTakesOnlyTheSelectedRow)
{
    winConstants w;
    Rows afterAdd, afterRemoveNone, afterRemove;
    QPair<int, int> edited{-1, -1};
    WhileOpen(&w, [&] {
        w.lst()->setCurrentItem(w.lst()->topLevelItem(0));
        w.btnAdd()->click();
        Settle();
        afterAdd = listed(w.lst());
        edited = w.EditedCell();
        // Row 0 loses its selection while other rows remain, and the click on Remove must then
        // leave all three rows in place.
        w.lst()->clearSelection();
        w.btnRemove()->click();
        afterRemoveNone = listed(w.lst());
        w.lst()->setCurrentItem(w.lst()->topLevelItem(0));
        w.lst()->topLevelItem(0)->setSelected(true);
        w.btnRemove()->click();
        afterRemove = listed(w.lst());
        w.ccOKCancel1()->pbLeft()->click();
    });
    w.Display(dictionaryOf({{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(afterAdd, (Rows{{"a", "1"}, {"b", "2"}, {"New Key", "New Value"}}));
    EXPECT_EQ(edited, qMakePair(2, 0));
    EXPECT_EQ(afterRemoveNone, afterAdd);
    EXPECT_EQ(afterRemove, (Rows{{"b", "2"}, {"New Key", "New Value"}}));
}

// Tab goes key, value, then the next row's key. From (1,1) in three rows it visits (2,0) and
// (2,1), then wraps to (0,0) and (0,1). Shift+Tab runs the other way, so from (0,0) it wraps to
// (2,1).
TEST(winConstantsTest, TabAndShiftTabWalkTheCellsAndWrapKeepingTypedText)
{
    struct Case {
        const char *name;
        Rows rows;
        QPair<int, int> start;
        std::vector<bool> shifts;  // one Tab per element, Shift when true
        std::vector<QPair<int, int>> cells;
    };
    const std::vector<Case> cases = {
        {"forward over three rows", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {1, 1}, {false, false, false, false},
            {{2, 0}, {2, 1}, {0, 0}, {0, 1}}},
        {"backward wraps to the last value", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {0, 0}, {true, true, true},
            {{2, 1}, {2, 0}, {1, 1}}},
        {"one row alternates", {{"a", "1"}}, {0, 0}, {false, false, true, true}, {{0, 1}, {0, 0}, {0, 1}, {0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        winConstants w;
        std::vector<QPair<int, int>> seen;
        Rows rows;
        WhileOpen(&w, [&] {
            // The application has a focus widget only while one of its windows is active, and both
            // editor() and pressTab() depend on it.
            w.activateWindow();
            w.EditCell(c.start.first, c.start.second);
            Settle();
            ASSERT_NE(editor(), nullptr);
            // So far the text is only in the cell's editor. The first Tab has to store it in the
            // row before moving on.
            editor()->setText("typed");
            for (const bool shift : c.shifts) {
                pressTab(shift);
                seen.push_back(w.EditedCell());
            }
            rows = listed(w.lst());
            w.ccOKCancel1()->pbLeft()->click();
        });
        w.Display(dictionaryOf(c.rows));
        EXPECT_EQ(seen, c.cells);
        // The typed text must be in the start cell at the end, even in the one-row case, where the
        // walk comes back through that cell.
        const int r = c.start.first;
        EXPECT_EQ(c.start.second == 0 ? rows.at(r).first : rows.at(r).second, "typed");
    }
}

}  // namespace
