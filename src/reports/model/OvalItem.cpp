/*
 * Draws an ellipse by handing itself to the renderer, with its geometry and style kept by BoxItem.
 * The constructors without a copy source end in the one taking a style, so an oval made without
 * one gets a fresh StyleSet of its own.
 */
#include "reports/model/OvalItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

OvalItem::OvalItem(double left, double top, double width, double height)
    : OvalItem(left, top, width, height, std::make_shared<StyleSet>())
{
}

OvalItem::OvalItem(double left, double top, double width, double height, StyleSetRef style)
    : BoxItem(left, top, width, height, std::move(style))
{
}

OvalItem::OvalItem(const std::shared_ptr<const OvalItem> &other) : OvalItem(Source(other), CopyTag()) {}

ItemRef OvalItem::Clone() const
{
    return ItemRef(new OvalItem(*this, CopyTag()));
}

void OvalItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->Oval(*this, view);
}

QStringList OvalItem::Keys() const
{
    static const QStringList keys{QStringLiteral("type"),   QStringLiteral("left"),     QStringLiteral("top"),
                                  QStringLiteral("width"),  QStringLiteral("height"),   QStringLiteral("metadata"),
                                  QStringLiteral("style")};
    return keys;
}

bool OvalItem::LookupProperty(const QString &name, Variant &answer) const
{
    if (Is(name, "type")) {
        answer = QStringLiteral("oval");
        return true;
    }
    // The shared names are tried only when LookupBox returns false; a name that neither knows
    // makes the whole lookup false.
    return LookupBox(name, answer) || LookupShared(name, answer);
}

}  // namespace QMR_Zadaru
