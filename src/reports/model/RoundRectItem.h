#pragma once

#include "reports/model/BoxItem.h"

namespace QMR_Zadaru {

// A box with rounded corners, the corner sizes taken as radii by the
// renderers. A twin of RectItem, not a kind of it: a renderer asking for
// rectangles never gets one of these.
class RoundRectItem : public BoxItem {
public:
    RoundRectItem(double left, double top, double width, double height, double cornerWidth, double cornerHeight);
    RoundRectItem(double left, double top, double width, double height, double cornerWidth, double cornerHeight,
                  StyleSetRef style);
    // NilObjectException for nil; style set and metadata shared.
    explicit RoundRectItem(const std::shared_ptr<const RoundRectItem> &other);

    // Never tested: any value is stored.
    double CornerHeight() const { return m_dCornerHeight; }
    void SetCornerHeight(double value) { SetDouble(m_dCornerHeight, value); }
    double CornerWidth() const { return m_dCornerWidth; }
    void SetCornerWidth(double value) { SetDouble(m_dCornerWidth, value); }

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    RoundRectItem(const RoundRectItem &source, CopyTag tag);
    bool LookupProperty(const QString &name, Variant &answer) const override;

private:
    double m_dCornerHeight = 0;
    double m_dCornerWidth = 0;
};

}  // namespace QMR_Zadaru
