/*
 * Holds a picture with its box and passes itself to the renderer's Image operation when drawn.
 * Scaling is left to FittedImage, which goes through the shared budget when one is set. Copies
 * share the picture and the budget with their source.
 */
#include "reports/model/ImageItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/PictureBudget.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

ImageItem::ImageItem(const QImage &picture) : ImageItem(picture, 0, 0, picture.width(), picture.height()) {}

ImageItem::ImageItem(const QImage &picture, double left, double top, double width, double height)
    : ImageItem(picture, left, top, width, height, std::make_shared<StyleSet>())
{
}

// The size test sits in the base's argument, so it runs before the box and picture are set up.
ImageItem::ImageItem(const QImage &picture, double left, double top, double width, double height,
                     StyleSetRef style)
    : BoxItem(left, top, width, height, SizeCheckedStyle(width, height, std::move(style))), m_pict(picture)
{
}

ImageItem::ImageItem(const std::shared_ptr<const ImageItem> &other) : ImageItem(Source(other), CopyTag()) {}

// QImage shares its pixels between copies, so cloning an item does not duplicate the picture.
ImageItem::ImageItem(const ImageItem &source, CopyTag tag)
    : BoxItem(source, tag),
      m_bRetainAspectRatio(source.m_bRetainAspectRatio),
      m_pict(source.m_pict),
      m_budget(source.m_budget)
{
}

QImage ImageItem::FittedImage(qint64 maxWidth, qint64 maxHeight) const
{
    // The aspect ratio flag plays no part here; both branches get just the picture and the two
    // limits.
    return m_budget ? m_budget->Fitted(m_pict, maxWidth, maxHeight) : ResizeImageToFit(m_pict, maxWidth, maxHeight);
}

void ImageItem::SetImage(const QImage &value)
{
    // Identity as Variant compares pictures; every null picture is the same
    // "none".
    if (value.cacheKey() == m_pict.cacheKey())
        return;
    // Two pictures with equal pixels loaded separately have different keys, so swapping one for
    // the other counts as a change and is announced.
    m_pict = value;
    ItemChanged(*this);
}

ItemRef ImageItem::Clone() const
{
    return ItemRef(new ImageItem(*this, CopyTag()));
}

void ImageItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->Image(*this, view);
}

QStringList ImageItem::Keys() const
{
    static const QStringList keys{QStringLiteral("type"),   QStringLiteral("left"),  QStringLiteral("top"),
                                  QStringLiteral("width"),  QStringLiteral("height"), QStringLiteral("image"),
                                  QStringLiteral("metadata"), QStringLiteral("style")};
    return keys;
}

bool ImageItem::LookupProperty(const QString &name, Variant &answer) const
{
    // A null picture is answered with an empty Variant and true, so Lookup returns nil rather than
    // the caller's default. Names not matched here go to the box first, then to the shared names.
    if (Is(name, "type"))
        answer = QStringLiteral("image");
    else if (Is(name, "image"))
        answer = m_pict.isNull() ? Variant() : Variant(m_pict);
    else
        return LookupBox(name, answer) || LookupShared(name, answer);
    return true;
}

}  // namespace QMR_Zadaru
