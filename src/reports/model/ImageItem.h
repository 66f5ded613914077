#pragma once

#include "reports/model/BoxItem.h"

#include <QImage>

#include <memory>

namespace QMR_Zadaru {

class PictureBudget;

// A picture placed in a box. The box is independent of the picture's pixel
// size (only the picture-alone constructor takes the box from it). A null
// picture is no picture: an item may hold none, and renderers skip it.
class ImageItem : public BoxItem {
public:
    // At (0, 0), as many points as the picture has pixels (0 x 0 for none).
    explicit ImageItem(const QImage &picture);
    ImageItem(const QImage &picture, double left, double top, double width, double height);
    // The width, then the height, then the style set are tested.
    ImageItem(const QImage &picture, double left, double top, double width, double height, StyleSetRef style);
    // Shares picture, style set and metadata. NilObjectException for nil.
    explicit ImageItem(const std::shared_ptr<const ImageItem> &other);

    const QImage &Image() const { return m_pict; }
    // The same picture (by identity) changes nothing.
    void SetImage(const QImage &value);
    // Stored without ItemChanged.
    bool RetainAspectRatio() const { return m_bRetainAspectRatio; }
    void SetRetainAspectRatio(bool value) { m_bRetainAspectRatio = value; }
    // The run whose memory the item's scaled copies count against; copies
    // share it. None for an item of no run: each draw scales afresh.
    const std::shared_ptr<PictureBudget> &Budget() const { return m_budget; }
    void SetBudget(std::shared_ptr<PictureBudget> value) { m_budget = std::move(value); }
    // The picture fitted to the box, proportions kept (ResizeImageToFit),
    // through the run's budget where there is one. Null when the fitted size
    // is refused or the budget has no room for a copy: a renderer then draws
    // Image() itself into FittedSize, if there is one.
    QImage FittedImage(qint64 maxWidth, qint64 maxHeight) const;

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    ImageItem(const ImageItem &source, CopyTag tag);
    bool LookupProperty(const QString &name, Variant &answer) const override;

private:
    bool m_bRetainAspectRatio = true;
    QImage m_pict;
    std::shared_ptr<PictureBudget> m_budget;
};

}  // namespace QMR_Zadaru
