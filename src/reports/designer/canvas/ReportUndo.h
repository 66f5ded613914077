#pragma once

#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/definition/items/PrintItem.h"

#include <QString>

#include <memory>
#include <vector>

namespace DEZ_PrintKit {

// One snapshot of the whole design, taken before a change so that the
// change can be undone: deep copies of the bands and the filter conditions,
// and the page geometry.
class ReportUndo {
public:
    ReportUndo() = default;

    QString Action;
    std::vector<PrintBandRef> Bands;
    double BottomMargin = 0;
    double LeftMargin = 0;
    double PageHeight = 0;
    double PageWidth = 0;
    std::vector<DID_UdadezodEro::QueryConditionRef> QueryConditions;
    double RightMargin = 0;
    double TopMargin = 0;
};

using ReportUndoRef = std::shared_ptr<ReportUndo>;

}  // namespace DEZ_PrintKit
