/*
 * Runs the window that edits one text property and checks what it shows and what it returns. Each
 * test registers a callback with WhileOpen before calling EditText; the callback acts while the
 * window is open and presses a button so that EditText can return. Script properties get extra
 * treatment, namely a hint line, a command menu and a compile check on OK, whereas other texts get
 * none of these. Message boxes are answered by a DialogRecorder, whose answers must be queued
 * before the press that raises the box.
 */
#include "InspectorFixture.h"

#include "reports/designer/DesignerWindows.h"
#include "reports/designer/scripteditor/ScriptArea.h"
#include "reports/params/ccOKCancel.h"
#include "reports/designer/inspector/winEditTextProperty.h"

#include "platform/DialogRecorder.h"

#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace DEZ_PrintKit;

namespace {

class winEditTextPropertyTest : public InspectorFixture {
protected:
    // What the open dialog showed, and then the closing press.
    struct Seen {
        QString title;
        QString text;
        QRect editor;
        bool hint = false;
        QString editorType;
        // Starts at -1 so that a callback that never ran cannot pass for a menu without entries.
        int menuEntries = -1;
        size_t bands = 0;
    };

    // Opens the editor once, records its state before typing, then presses the right button for OK
    // or the left one for Cancel. The callback has to be registered first, because EditText does
    // not return until the window closes.
    QString edit(const QString &value, const QString &property, const QString &typed, bool ok, Seen &seen,
                 const std::vector<PrintBandRef> &bands = {})
    {
        winEditTextProperty dialog;
        DesignerWindows::WhileOpen(&dialog, [&] {
            seen.title = dialog.windowTitle();
            seen.text = dialog.txtEdit()->toPlainText();
            seen.editor = dialog.txtEdit()->geometry();
            // The label may be null, and visibility has a meaning only while the window is on
            // screen, so it is read here and not after EditText.
            seen.hint = dialog.lblScript() != nullptr && dialog.lblScript()->isVisible();
            seen.editorType = dialog.txtEdit()->EditorType;
            seen.bands = dialog.txtEdit()->aroBand.size();
            const MenuItemRef base = MenuItem::New(QString());
            dialog.txtEdit()->ConstructContextualMenu(base, 5, 5);
            seen.menuEntries = base->Count();
            // A null string means "leave the text alone". An empty string that is not null would
            // clear the editor.
            if (!typed.isNull())
                dialog.txtEdit()->setPlainText(typed);
            (ok ? dialog.ccOKCancelInstance()->pbRight() : dialog.ccOKCancelInstance()->pbLeft())->click();
        });
        return dialog.EditText(nullptr, bands, value, property);
    }
};

TEST_F(winEditTextPropertyTest, OKGivesTheEditedTextAndCancelTheOneGiven)
{
    // The edited case holds a line break and a tab, and both must come back unchanged.
    const struct {
        const char *name;
        QString value;
        QString typed;
        bool ok;
        QString result;
    } cases[] = {
        {"OK untouched", QStringLiteral("x = 1"), QString(), true, QStringLiteral("x = 1")},
        {"OK edited", QStringLiteral("x = 1"), QStringLiteral("x = 2\n\ty = 3"), true, QStringLiteral("x = 2\n\ty = 3")},
        {"Cancel after typing", QStringLiteral("x = 1"), QStringLiteral("gone"), false, QStringLiteral("x = 1")},
        {"empty, OK", QString(), QString(), true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        EXPECT_EQ(edit(c.value, QStringLiteral("Data"), c.typed, c.ok, seen), c.result);
        // The text was recorded before anything was typed, so it equals the given value in the
        // Cancel case too.
        EXPECT_EQ(seen.text, c.value);
    }
}

TEST_F(winEditTextPropertyTest, AScriptGetsTheHintLineAndTheCommandMenuOtherTextsTheWholeWindow)
{
    const PrintBandRef body = addBand(QStringLiteral("Body"));
    addItem<PrintText>(body, QStringLiteral("Total"));
    Seen script, data;
    DialogRecorder boxes;
    boxes.PushAnswer(1);  // a script that does not compile is kept as it is
    edit(QStringLiteral("a"), QStringLiteral("Script"), QString(), true, script, canvas.Bands);
    edit(QStringLiteral("a"), QStringLiteral("Data"), QString(), true, data, canvas.Bands);

    EXPECT_EQ(script.title, QStringLiteral("Edit Script Property"));
    EXPECT_TRUE(script.hint);
    // The hint takes 20 pixels from the top of the editor, and the lower edge stays put: 32 + 261
    // and 12 + 281 both give 293.
    EXPECT_EQ(script.editor, QRect(20, 32, 606, 261));
    EXPECT_EQ(script.editorType, QStringLiteral("Script"));
    EXPECT_GT(script.menuEntries, 0);
    EXPECT_EQ(script.bands, 1u);

    EXPECT_EQ(data.title, QStringLiteral("Edit Data Property"));
    EXPECT_FALSE(data.hint);
    EXPECT_EQ(data.editor, QRect(20, 12, 606, 281));
    EXPECT_EQ(data.editorType, QString());
    EXPECT_EQ(data.menuEntries, 0);
}

TEST_F(winEditTextPropertyTest, AScriptThatDoesNotCompileIsToldWithItsLineWhenTheEditorCloses)
{
    // The second line ends in an operator without an operand. The error may be reported there or
    // on the line that follows, so the check below accepts 2 or 3.
    const QString broken = QStringLiteral("Dim total As Integer\ntotal = total +\nSC_SetStyle(\"f\", \"Red\")");
    // "Edit Script" keeps the editor open on the error's line; the second OK,
    // answered "Keep As Is", gives the text as typed.
    winEditTextProperty dialog;
    int selectedLine = -1;
    bool stillOpen = false;
    DialogRecorder boxes;
    // Answers are button positions and are used in the order pushed: 0 is "Edit Script", 1 is
    // "Keep As Is".
    boxes.PushAnswer(0);
    boxes.PushAnswer(1);
    DesignerWindows::WhileOpen(&dialog, [&] {
        dialog.txtEdit()->setPlainText(broken);
        dialog.ccOKCancelInstance()->pbRight()->click();
        DesignerWindows::Settle();
        stillOpen = dialog.isVisible();
        // Block numbers count from 0, the line in the message from 1.
        selectedLine = dialog.txtEdit()->textCursor().blockNumber() + 1;
        dialog.ccOKCancelInstance()->pbRight()->click();
    });
    EXPECT_EQ(dialog.EditText(nullptr, {}, QString(), QStringLiteral("Script")), broken);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Count(), 2);
    const DialogRecord box = boxes.Records()[0];
    EXPECT_EQ(box.message, QStringLiteral("The band script has an error."));
    EXPECT_TRUE(box.explanation.contains(QRegularExpression(QStringLiteral("Line \\((2|3)\\)"))))
        << box.explanation.toStdString();
    EXPECT_EQ(box.buttons, (QStringList{"Edit Script", "Keep As Is"}));
    const int line = QRegularExpression(QStringLiteral("Line \\((\\d+)\\)")).match(box.explanation).captured(1).toInt();
    EXPECT_EQ(selectedLine, line);

    // A script that compiles, and any other text, closes without a word.
    const QString fine = QStringLiteral("SC_SetStyle(\"f\", \"Red\")");
    // The broken script is used for Data as well, which shows that the compile check depends on
    // the property and not on the text.
    for (const QString &property : {QStringLiteral("Script"), QStringLiteral("Data")}) {
        DialogRecorder quiet;
        Seen seen;
        EXPECT_EQ(edit(QString(), property, property == QLatin1String("Data") ? broken : fine, true, seen),
                  property == QLatin1String("Data") ? broken : fine);
        EXPECT_EQ(quiet.Count(), 0) << property.toStdString();
    }
}

TEST_F(winEditTextPropertyTest, TheEditorStretchesAndThePaneKeepsToTheCorner)
{
    winEditTextProperty dialog;
    QRect editor, pane;
    // Starts as true, so the final check fails if the callback never ran.
    bool closeBox = true;
    DesignerWindows::WhileOpen(&dialog, [&] {
        dialog.resize(800, 500);
        DesignerWindows::Settle();
        editor = dialog.txtEdit()->geometry();
        pane = dialog.ccOKCancelInstance()->geometry();
        closeBox = dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        DesignerWindows::Screenshot(&dialog, QStringLiteral("inspector-text-dialog"));
        dialog.ccOKCancelInstance()->pbLeft()->click();
    });
    dialog.EditText(nullptr, {}, QStringLiteral("Total = Total + 1"), QStringLiteral("Script"));
    // At 800 by 500 the editor keeps 20 pixels on either side, 32 above and 52 below, which gives
    // 760 by 416.
    EXPECT_EQ(editor, QRect(20, 32, 800 - 40, 500 - 32 - 52));
    // QRect counts its right and bottom edges as the last pixel inside, hence the extra 1 taken
    // off.
    EXPECT_EQ(pane.right(), 800 - 20 - 1);
    EXPECT_EQ(pane.bottom(), 500 - 13 - 1);
    EXPECT_FALSE(closeBox);
    EXPECT_EQ(dialog.minimumSize(), QSize(64, 64));
}

}  // namespace
