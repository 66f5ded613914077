/*
 * Supplies what sets a rectangle apart from other boxes: its type name, its list of keys and the
 * renderer call that draws it. Position, size and style are handed to BoxItem, and property names
 * not answered here go on to the inherited lookups.
 */
#include "reports/model/RectItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

// Each item built this way gets a new style set, shared with no other item.
RectItem::RectItem(double left, double top, double width, double height)
    : RectItem(left, top, width, height, std::make_shared<StyleSet>())
{
}

RectItem::RectItem(double left, double top, double width, double height, StyleSetRef style)
    : BoxItem(left, top, width, height, std::move(style))
{
}

RectItem::RectItem(const std::shared_ptr<const RectItem> &other) : RectItem(Source(other), CopyTag()) {}

ItemRef RectItem::Clone() const
{
    // Plain new, because make_shared cannot reach the protected constructor.
    return ItemRef(new RectItem(*this, CopyTag()));
}

void RectItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->Rect(*this, view);
}

QStringList RectItem::Keys() const
{
    static const QStringList keys{QStringLiteral("type"),   QStringLiteral("left"),     QStringLiteral("top"),
                                  QStringLiteral("width"),  QStringLiteral("height"),   QStringLiteral("metadata"),
                                  QStringLiteral("style")};
    return keys;
}

bool RectItem::LookupProperty(const QString &name, Variant &answer) const
{
    if (Is(name, "type")) {
        answer = QStringLiteral("rect");
        return true;
    }
    // LookupShared is asked only when LookupBox does not answer the name.
    return LookupBox(name, answer) || LookupShared(name, answer);
}

}  // namespace QMR_Zadaru
