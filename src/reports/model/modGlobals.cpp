/*
 * Fills a local MessageDialog for each request and shows it modally, so no state outlives a call.
 * Alert maps the dialog's result to a number, while the two boxes discard it. The exception helper
 * stands apart from the dialogs.
 */
#include "reports/model/modGlobals.h"

#include "platform/MessageDialog.h"
#include "platform/RuntimeException.h"

int modGlobals::Alert(int kind, const QString &message, const QString &explanation, const QString &actionCaption,
                      const QString &cancelCaption, const QString &alternateCaption, QWidget *parent)
{
    MessageDialog d;
    switch (kind) {
    case Stop: d.Icon = MessageDialog::IconType::Stop; break;
    case Note: d.Icon = MessageDialog::IconType::Note; break;
    case Caution: d.Icon = MessageDialog::IconType::Caution; break;
    case NoIcon: d.Icon = MessageDialog::IconType::None; break;
    case Question: d.Icon = MessageDialog::IconType::Question; break;
    default: break;
    }
    d.Message = message;
    d.Explanation = explanation;
    d.ActionButton = {actionCaption, true};
    // This visibility flag is read again after the dialog closes, to interpret a Cancel result.
    d.CancelButton = {cancelCaption, !cancelCaption.isEmpty()};
    d.AlternateActionButton = {alternateCaption, !alternateCaption.isEmpty()};
    switch (d.ShowModal(parent)) {
    case MessageDialog::Result::Action: return 1;
    case MessageDialog::Result::Alternate: return 3;
    // A Cancel result without a visible cancel button counts as closing the dialog: with an empty
    // cancelCaption the caller gets 0, never 2.
    case MessageDialog::Result::Cancel: return d.CancelButton.visible ? 2 : 0;
    }
    return 0;
}

void modGlobals::MessageBox(const QString &message, const QString &explanation, QWidget *parent)
{
    // The buttons are left as MessageDialog's defaults set them.
    MessageDialog d;
    d.Icon = MessageDialog::IconType::Note;
    d.Message = message;
    d.Explanation = explanation;
    d.ShowModal(parent);
}

void modGlobals::ErrorBox(const QString &message, const QString &explanation, QWidget *parent)
{
    MessageDialog d;
    d.Icon = MessageDialog::IconType::Stop;
    d.Message = message;
    d.Explanation = explanation;
    d.ShowModal(parent);
}

QString modGlobals::TypeOfException(const RuntimeException &error)
{
    return error.ClassName();
}
