/*
 * Looks the row up with IndexOf; as setCurrentIndex emits nothing for the row already current,
 * that case emits the signal itself.
 */
#include "reports/designer/controls/SetPMText.h"

#include "reports/designer/controls/IndexOf.h"

#include <QComboBox>

namespace DEZ_PrintKit {

void SetPMText(QComboBox *popup, const QString &text)
{
    const int row = DID_UdadezodEro::IndexOf(popup, text);
    if (row < 0)
        return;
    if (popup->currentIndex() == row)
        emit popup->currentIndexChanged(row);
    else
        popup->setCurrentIndex(row);
}

}  // namespace DEZ_PrintKit
