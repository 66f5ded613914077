#pragma once

#include "platform/Dictionary.h"

#include <QString>

namespace ParseParams {

// key="value" pairs in the dictionary's key order, separated by one blank,
// with backslashes in values doubled and double quotes escaped by a
// backslash; keys are written as they are. A nil dictionary throws
// NilObjectException.
QString ToParamsString(const DictionaryRef &dictionary);

}  // namespace ParseParams
