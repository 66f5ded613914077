/*
 * Expands the shared accessor list in its defining mode, for mDesignerStrings.
 */
#include "reports/model/mDesignerStrings.h"

#include "reports/model/ReportStrings.h"

#define TB_REPORT_STRINGS_DEFINE
#define TB_REPORT_STRINGS_OWNER mDesignerStrings
#include "reports/model/ReportStringAccessors.def"
