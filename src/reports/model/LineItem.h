#pragma once

#include "reports/model/IPlaced.h"
#include "reports/model/Item.h"

namespace QMR_Zadaru {

// A straight line from (X1, Y1) to (X2, Y2), the ends in no particular
// order. Its position is its first end: moving Left or Top moves both ends by
// the same distance, keeping length and direction.
class LineItem : public Item, public IPlaced {
public:
    LineItem(double x1, double y1, double x2, double y2);
    // No value is refused.
    LineItem(double x1, double y1, double x2, double y2, StyleSetRef style);
    // NilObjectException for nil; style set and metadata shared.
    explicit LineItem(const std::shared_ptr<const LineItem> &other);

    double X1() const { return m_dX1; }
    void SetX1(double value) { SetDouble(m_dX1, value); }
    double X2() const { return m_dX2; }
    void SetX2(double value) { SetDouble(m_dX2, value); }
    double Y1() const { return m_dY1; }
    void SetY1(double value) { SetDouble(m_dY1, value); }
    double Y2() const { return m_dY2; }
    void SetY2(double value) { SetDouble(m_dY2, value); }

    // The box between the ends: never a negative size.
    QMR_Zadaru::Rect Bounds() override;
    double Left() const override { return m_dX1; }
    void SetLeft(double value) override;
    double Top() const override { return m_dY1; }
    void SetTop(double value) override;

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    LineItem(const LineItem &source, CopyTag tag);
    bool LookupProperty(const QString &name, Variant &answer) const override;

private:
    double m_dX1 = 0;
    double m_dX2 = 0;
    double m_dY1 = 0;
    double m_dY2 = 0;
};

}  // namespace QMR_Zadaru
