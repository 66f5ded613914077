/*
 * Turns the id defined by the build into a QString.
 */
#include "platform/DesktopIdentity.h"

namespace DesktopIdentity {

QString FileId()
{
    return QStringLiteral(TB_DESKTOP_FILE_ID);
}

}  // namespace DesktopIdentity
