#pragma once

#include "platform/Dictionary.h"
#include "platform/Variant.h"

#include <map>

// One position in a collection a bundle script walks (a JSON object or
// array, or a dictionary); -1 is before the first entry.
struct tbBundleIter {
    qint64 CurrentIndex = 0;
    Variant Target;
    // The dictionary handed out for a JSON object entry, so that asking twice
    // for one position names the same dictionary.
    std::map<qint64, DictionaryRef> Views;
};
