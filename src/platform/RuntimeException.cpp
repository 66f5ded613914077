#include "platform/RuntimeException.h"

RuntimeException::RuntimeException(const QString &message, int errorNumber)
    : m_message(message), m_errorNumber(errorNumber), m_what(message.toUtf8())
{
}

RuntimeException::~RuntimeException() = default;

const char *RuntimeException::what() const noexcept
{
    return m_what.constData();
}
