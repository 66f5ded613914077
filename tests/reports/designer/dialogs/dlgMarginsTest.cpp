// The page-margins dialog on the X server: what it shows, what OK writes
// back, Cancel and the close box, and the one thing it refuses.

#include "reports/designer/DesignerWindows.h"

#include "platform/DialogRecorder.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/dlgMargins.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace DesignerWindows;

// The order is that of Display's arguments, left, right, top, bottom, and not the left, top,
// right, bottom of QMarginsF.
struct Margins {
    double left, right, top, bottom;
};

// Display takes the four values by reference and OK replaces them with what the fields read, so
// even an untouched dialog can change a value: 36.27 is shown as "36.3" and comes back as 36.3.
TEST(dlgMarginsTest, ShowsOneDecimalAndOKWritesBackWhatTheFieldsRead)
{
    struct Case {
        const char *name;
        Margins in;
        QStringList shown;
        Margins out;
    };
    const std::vector<Case> cases = {
        {"whole values", {36, 36, 54, 54}, {"36.0", "36.0", "54.0", "54.0"}, {36, 36, 54, 54}},
        {"rounded to one decimal", {36.27, 0, -5, 123456}, {"36.3", "0.0", "-5.0", "123456.0"}, {36.3, 0, -5, 123456}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dlgMargins dialog;
        Margins m = c.in;
        QStringList shown;
        // The steps are handed over before Display is called and run while it is open. They must
        // end by closing the dialog, here with OK (pbRight), so that Display can return.
        WhileOpen(&dialog, [&] {
            shown = QStringList{dialog.txtLeft()->text(), dialog.txtRight()->text(), dialog.txtTop()->text(),
                dialog.txtBottom()->text()};
            dialog.ccOKCancel1()->pbRight()->click();
        });
        EXPECT_TRUE(dialog.Display(m.left, m.right, m.top, m.bottom));
        EXPECT_EQ(shown, c.shown);
        EXPECT_DOUBLE_EQ(m.left, c.out.left);
        EXPECT_DOUBLE_EQ(m.right, c.out.right);
        EXPECT_DOUBLE_EQ(m.top, c.out.top);
        EXPECT_DOUBLE_EQ(m.bottom, c.out.bottom);
    }
}

// A field gives the number its text starts with, after leading blanks, and 0 if there is none. So
// "12pt" gives 12, "10,5" stops at the comma and gives 10, "0x10" stops at the x and gives 0, and
// "abc" gives 0.
TEST(dlgMarginsTest, AnyNonBlankTextPassesAndIsReadFromItsStart)
{
    struct Case {
        QString left, right, top, bottom;
        Margins out;
    };
    const std::vector<Case> cases = {
        {"-5", "12pt", "abc", "100000", {-5, 12, 0, 100000}},
        {"12.5", "10,5", " 7", "0x10", {12.5, 10, 7, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left.toStdString());
        DialogRecorder recorder;
        dlgMargins dialog;
        // No starting value equals the result expected for its field, so a margin that was not
        // written back would show: "abc" must turn the 3 into 0 and not leave it.
        Margins m{1, 2, 3, 4};
        WhileOpen(&dialog, [&] {
            dialog.txtLeft()->setText(c.left);
            dialog.txtRight()->setText(c.right);
            dialog.txtTop()->setText(c.top);
            dialog.txtBottom()->setText(c.bottom);
            dialog.ccOKCancel1()->pbRight()->click();
        });
        EXPECT_TRUE(dialog.Display(m.left, m.right, m.top, m.bottom));
        // Odd text brings up no message box; a blank field is what gets refused.
        EXPECT_EQ(recorder.Count(), 0);
        EXPECT_DOUBLE_EQ(m.left, c.out.left);
        EXPECT_DOUBLE_EQ(m.right, c.out.right);
        EXPECT_DOUBLE_EQ(m.top, c.out.top);
        EXPECT_DOUBLE_EQ(m.bottom, c.out.bottom);
    }
}

TEST(dlgMarginsTest, CancelEscapeAndTheCloseBoxWriteNothing)
{
    enum How { CancelButton, EscapeKey, CloseBox };
    for (const How how : {CancelButton, EscapeKey, CloseBox}) {
        SCOPED_TRACE(int(how));
        dlgMargins dialog;
        Margins m{36, 36, 72, 36};
        WhileOpen(&dialog, [&] {
            dialog.txtLeft()->setText("99");
            // OK would refuse this blank field, so the dialog closing here also shows that leaving
            // without saving skips the check.
            dialog.txtBottom()->setText("");
            if (how == CancelButton)
                dialog.ccOKCancel1()->pbLeft()->click();
            else if (how == EscapeKey)
                Press(dialog.txtLeft(), Qt::Key_Escape);
            else
                dialog.close();
        });
        EXPECT_FALSE(dialog.Display(m.left, m.right, m.top, m.bottom));
        EXPECT_FALSE(dialog.bSave);
        EXPECT_EQ(m.left, 36);
        EXPECT_EQ(m.bottom, 36);
    }
}

TEST(dlgMarginsTest, BlankFieldsAreRefusedOnceWithFocusOnTheFirstThenOKAndReturnClose)
{
    DialogRecorder recorder;
    dlgMargins dialog;
    Margins m{36, 36, 72, 36};
    // These are filled in while the dialog is open, because its visibility and focus after the
    // refusal can no longer be read once Display has returned. The starting values would fail the
    // checks if the steps did not run.
    bool stayedOpen = false;
    QWidget *focused = nullptr;
    int boxesAfterFirstOK = -1;
    WhileOpen(&dialog, [&] {
        // Blanks alone count as an empty field. Right comes before bottom in the checking order,
        // so it is the one that gets the focus.
        dialog.txtRight()->setText("   ");
        dialog.txtBottom()->setText("");
        dialog.ccOKCancel1()->pbRight()->click();
        boxesAfterFirstOK = recorder.Count();
        stayedOpen = dialog.isVisible();
        focused = dialog.focusWidget();
        Screenshot(&dialog, QStringLiteral("dlgMargins-refused"));
        dialog.txtRight()->setText("20");
        dialog.txtBottom()->setText("30");
        // Return pressed in a field must do the same as a click on OK.
        Press(dialog.txtBottom(), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Display(m.left, m.right, m.top, m.bottom));
    EXPECT_EQ(boxesAfterFirstOK, 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(focused, dialog.txtRight());
    // Still one box: two blank fields raised a single message and the second, valid attempt raised
    // none.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, "Validation Error");
    EXPECT_EQ(recorder.Last().explanation, "Invalid Margin");
    EXPECT_EQ(m.right, 20);
    EXPECT_EQ(m.bottom, 30);
    EXPECT_EQ(dialog.windowTitle(), "Set Margins");
    EXPECT_EQ(dialog.size(), QSize(268, 266));
}

}  // namespace
