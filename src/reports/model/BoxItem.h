#pragma once

#include "reports/model/IPlaced.h"
#include "reports/model/Item.h"

namespace QMR_Zadaru {

// The geometry the box-shaped kinds share (rectangle, rounded rectangle,
// oval, text, image, barcode): left, top, width and height in points, stored
// as given. Not a kind of its own: a rounded rectangle is no rectangle.
class BoxItem : public Item, public IPlaced {
public:
    QMR_Zadaru::Rect Bounds() override;
    double Left() const override { return m_dLeft; }
    void SetLeft(double value) override { SetDouble(m_dLeft, value); }
    double Top() const override { return m_dTop; }
    void SetTop(double value) override { SetDouble(m_dTop, value); }
    double Width() const { return m_dWidth; }
    void SetWidth(double value) { SetDouble(m_dWidth, value); }
    double Height() const { return m_dHeight; }
    void SetHeight(double value) { SetDouble(m_dHeight, value); }

protected:
    // RuntimeException "Style cannot be Nil" for a nil set, then a plain
    // RuntimeException for a width below 0, then for a height below 0.
    BoxItem(double left, double top, double width, double height, StyleSetRef style);
    BoxItem(const BoxItem &source, CopyTag);

    // "left", "top", "width", "height".
    bool LookupBox(const QString &name, Variant &answer) const;
    // The style set after the size checks, for the kind that tests the size
    // before the style.
    static StyleSetRef SizeCheckedStyle(double width, double height, StyleSetRef style);

    double m_dHeight = 0;
    double m_dLeft = 0;
    double m_dTop = 0;
    double m_dWidth = 0;
};

}  // namespace QMR_Zadaru
