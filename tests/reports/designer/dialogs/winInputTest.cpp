// The input prompt on the X server: what each way of closing returns, the
// warning for a blank answer, the starting text, password mode and a prompt
// of two lines.

#include "reports/designer/DesignerWindows.h"

#include "platform/DialogRecorder.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/dialogs/winInput.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace DesignerWindows;

// The text is set before GetInput is called, so the last case also shows that opening the prompt
// keeps a starting text. Every case closes at the first click, and the recorder confirms that no
// message box came up on the way.
TEST(winInputWindowTest, EachWayOfClosingReturnsTheFieldAsTyped)
{
    struct Case {
        const char *name;
        QString start;
        QString typed;  // null: left as it started
        // With an empty warning a blank answer is accepted as it is, as the first case shows.
        QString warning;
        bool cancel;
        QString returned;
        bool cancelled;
        int boxes;
    };
    // An empty literal makes a QString that is empty but not null. The fourth case therefore sets
    // the field to nothing, while the last, with QString(), leaves the starting text alone.
    const std::vector<Case> cases = {
        {"blanks, no warning", "", "   ", "", false, "   ", false, 0},
        {"spaces kept", "", " word ", "Needed", false, " word ", false, 0},
        {"typed then Cancel", "", "typed", "Needed", true, "typed", true, 0},
        {"empty then Cancel, no warning shown", "", "", "Needed", true, "", true, 0},
        {"starting text, OK", "ann@example.org", QString(), "Needed", false, "ann@example.org", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder recorder;
        winInput input;
        input.txtInput()->setText(c.start);
        WhileOpen(&input, [&] {
            if (!c.typed.isNull())
                input.txtInput()->setText(c.typed);
            (c.cancel ? input.btnCancel() : input.btnOK())->click();
        });
        // The typed text is returned after Cancel too, so a caller can tell the two ways of
        // closing apart only by bCancelled.
        EXPECT_EQ(input.GetInput("Question", "OK", "Cancel", c.warning, false), c.returned);
        EXPECT_EQ(input.bCancelled, c.cancelled);
        EXPECT_EQ(recorder.Count(), c.boxes);
    }
}

TEST(winInputWindowTest, BlankAnswerWithWarningStaysOpenUntilSomethingIsTyped)
{
    DialogRecorder recorder;
    winInput input;
    bool open = false;
    WhileOpen(&input, [&] {
        input.txtInput()->setText("  \t ");
        Press(input.txtInput(), Qt::Key_Return);
        // Read between the two Returns, since the second one closes the prompt. Spaces and a tab
        // count as blank, so the first Return must bring the warning and leave the prompt open.
        open = input.isVisible();
        input.txtInput()->setText("key");
        Press(input.txtInput(), Qt::Key_Return);
    });
    EXPECT_EQ(input.GetInput("Key?", "OK", "Cancel", "A key is required.", true), "key");
    EXPECT_TRUE(open);
    EXPECT_FALSE(input.bCancelled);
    // Exactly one box: the second Return, with "key" in the field, must not warn again.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, "Validation Error\n\nA key is required.");
}

TEST(winInputWindowTest, CaptionsPasswordModeAndTwoLinePromptAsShown)
{
    winInput input;
    // The starting values are the opposite of what is expected, so steps that never ran cannot
    // pass.
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    bool cancelShown = true, okShown = false;
    QString okCaption;
    QImage shot;
    WhileOpen(&input, [&] {
        mode = input.txtInput()->echoMode();
        cancelShown = input.btnCancel()->isVisible();
        okShown = input.btnOK()->isVisible();
        okCaption = input.btnOK()->text();
        input.txtInput()->setText("secret");
        Screenshot(&input, QStringLiteral("winInput-password"));
        // The picture is taken while the prompt is open, because the pixel checks come after it
        // has closed.
        shot = input.grab().toImage();
        Press(input.txtInput(), Qt::Key_Escape);  // no cancel button: Escape does nothing
        if (input.isVisible())
            input.btnOK()->click();
    });
    // The empty fourth argument is no warning, the empty third hides the Cancel button, and the
    // final true turns on password mode.
    EXPECT_EQ(input.GetInput("First line\nSecond line", "Use", "", "", true), "secret");
    EXPECT_EQ(mode, QLineEdit::Password);
    EXPECT_FALSE(cancelShown);
    EXPECT_TRUE(okShown);
    EXPECT_EQ(okCaption, "Use");
    EXPECT_FALSE(input.bCancelled);
    EXPECT_EQ(input.size(), QSize(458, 147));
    EXPECT_EQ(input.iconCvs()->geometry(), QRect(14, 14, 64, 64));
    // The prompt wraps onto two lines of its label.
    const QFontMetrics metrics(input.lblPrompt()->font());
    EXPECT_GE(input.lblPrompt()->sizeHint().height(), 2 * metrics.lineSpacing());
    // The edit picture is drawn: the picture's corner is not window grey.
    ASSERT_FALSE(shot.isNull());
    // The picture covers 14 to 77 both ways. The first sample, at 34,24, must be light paper; the
    // second, at 54,54, lies right of and below the centre and is compared with 5,5, which is
    // outside the picture and shows the window's background.
    const QColor paper = shot.pixelColor(14 + 20, 14 + 10);
    EXPECT_GT(paper.lightness(), 200);
    EXPECT_NE(shot.pixelColor(14 + 32 + 8, 14 + 32 + 8), shot.pixelColor(5, 5));
}

}  // namespace
