/*
 * Expands the shared accessor list in its defining mode, for mStrings.
 */
#include "reports/model/mStrings.h"

#include "reports/model/ReportStrings.h"

#define TB_REPORT_STRINGS_DEFINE
#define TB_REPORT_STRINGS_OWNER mStrings
#include "reports/model/ReportStringAccessors.def"
