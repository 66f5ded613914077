#pragma once

#include "reports/model/Rect.h"

namespace QMR_Zadaru {

// What every placed item offers: its box and its position, in the
// coordinates of its page or of the group holding it.
class IPlaced {
public:
    virtual ~IPlaced() = default;

    virtual QMR_Zadaru::Rect Bounds() = 0;
    virtual double Left() const = 0;
    virtual void SetLeft(double value) = 0;
    virtual double Top() const = 0;
    virtual void SetTop(double value) = 0;
};

}  // namespace QMR_Zadaru
