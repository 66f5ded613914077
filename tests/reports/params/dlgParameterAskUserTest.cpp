// The run-time parameter prompt: which rows it builds, its height, and what
// OK and Cancel leave in the caller's conditions.

#include "ParamsTestSupport.h"

#include "platform/Clock.h"
#include "reports/designer/DesignerWindows.h"
#include "reports/params/ccDynamicBoolean.h"
#include "reports/params/ccDynamicDateTime.h"
#include "reports/params/ccDynamicList.h"
#include "reports/params/ccDynamicNumeric.h"
#include "reports/params/ccDynamicQueryList.h"
#include "reports/params/ccDynamicStrings.h"
#include "reports/params/ccDynamicUserList.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/ccScroller.h"
#include "reports/params/dlgParameterAskUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <iterator>
#include <typeinfo>

namespace {

using namespace ParamsTestSupport;
using DID_UdadezodEro::QueryConditionList;

// For "Default" the data type picks the row; "Query" and "User" pick it by themselves, so even
// "Blob" or an empty type gives one. Both names are matched without regard to case. An unknown
// kind, or a type without a row of its own, gives nullptr.
TEST(dlgParameterAskUserTest, TheRowKindOfEachCondition)
{
    struct Case {
        const char *kind, *type;
        const std::type_info *row;  // nullptr: no row
    };
    const Case cases[] = {
        { "Default", "Integer", &typeid(ccDynamicNumeric) },   { "default", "integer", &typeid(ccDynamicNumeric) },
        { "Default", "Double", &typeid(ccDynamicNumeric) },    { "Default", "String", &typeid(ccDynamicStrings) },
        { "Default", "Boolean", &typeid(ccDynamicBoolean) },   { "DEFAULT", "byte", &typeid(ccDynamicBoolean) },
        { "Default", "Date", &typeid(ccDynamicDateTime) },     { "Default", "DateTime", &typeid(ccDynamicDateTime) },
        { "Default", "Timestamp", &typeid(ccDynamicDateTime) }, { "Default", "Time", nullptr },
        { "Default", "Blob", nullptr },                        { "Default", "", nullptr },
        { "QUERY", "Blob", &typeid(ccDynamicQueryList) },      { "User", "", &typeid(ccDynamicUserList) },
        { "", "String", nullptr },                             { "Other", "String", nullptr },
    };
    for (const Case &c : cases) {
        // RowFor hands over a row that nobody else deletes, so it goes straight into a unique_ptr.
        std::unique_ptr<itrDynamicRows> row(dlgParameterAskUser::RowFor(*Condition(c.kind, c.type)));
        if (!c.row) {
            EXPECT_EQ(row, nullptr) << c.kind << " " << c.type;
        } else {
            ASSERT_NE(row, nullptr) << c.kind << " " << c.type;
            // typeid on the object gives its exact class, so a row of a derived class would not
            // pass. The assertion above has to come first, because typeid on a null pointer's
            // target throws.
            EXPECT_EQ(typeid(*row), *c.row) << c.kind << " " << c.type;
        }
    }
}

// Runs Display and, once the dialog is up, `act` on it.
bool display(dlgParameterAskUser &dialog, const QueryConditionList &conditions,
             const std::function<void(dlgParameterAskUser &)> &act, QWidget *parent = nullptr)
{
    // Works by a zero timer that fires inside Display's event loop. The result is Display's own:
    // true after OK, false after Cancel. The caller owns the dialog and can set it up or look at
    // it around the call.
    bool acted = false;
    QTimer::singleShot(0, &dialog, [&] {
        acted = true;
        DesignerWindows::WaitForExposed(&dialog);
        act(dialog);
        if (dialog.isVisible())  // a test that forgot to close it
            dialog.ccOKCancel1()->pbLeft()->click();
    });
    const bool saved = dialog.Display(conditions, nullptr, parent);
    // Fails when Display returned without opening its event loop, so a test cannot pass with its
    // checks skipped.
    EXPECT_TRUE(acted);
    return saved;
}

TEST(dlgParameterAskUserTest, OneRowPerRunTimeConditionAndOKStoresTheTexts)
{
    // Of the four conditions two get a row: this one is not a run-time condition, and "Blob" has
    // no row under "Default".
    auto plain = Condition("Default", "String", "Not asked", "v0");
    plain->bIsRuntime = false;
    auto text = Condition("Default", "String", "Note", "stored note");
    auto list = Condition("User", "String", "Who", "b");
    list->aroUserValues = { { "Ann", "a" }, { "Bob", "b" } };
    auto skipped = Condition("Default", "Blob", "Picture", "p");
    const QueryConditionList conditions { plain, text, list, skipped };

    for (const bool ok : { false, true }) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Both passes share the same conditions, so the tags of the first must be cleared or the
        // second would start from its results.
        for (const auto &c : conditions)
            c->Tag = c->TagHumanReadable = Variant();
        dlgParameterAskUser dialog;
        EXPECT_EQ(dialog.windowTitle(), "Report Parameters");
        const bool saved = display(dialog, conditions, [&](dlgParameterAskUser &d) {
            const auto rows = d.Rows();
            ASSERT_EQ(rows.size(), 2u);
            auto *textRow = dynamic_cast<ccDynamicStrings *>(rows[0]);
            auto *listRow = dynamic_cast<ccDynamicUserList *>(rows[1]);
            ASSERT_TRUE(textRow && listRow);
            // The rows stand one below the other in the order of their conditions.
            EXPECT_LT(textRow->y(), listRow->y());
            EXPECT_EQ(textRow->txtData()->text(), "stored note");  // Tag was set from Value
            // The stored value "b" is a tag; the row finds the pair that has it and shows its
            // text, "Bob".
            EXPECT_EQ(listRow->pmList()->currentText(), "Bob");
            textRow->txtData()->setText("typed");
            listRow->pmList()->setCurrentIndex(0);
            (ok ? d.ccOKCancel1()->pbRight() : d.ccOKCancel1()->pbLeft())->click();
        });
        EXPECT_EQ(saved, ok);
        // Opening the prompt already copies Value into Tag, so after Cancel the tag holds "stored
        // note" and not nil. The typed text arrives with OK.
        EXPECT_EQ(text->Tag.StringValue(), ok ? "typed" : "stored note");
        EXPECT_EQ(list->Tag.StringValue(), ok ? "a" : "b");
        // The readable text is written by OK alone and stays empty after Cancel, unlike the tag.
        EXPECT_EQ(list->TagHumanReadable.StringValue(), ok ? "Ann" : "");
        // A condition without a row keeps an empty tag, whichever button closed the prompt.
        EXPECT_TRUE(plain->Tag.IsNil());
        EXPECT_TRUE(skipped->Tag.IsNil());
        // Value is the stored default and stays as it was, even when OK saves something else in
        // the tag.
        EXPECT_EQ(text->Value, "stored note");
    }
}

TEST(dlgParameterAskUserTest, OKStaysOpenWhileARowRefusesItsEntry)
{
    // The first row is valid, 5 being within the maximum of 10. The second fails because "nobody"
    // is not among its tags, and the third because 500 is above 10.
    auto first = Condition("Default", "Integer", "Count", "5");
    first->sMax = "10";
    auto second = Condition("User", "String", "Who", "nobody");
    second->aroUserValues = { { "Ann", "a" } };
    auto third = Condition("Default", "Integer", "Other", "500");
    third->sMax = "10";
    DialogRecorder recorder;
    dlgParameterAskUser dialog;
    const bool saved = display(dialog, { first, second, third }, [&](dlgParameterAskUser &d) {
        // OK asks the rows from the top and stops at the first that refuses, so two bad rows still
        // give one message at a time.
        d.ccOKCancel1()->pbRight()->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(recorder.Count(), 1);  // the second row's message only
        EXPECT_EQ(Said(recorder), "Validation Error / The popup has no selection.");
        auto *listRow = dynamic_cast<ccDynamicUserList *>(d.Rows()[1]);
        EXPECT_TRUE(listRow->bError());
        EXPECT_FALSE(dynamic_cast<ccDynamicNumeric *>(d.Rows()[2])->bError());  // not asked
        listRow->pmList()->setCurrentIndex(0);
        // With the list put right, the same click gets one row further and meets the 500. The
        // recorder counts both messages, hence 2.
        d.ccOKCancel1()->pbRight()->click();
        EXPECT_TRUE(d.isVisible());  // now the third
        EXPECT_EQ(recorder.Count(), 2);
        dynamic_cast<ccDynamicNumeric *>(d.Rows()[2])->txtData()->setText("9");
        d.ccOKCancel1()->pbRight()->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(saved);
    // The numeric rows store real integers made from their text, while the list row stores the tag
    // of the chosen pair as a string.
    EXPECT_EQ(first->Tag, Variant(qint64(5)));
    EXPECT_EQ(second->Tag.StringValue(), "a");
    EXPECT_EQ(third->Tag, Variant(qint64(9)));
}

TEST(dlgParameterAskUserTest, TheHeightFitsTheRowsUpTo600)
{
    // The height is 108 plus 40 for each row, kept between 200 and 600. One row would need 148 and
    // gets 200, five need 308 and twelve 588. Thirteen would need 628, so the window stops at 600
    // and the list scrolls.
    struct Case {
        int booleans;   // 40 high each
        int height;     // of the window
        bool scrolls;
    };
    // 108 points are not the list; the window is at least 200 high.
    for (const Case &c : { Case { 1, 200, false }, Case { 5, 308, false }, Case { 12, 588, false },
                           Case { 13, 600, true }, Case { 40, 600, true } }) {
        QueryConditionList conditions;
        for (int i = 0; i < c.booleans; ++i)
            conditions.push_back(Condition("Default", "Boolean", QStringLiteral("Box %1").arg(i)));
        dlgParameterAskUser dialog;
        display(dialog, conditions, [&](dlgParameterAskUser &d) {
            EXPECT_EQ(d.height(), c.height) << c.booleans;
            EXPECT_EQ(!d.ccDynamicList1()->vScroll()->isHidden(), c.scrolls) << c.booleans;
            // The list takes the rest of the window, at the upper limit 492, which is less than
            // the 520 that thirteen rows need.
            EXPECT_EQ(d.ccDynamicList1()->height(), c.height - 108);
            // QRect::bottom is the last row inside the rectangle, one less than y plus height, so
            // 1 is added to get the true edge. The buttons end 11 above the bottom of the window
            // at each height.
            EXPECT_EQ(d.ccOKCancel1()->geometry().bottom() + 1, c.height - 11);
        });
    }
}

TEST(dlgParameterAskUserTest, EveryRowKindOnScreen)
{
    // A fixed date and time, installed before the dialog is built, so that what it shows cannot
    // depend on the day of the run.
    FakeClock clock(QDateTime(QDate(2026, 1, 14), QTime(9, 30)));
    clock.Install();
    auto number = Condition("Default", "Double", "Rate", "12.5");
    number->sMin = "1";
    number->sMax = "99";
    auto when = Condition("Default", "DateTime", "Since", "2026-01-12 08:15:00");
    auto text = Condition("Default", "String", "Note contains", "meeting");
    auto flag = Condition("Default", "Boolean", "Published only", "True");
    auto who = Condition("User", "String", "Activity", "m");
    who->aroUserValues = { { "Code", "c" }, { "Mail", "m" } };
    // Declared before the dialog and so destroyed after it. The other way round, a parent that
    // still had the dialog as its child would delete an object living on the stack.
    QWidget parent;
    parent.resize(800, 700);
    parent.show();
    dlgParameterAskUser dialog;
    display(dialog, { number, when, text, flag, who }, [&](dlgParameterAskUser &d) {
        // One term for each row in the order of the conditions, on top of the fixed 108. The sum
        // of 532 lies between the two limits, so the window gets exactly that height.
        EXPECT_EQ(d.height(), 108 + 66 + 218 + 50 + 40 + 50);
        EXPECT_EQ(d.Label1()->text(), "This report has required parameters that need to be filled in before it can be "
                                      "generated.  When done entering parameters select OK to proceed.");
        EXPECT_EQ(d.ccOKCancel1()->pbRight()->text(), "OK");
        EXPECT_EQ(d.ccOKCancel1()->pbLeft()->text(), "Cancel");
        EXPECT_EQ(d.parentWidget(), &parent);
        EXPECT_EQ(d.windowType(), Qt::Dialog);
        EXPECT_EQ(d.windowModality(), Qt::WindowModal);
        DesignerWindows::Screenshot(&d, QStringLiteral("params-prompt"));
        d.ccOKCancel1()->pbRight()->click();
    }, &parent);
    // Nothing was edited, so these are the stored texts turned into typed values: "12.5" into a
    // number, "True" into a boolean, and the tag "m" also into its text, "Mail".
    EXPECT_EQ(number->Tag, Variant(12.5));
    EXPECT_EQ(when->Tag.DateValue().SQLDateTime(), "2026-01-12 08:15:00");
    EXPECT_EQ(flag->Tag, Variant(true));
    EXPECT_EQ(who->TagHumanReadable.StringValue(), "Mail");
}

TEST(dlgParameterAskUserTest, ADateIsEnteredFromTheKeyboardAndReturnRuns)
{
    auto count = Condition("Default", "Integer", "Count", "5");
    auto day = Condition("Default", "Date", "Day", "2026-01-12");
    dlgParameterAskUser dialog;
    const bool saved = display(dialog, { count, day }, [&](dlgParameterAskUser &d) {
        auto *row = dynamic_cast<ccDynamicDateTime *>(d.Rows()[1]);
        ASSERT_TRUE(row);
        // The prompt opens with the focus in the first row's field, so a single Tab below is
        // enough to reach the calendar.
        ASSERT_EQ(QApplication::focusWidget(), dynamic_cast<ccDynamicNumeric *>(d.Rows()[0])->txtData());
        // Sends the key to whichever widget has the focus at that moment, as a real keyboard
        // would, and then lets pending events run so the next key finds the focus where this one
        // put it.
        const auto type = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QApplication::processEvents();
        };
        type(Qt::Key_Tab);
        // Starting from 12 January, Right adds a day, Down a week and Page Down a month, and Left
        // takes a day off: the 13th, the 20th, 20 February, 19 February.
        const struct {
            Qt::Key key;
            const char *picked;
        } keys[] = { { Qt::Key_Right, "2026-01-13" }, { Qt::Key_Down, "2026-01-20" },
                     { Qt::Key_PageDown, "2026-02-20" }, { Qt::Key_Left, "2026-02-19" } };
        for (const auto &k : keys) {
            // Asked afresh for each key, since the widget with the focus can change when the
            // picked day does.
            QWidget *focused = QApplication::focusWidget();
            // The focus stands on the picked day of the calendar.
            ASSERT_TRUE(focused && row->ccDate1()->isAncestorOf(focused)) << k.picked;
            type(k.key);
            EXPECT_EQ(row->ccDate1()->PickedDate->SQLDate(), k.picked);
        }
        EXPECT_EQ(row->ccDate1()->lblDate()->text(), Date(2026, 2, 19).ShortDate());
        // Return is pressed in the calendar, without going to the OK button, and still saves and
        // closes, as the result below confirms.
        type(Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(day->Tag.StringValue(), "2026-02-19");
    // The row that was merely passed through with Tab is saved with its stored value.
    EXPECT_EQ(count->Tag, Variant(qint64(5)));
}

TEST(dlgParameterAskUserTest, TheListScrollsTheFocusedRowIntoView)
{
    auto first = Condition("Default", "Date", "First", "2026-01-12");
    auto second = Condition("Default", "Date", "Second", "2026-02-12");
    auto third = Condition("Default", "Date", "Third", "2026-03-12");
    dlgParameterAskUser dialog;
    display(dialog, { first, second, third }, [&](dlgParameterAskUser &d) {
        ccDynamicList *list = d.ccDynamicList1();
        ASSERT_FALSE(list->vScroll()->isHidden());  // three calendars are taller than the list
        // Maps the widget into the list's coordinates and asks for the whole rectangle to lie
        // inside; a row that is partly cut off does not count as shown.
        const auto shown = [list](QWidget *w) {
            const QRect at(w->mapTo(list, QPoint(0, 0)), w->size());
            return list->rect().contains(at);
        };
        // The prompt opens on the first calendar; Tab goes on to each of the
        // others in turn and Shift+Tab back.
        const struct {
            Qt::KeyboardModifiers modifiers;
            size_t row;  // focused after the key
        } steps[] = { { Qt::NoModifier, 0 }, { Qt::NoModifier, 1 }, { Qt::NoModifier, 2 },
                      { Qt::ShiftModifier, 1 }, { Qt::ShiftModifier, 0 } };
        for (size_t i = 0; i < std::size(steps); ++i) {
            // The first step presses nothing and checks where the prompt opens. Each later step is
            // one key, so a calendar must take a single Tab to leave in either direction.
            if (i > 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, steps[i].modifiers);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused) << i;
            auto *date = dynamic_cast<ccDynamicDateTime *>(d.Rows()[steps[i].row]);
            ASSERT_TRUE(date->ccDate1()->isAncestorOf(focused)) << i;
            // It is the whole row that has to be in view, not just the focused day inside it.
            EXPECT_TRUE(shown(date)) << i;
        }
    });
}

TEST(dlgParameterAskUserTest, AReportWhoseLimitCannotBeReadIsNotRun)
{
    // The value is empty, so the limit alone is at fault. It comes second in the list, which shows
    // that a good row before it does not let the prompt open.
    auto when = Condition("Default", "Date", "Day", "");
    when->sMin = "first of March";
    auto text = Condition("Default", "String", "Note", "x");
    DialogRecorder recorder;
    dlgParameterAskUser dialog;
    // Called directly and not through the helper: Display refuses before it opens, so the helper's
    // timer would not fire and its own check would fail.
    EXPECT_FALSE(dialog.Display({ text, when }, nullptr, nullptr));
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(recorder.Count(), 1);
    // The message carries the prompt's title and not "Validation Error", since it concerns the
    // report's set-up and not something the user entered.
    EXPECT_EQ(Said(recorder),
              "Report Parameters / The min value is not a recognized date format.  Use SQLDate format YYYY-MM-DD.");
}

}  // namespace
