#pragma once

#include "reports/model/BoxItem.h"

#include <QImage>

namespace QMR_Zadaru {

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

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    ImageItem(const ImageItem &source, CopyTag tag);
    bool LookupProperty(const QString &name, Variant &answer) const override;

private:
    bool m_bRetainAspectRatio = true;
    QImage m_pict;
};

}  // namespace QMR_Zadaru
