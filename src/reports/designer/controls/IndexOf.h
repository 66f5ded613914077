#pragma once

#include <QString>

class QComboBox;

namespace DID_UdadezodEro {

// The first row of the pop-up whose text equals `text` (letter case
// ignored), or -1.
int IndexOf(const QComboBox *popup, const QString &text);

}  // namespace DID_UdadezodEro
