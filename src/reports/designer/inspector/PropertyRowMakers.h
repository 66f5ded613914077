#pragma once

#include "platform/Color.h"
#include "platform/Dictionary.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/SectionProperty.h"

#include <memory>

// Short forms the property lists build their rows with.
namespace DEZ_PropertyListKit::RowMakers {

inline ListItemRef section(const char *caption)
{
    return std::make_shared<SectionProperty>(QString::fromLatin1(caption));
}

inline ListItemRef check(const char *caption, bool value)
{
    return std::make_shared<CheckboxProperty>(QString::fromLatin1(caption), value);
}

inline ListItemRef color(const char *caption, const Color &value)
{
    return std::make_shared<ColorProperty>(QString::fromLatin1(caption), value);
}

// The names of the alignment codes, written again before every use into a
// dictionary that a builder keeps for the run and shares with its rows.
inline DictionaryRef refreshedAlignments(DictionaryRef &dict)
{
    if (!dict)
        dict = std::make_shared<Dictionary>();
    dict->SetValue(0, QStringLiteral("Default"));
    dict->SetValue(1, QStringLiteral("Left"));
    dict->SetValue(2, QStringLiteral("Center"));
    dict->SetValue(3, QStringLiteral("Right"));
    dict->SetValue(4, QStringLiteral("Justify"));
    return dict;
}

}  // namespace DEZ_PropertyListKit::RowMakers
