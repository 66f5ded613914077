#include "platform/MessageBox.h"

#include "platform/MessageDialog.h"

void MessageBox(const QString &text)
{
    MessageDialog d;
    d.Message = text;
    d.ShowModal();
}
