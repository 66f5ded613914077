/*
 * Passes the designer's connection and bands through free functions, so callers need only a
 * forward declaration of DesignerCC.
 */
#include "reports/designer/inspector/InspectorParent.h"

#include "reports/designer/controller/DesignerCC.h"

namespace DEZ_PropertyListKit {

DID_UdadezodEro::DBWrapperRef InspectorParentConnection(DesignerCC &host)
{
    return host.oDBWrapper;
}

std::vector<DEZ_PrintKit::PrintBandRef> InspectorParentBands(DesignerCC &host)
{
    return host.Bands();
}

}  // namespace DEZ_PropertyListKit
