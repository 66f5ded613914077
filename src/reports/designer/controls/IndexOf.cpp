/*
 * Finds a combo box row by scanning from the top; a null box answers -1, just as an absent text
 * does.
 */
#include "reports/designer/controls/IndexOf.h"

#include "platform/Text.h"

#include <QComboBox>

namespace DID_UdadezodEro {

int IndexOf(const QComboBox *popup, const QString &text)
{
    if (!popup)
        return -1;
    for (int i = 0; i < popup->count(); ++i)
        if (TextEquals(popup->itemText(i), text))
            return i;
    return -1;
}

}  // namespace DID_UdadezodEro
