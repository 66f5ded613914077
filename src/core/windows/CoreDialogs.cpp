#include "core/windows/CoreDialogs.h"

#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "platform/MessageDialog.h"

namespace CoreDialogs {

void RunOnMainThread(const std::function<void()> &work)
{
    MainThread::Run(work);
}

void Alert(const QString &message)
{
    ::MessageBox(message);
}

QuitAnswer AskQuit()
{
    MessageDialog dialog;
    dialog.Icon = MessageDialog::IconType::Caution;
    dialog.CancelButton.visible = false;
    dialog.AlternateActionButton.visible = true;
    dialog.AlternateActionButton.caption = QStringLiteral("Quit");
    dialog.ActionButton.caption = QStringLiteral("Don't Quit");
    // Escape keeps the application running, as the default button does.
    dialog.EscapePressesAction = true;
    dialog.Message = QStringLiteral("Are you sure you want to quit?");
    dialog.Explanation =
        QStringLiteral("If you quit Tarrowby Zizazoduvud, we won't be able to record your activity for you.");
    switch (dialog.ShowModal()) {
    case MessageDialog::Result::Action:
        return QuitAnswer::DontQuit;
    case MessageDialog::Result::Alternate:
        return QuitAnswer::Quit;
    case MessageDialog::Result::Cancel:
        // With the cancel button hidden, this is the box closed without any
        // button (its close box): no answer at all.
        return dialog.CancelButton.visible ? QuitAnswer::Cancel : QuitAnswer::None;
    }
    return QuitAnswer::None;
}

bool AskLoseHeldEdits(
    const QString &why, const QString &whenSaved, const QString &keepCaption, const QString &goOnCaption)
{
    MessageDialog dialog;
    dialog.Icon = MessageDialog::IconType::Caution;
    dialog.CancelButton.visible = false;
    dialog.AlternateActionButton.visible = true;
    dialog.AlternateActionButton.caption = goOnCaption;
    dialog.ActionButton.caption = keepCaption;
    // Losing work is never what a stray Escape or Return does.
    dialog.EscapePressesAction = true;
    dialog.Message = QStringLiteral("Your edits could not be saved: ") + why + QStringLiteral(".");
    dialog.Explanation = QStringLiteral("Keep the window open and they are saved ") + whenSaved
        + QStringLiteral(", when you next leave the entry or close the window. If you go on, they are lost.");
    return dialog.ShowModal() == MessageDialog::Result::Alternate;
}

}  // namespace CoreDialogs
