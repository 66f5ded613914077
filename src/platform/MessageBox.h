#pragma once

#include <QString>

// Shows one text modally with an OK button and returns when the user closes
// it. Usable from any thread and answered by a DialogRecorder when one is
// installed, as MessageDialog is.
void MessageBox(const QString &text);
