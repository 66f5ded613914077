/*
 * Reads date columns stored as SQL text, passing through a Variant that already holds a Date.
 */
#include "platform/DatabaseField.h"

std::optional<Date> DatabaseField::DateValue() const
{
    if (m_value.GetType() != Variant::Type::String)
        return m_value.GetType() == Variant::Type::Date ? std::optional<Date>(m_value.DateValue()) : std::nullopt;
    return Date::FromSQLText(m_value.StringValue());
}
