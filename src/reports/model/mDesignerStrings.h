#pragma once

#include <QString>

// The report designer's second set of localizable texts, looked up under
// "mDesignerStrings.<name>" exactly as mStrings' texts are (see mStrings.h).
struct mDesignerStrings {
#define TB_REPORT_STRINGS_OWNER mDesignerStrings
#include "reports/model/ReportStringAccessors.def"
};
