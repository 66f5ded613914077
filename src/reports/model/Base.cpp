/*
 * Gives model elements their style set and keeps it from being nil, since the style-taking
 * constructor and SetStyle both go through checkedStyle; the other methods are defaults for
 * derived classes to override.
 */
#include "reports/model/Base.h"

#include "platform/RuntimeException.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

namespace {

StyleSetRef checkedStyle(StyleSetRef style)
{
    if (!style)
        throw RuntimeException(QStringLiteral("Style cannot be Nil"));
    return style;
}

}  // namespace

Base::Base() : m_oStyle(std::make_shared<StyleSet>()) {}

Base::Base(StyleSetRef style) : m_oStyle(checkedStyle(std::move(style))) {}

Base::~Base() = default;

ItemList Base::Items() const
{
    return {};
}

void Base::Render(IRenderer *, const View &)
{
    throw RuntimeException();
}

void Base::SetStyle(const StyleSetRef &value)
{
    // The check throws before the assignment, so StyleReplaced runs only with a valid new set in
    // place.
    m_oStyle = checkedStyle(value);
    StyleReplaced();
}

void Base::ItemChanged(QMR_Zadaru::Item &) {}

}  // namespace QMR_Zadaru
