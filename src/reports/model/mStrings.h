#pragma once

#include <QString>

// The report designer's localizable texts: one accessor per text, named as
// its key "mStrings.<name>" says (cut names such as Ambiguous_call_to_overlo
// and trailing underscores included). Each returns the text of that key in
// `language` (empty: the user's current language), or its English text, and
// never trims or fills it: "&" access keys, "%1"/"%2" placeholders, line
// feeds and tabs come back as stored.
struct mStrings {
#define TB_REPORT_STRINGS_OWNER mStrings
#include "reports/model/ReportStringAccessors.def"
};
