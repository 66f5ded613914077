#pragma once

#include "reports/model/BoxItem.h"

namespace QMR_Zadaru {

// An ellipse filling its box. The box is stored as given: a negative size
// set after construction stays negative.
class OvalItem : public BoxItem {
public:
    OvalItem(double left, double top, double width, double height);
    OvalItem(double left, double top, double width, double height, StyleSetRef style);
    // NilObjectException for nil; style set and metadata shared.
    explicit OvalItem(const std::shared_ptr<const OvalItem> &other);

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    OvalItem(const OvalItem &source, CopyTag tag) : BoxItem(source, tag) {}
    bool LookupProperty(const QString &name, Variant &answer) const override;
};

}  // namespace QMR_Zadaru
