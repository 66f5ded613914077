/*
 * Stores the geometry of the box-shaped kinds, checks the size on construction and answers the
 * four values by name.
 */
#include "reports/model/BoxItem.h"

namespace QMR_Zadaru {

namespace {

void checkSize(double width, double height)
{
    if (width < 0)
        throw RuntimeException();
    if (height < 0)
        throw RuntimeException();
}

}  // namespace

BoxItem::BoxItem(double left, double top, double width, double height, StyleSetRef style)
    : Item(std::move(style))
{
    // The base constructor has already refused a nil style, so that error comes before a size
    // error.
    checkSize(width, height);
    m_dHeight = height;
    m_dLeft = left;
    m_dTop = top;
    m_dWidth = width;
}

BoxItem::BoxItem(const BoxItem &source, CopyTag tag)
    : Item(source, tag),
      m_dHeight(source.m_dHeight),
      m_dLeft(source.m_dLeft),
      m_dTop(source.m_dTop),
      m_dWidth(source.m_dWidth)
{
}

StyleSetRef BoxItem::SizeCheckedStyle(double width, double height, StyleSetRef style)
{
    // Evaluated while a constructor prepares its base's style argument, this puts the size errors
    // ahead of the nil-style error.
    checkSize(width, height);
    return style;
}

Rect BoxItem::Bounds()
{
    return QMR_Zadaru::Rect(m_dLeft, m_dTop, m_dWidth, m_dHeight);
}

// Returns false without touching the answer when the name is none of the four, so a caller can go
// on to other names.
bool BoxItem::LookupBox(const QString &name, Variant &answer) const
{
    if (Is(name, "left"))
        answer = m_dLeft;
    else if (Is(name, "top"))
        answer = m_dTop;
    else if (Is(name, "width"))
        answer = m_dWidth;
    else if (Is(name, "height"))
        answer = m_dHeight;
    else
        return false;
    return true;
}

}  // namespace QMR_Zadaru
