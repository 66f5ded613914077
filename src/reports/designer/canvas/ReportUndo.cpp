/*
 * Builds the lists for putting a step back by cloning the stored entries one by one, in their
 * order.
 */
#include "reports/designer/canvas/ReportUndo.h"

namespace DEZ_PrintKit {

std::vector<PrintBandRef> ReportUndo::CopyBands() const
{
    std::vector<PrintBandRef> copies;
    copies.reserve(Bands.size());
    // Null entries are skipped, so three bands with one null give two copies.
    for (const PrintBandRef &band : Bands)
        if (band)
            copies.push_back(band->CloneBand());
    return copies;
}

std::vector<DID_UdadezodEro::QueryConditionRef> ReportUndo::CopyQueryConditions() const
{
    std::vector<DID_UdadezodEro::QueryConditionRef> copies;
    copies.reserve(QueryConditions.size());
    for (const DID_UdadezodEro::QueryConditionRef &condition : QueryConditions)
        if (condition)
            copies.push_back(condition->Clone());
    return copies;
}

}  // namespace DEZ_PrintKit
