#pragma once

#include "platform/RuntimeException.h"
#include "platform/UnhandledException.h"

// An exception that escaped, as the unhandled-exception path described it:
// the class name the bug reporter shows, the stack of the original, and
// whether the original was one of ours or a native C++ exception.
class EscapedException : public RuntimeException {
public:
    explicit EscapedException(const UnhandledError &error);

    QString ClassName() const override { return m_className; }
    bool IsNative() const { return m_native; }

private:
    QString m_className;
    bool m_native;
};
