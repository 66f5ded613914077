/*
 * Implements a box item that carries two corner sizes beside its box and style. Both ways of
 * copying, from a shared pointer and through Clone, end in the protected constructor that takes a
 * CopyTag, so a field added here must be copied there. Rendering hands the item to the renderer's
 * RoundRect, and property look-ups answer the names special to this type before falling back on
 * the base look-ups.
 */
#include "reports/model/RoundRectItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

// Makes a new, empty style set for each item, so a later style change does not reach other items.
RoundRectItem::RoundRectItem(double left, double top, double width, double height, double cornerWidth,
                             double cornerHeight)
    : RoundRectItem(left, top, width, height, cornerWidth, cornerHeight, std::make_shared<StyleSet>())
{
}

RoundRectItem::RoundRectItem(double left, double top, double width, double height, double cornerWidth,
                             double cornerHeight, StyleSetRef style)
    : BoxItem(left, top, width, height, std::move(style)), m_dCornerHeight(cornerHeight), m_dCornerWidth(cornerWidth)
{
}

RoundRectItem::RoundRectItem(const std::shared_ptr<const RoundRectItem> &other)
    : RoundRectItem(Source(other), CopyTag())
{
}

RoundRectItem::RoundRectItem(const RoundRectItem &source, CopyTag tag)
    : BoxItem(source, tag), m_dCornerHeight(source.m_dCornerHeight), m_dCornerWidth(source.m_dCornerWidth)
{
}

ItemRef RoundRectItem::Clone() const
{
    // Uses new because the copying constructor is protected and std::make_shared could not call
    // it.
    return ItemRef(new RoundRectItem(*this, CopyTag()));
}

void RoundRectItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->RoundRect(*this, view);
}

QStringList RoundRectItem::Keys() const
{
    static const QStringList keys{QStringLiteral("type"),         QStringLiteral("left"),
                                  QStringLiteral("top"),          QStringLiteral("width"),
                                  QStringLiteral("height"),       QStringLiteral("corner-width"),
                                  QStringLiteral("corner-height"), QStringLiteral("metadata"),
                                  QStringLiteral("style")};
    return keys;
}

// Answers the type and corner names itself; the other names in Keys, such as "left" or "style",
// are left to LookupBox and then LookupShared. False means none of them knew the name.
bool RoundRectItem::LookupProperty(const QString &name, Variant &answer) const
{
    if (Is(name, "type"))
        answer = QStringLiteral("round-rect");
    else if (Is(name, "corner-width"))
        answer = m_dCornerWidth;
    else if (Is(name, "corner-height"))
        answer = m_dCornerHeight;
    else
        return LookupBox(name, answer) || LookupShared(name, answer);
    return true;
}

}  // namespace QMR_Zadaru
