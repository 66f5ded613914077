#include "platform/MessageBox.h"

#include "platform/MessageDialog.h"

void MessageBox(const QString &text)
{
    MessageDialog d;
    d.Message = text;
    // A text is a text: markup in it is shown, not followed (a message may
    // quote a name or an address from outside).
    d.PlainText = true;
    d.ShowModal();
}
