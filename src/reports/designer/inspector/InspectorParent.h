#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/items/PrintItem.h"

#include <vector>

class DesignerCC;

namespace DEZ_PropertyListKit {

// What the text-property dialog takes from the designer hosting the grid:
// the report's connection (may be absent) and the canvas's bands.
DID_UdadezodEro::DBWrapperRef InspectorParentConnection(DesignerCC &host);
std::vector<DEZ_PrintKit::PrintBandRef> InspectorParentBands(DesignerCC &host);

}  // namespace DEZ_PropertyListKit
