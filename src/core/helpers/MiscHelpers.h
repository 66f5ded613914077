#pragma once

#include <QString>

namespace MiscHelpers {

// The carriage-return character (code 13) as a one-character text.
QString CR();

}  // namespace MiscHelpers
