#include "platform/EscapedException.h"

EscapedException::EscapedException(const UnhandledError &error)
    : RuntimeException(error.message, error.errorNumber), m_className(error.className), m_native(error.native)
{
    SetStackFrames(error.stack);
}
