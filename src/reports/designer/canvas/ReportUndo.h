#pragma once

#include "reports/data/DID_UdadezodEro/QueryCondition.h"
#include "reports/definition/bands/PrintBand.h"

#include <QString>

#include <memory>
#include <vector>

class PrinterSetup;

namespace DEZ_PrintKit {

class ReportUndo;
using ReportUndoRef = std::shared_ptr<ReportUndo>;

// One step of the designer's undo and redo lists: the whole layout as it was
// before a change (copies of every band with its items, of every filter
// condition, the page size and margins) and the step's name for the Edit
// menu. The copies are made when the snapshot is taken and are never shared
// with the live layout, so later edits cannot reach into a stored step.
class ReportUndo {
public:
    ReportUndo() = default;

    QString Action;
    std::vector<PrintBandRef> Bands;
    std::vector<DID_UdadezodEro::QueryConditionRef> QueryConditions;
    double PageWidth = 0;
    double PageHeight = 0;
    double LeftMargin = 0;
    double RightMargin = 0;
    double TopMargin = 0;
    double BottomMargin = 0;
    // A Page Setup sizes the page and changes the printer set-up in one
    // action, so its step gives back the set-up it replaced (none included)
    // together with the page.
    bool KeepsSetup = false;
    std::shared_ptr<::PrinterSetup> Setup;

    // Fresh copies of the stored bands and conditions, for putting the step
    // back: the snapshot stays as it was, so it can be restored again.
    std::vector<PrintBandRef> CopyBands() const;
    std::vector<DID_UdadezodEro::QueryConditionRef> CopyQueryConditions() const;
};

}  // namespace DEZ_PrintKit
