// The designer's alert and message box, answered by the dialog recorder.

#include "platform/DialogRecorder.h"
#include "platform/MessageDialog.h"
#include "platform/RuntimeException.h"
#include "reports/model/modGlobals.h"

#include <gtest/gtest.h>

namespace {

// Kinds 0 to 4 each get an icon of their own, and the numbers differ between the two sides: kind 0
// is recorded as 2 (stop), kind 1 as 0 (note), kind 2 as 1 (caution). A kind outside that range,
// here 9 and -1, falls back to the note icon.
TEST(modGlobalsTest, AlertKindsChooseTheIconAndEmptyCaptionsHideButtons)
{
    DialogRecorder recorder;
    // kind -> recorded icon: 0 note, 1 caution, 2 stop, 3 question, 4 none.
    const std::pair<int, int> kinds[] = {{0, 2}, {1, 0}, {2, 1}, {3, 4}, {4, 3}, {9, 0}, {-1, 0}};
    for (auto [kind, icon] : kinds) {
        modGlobals::Alert(kind, QStringLiteral("Remove Image?"), QStringLiteral("Really?"), QStringLiteral("Delete"),
                          QStringLiteral("Cancel"), QStringLiteral("Go To Images Folder"));
        EXPECT_EQ(recorder.Last().icon, icon) << kind;
    }
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Remove Image?"));
    EXPECT_EQ(recorder.Last().explanation, QStringLiteral("Really?"));
    // The buttons come out as action, alternate, cancel, although Alert takes the cancel caption
    // before the alternate one.
    EXPECT_EQ(recorder.Last().buttons,
              (QStringList{QStringLiteral("Delete"), QStringLiteral("Go To Images Folder"), QStringLiteral("Cancel")}));
    modGlobals::Alert(1, QStringLiteral("m"), QString(), QStringLiteral("OK"), QString(), QString());
    EXPECT_EQ(recorder.Last().buttons, QStringList{QStringLiteral("OK")});
}

TEST(modGlobalsTest, AlertAnswersOneForActionTwoForCancelThreeForAlternate)
{
    DialogRecorder recorder;
    // Recorder answers: 0 action, 1 alternate, 2 cancel.
    const std::pair<int, int> answers[] = {{0, 1}, {2, 2}, {1, 3}};
    // Alert renumbers the answers: the alternate button is 1 at the recorder but 3 for the caller,
    // while cancel is 2 on both sides.
    for (auto [answer, result] : answers) {
        // The answer has to be queued first, because Alert returns with the result of the dialog
        // it shows.
        recorder.PushAnswer(answer);
        EXPECT_EQ(modGlobals::Alert(4, QStringLiteral("m"), QStringLiteral("e"), QStringLiteral("Delete"),
                                    QStringLiteral("Cancel"), QStringLiteral("Go")),
                  result);
    }
    // Closed without a cancel button to press: none of the three.
    recorder.PushAnswer(2);
    // The same recorder answer 2 that gave 2 above gives 0 here, because the cancel caption is
    // empty.
    EXPECT_EQ(modGlobals::Alert(4, QStringLiteral("m"), QString(), QStringLiteral("OK"), QString(), QString()), 0);
}

TEST(modGlobalsTest, MessageBoxHasTheNoteIconAndOneOKButton)
{
    DialogRecorder recorder;
    modGlobals::MessageBox(QStringLiteral("Error:  Missing Schema"), QStringLiteral("table x"));
    // A fatal check, so Last() is not read when no dialog was recorded.
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Error:  Missing Schema"));
    EXPECT_EQ(recorder.Last().explanation, QStringLiteral("table x"));
    EXPECT_EQ(recorder.Last().icon, 0);
    EXPECT_EQ(recorder.Last().buttons, QStringList{QStringLiteral("OK")});
}

TEST(modGlobalsTest, ErrorBoxHasTheErrorIconAndOneOKButton)
{
    DialogRecorder recorder;
    modGlobals::ErrorBox(QStringLiteral("Report Error"), QStringLiteral("no data"));
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Report Error"));
    EXPECT_EQ(recorder.Last().explanation, QStringLiteral("no data"));
    // Stop is recorded as 2, the icon that Alert picks for kind 0.
    EXPECT_EQ(recorder.Last().icon, int(MessageDialog::IconType::Stop));
    EXPECT_EQ(recorder.Last().buttons, QStringList{QStringLiteral("OK")});
}

TEST(modGlobalsTest, TypeOfExceptionGivesTheClassName)
{
    EXPECT_EQ(modGlobals::TypeOfException(IOException(QStringLiteral("x"))), QStringLiteral("IOException"));
    // The name comes without a namespace and does not depend on the exception carrying a message.
    EXPECT_EQ(modGlobals::TypeOfException(NilObjectException()), QStringLiteral("NilObjectException"));
    EXPECT_EQ(modGlobals::TypeOfException(RuntimeException()), QStringLiteral("RuntimeException"));
}

}  // namespace
