#pragma once

#include "reports/model/ModelTypes.h"

namespace QMR_Zadaru {

// What renderers and the page viewer need of a page.
class IPage {
public:
    virtual ~IPage() = default;

    virtual double Height() const = 0;
    virtual StyleSetRef Style() const = 0;
    virtual double Width() const = 0;
};

}  // namespace QMR_Zadaru
