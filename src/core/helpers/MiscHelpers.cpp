/*
 * Builds a one-character text from character code 13.
 */
#include "core/helpers/MiscHelpers.h"

namespace MiscHelpers {

QString CR()
{
    return QString(QChar(13));
}

}  // namespace MiscHelpers
