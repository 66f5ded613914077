/*
 * Looks up child rows with a bounds check: of three rows, index 3 throws.
 */
#include "platform/MenuItem.h"

#include "platform/RuntimeException.h"

MenuItemRef MenuItem::Child(int index) const
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(QStringLiteral("Menu row %1 does not exist").arg(index));
    return m_children[size_t(index)];
}
