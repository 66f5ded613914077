/*
 * Fills in an exception as it is made, capturing the stack and keeping the UTF-8 bytes what()
 * points into.
 */
#include "platform/RuntimeException.h"

#include "platform/Backtrace.h"

RuntimeException::RuntimeException(const QString &message, int errorNumber)
    : m_message(message), m_errorNumber(errorNumber), m_what(message.toUtf8()), m_stack(Backtrace::Capture())
{
}

RuntimeException::~RuntimeException() = default;

const char *RuntimeException::what() const noexcept
{
    return m_what.constData();
}
