#pragma once

// Moved below the designer so that the run-time parameter dialogs can use
// it; designer code keeps including it here.
#include "reports/params/modPopupMenuExtends.h"
