#pragma once

#include "platform/RuntimeException.h"

namespace SQLGeneratorQMR {

// A condition value that cannot be written as an SQL literal.
class cInvalidValueException : public RuntimeException {
public:
    cInvalidValueException()
        : RuntimeException(QStringLiteral("Invalid value type. Expected a type that can be converted to a string."))
    {
    }
    QString ClassName() const override { return QStringLiteral("SQLGeneratorQMR.cInvalidValueException"); }
};

}  // namespace SQLGeneratorQMR
