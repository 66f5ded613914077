#pragma once

#include "reports/model/BoxItem.h"

namespace QMR_Zadaru {

// An axis-aligned box, filled and framed by the renderer from its style set.
class RectItem : public BoxItem {
public:
    RectItem(double left, double top, double width, double height);
    RectItem(double left, double top, double width, double height, StyleSetRef style);
    // NilObjectException for nil; style set and metadata shared.
    explicit RectItem(const std::shared_ptr<const RectItem> &other);

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    RectItem(const RectItem &source, CopyTag tag) : BoxItem(source, tag) {}
    bool LookupProperty(const QString &name, Variant &answer) const override;
};

}  // namespace QMR_Zadaru
