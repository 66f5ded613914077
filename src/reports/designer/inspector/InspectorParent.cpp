#include "reports/designer/inspector/InspectorParent.h"

namespace DEZ_PropertyListKit {

DID_UdadezodEro::DBWrapperRef InspectorParentConnection(DesignerCC &)
{
    return nullptr;
}

std::vector<DEZ_PrintKit::PrintBandRef> InspectorParentBands(DesignerCC &)
{
    return {};
}

}  // namespace DEZ_PropertyListKit
