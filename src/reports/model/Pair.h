#pragma once

#include "platform/Variant.h"

namespace QMR_Zadaru {

// A name and a value, as metadata takes them: Left is the name, Right the
// value.
struct Pair {
    Variant Left;
    Variant Right;
};

}  // namespace QMR_Zadaru
