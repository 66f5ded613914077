/*
 * Makes inner run steps and run state of ReportQMR public through using-declarations, so a test
 * can call one step and read the members it fills without producing a whole report. The class adds
 * no state and overrides nothing, so the code under test is the engine's own. A member that a new
 * test needs has to be listed here first.
 */
#pragma once

#include "platform/JSONItem.h"
#include "reports/engine/ReportQMR.h"

// The engine with its run steps within reach of the tests.
class EngineProbe : public ReportQMR {
public:
    using ReportQMR::ReportQMR;

    using ReportQMR::AllBands;
    using ReportQMR::AppendPageFooter;
    using ReportQMR::ApplyRowColoring;
    using ReportQMR::ApplyRowsToPage;
    using ReportQMR::ClearBandReferences;
    using ReportQMR::CreateItems;
    using ReportQMR::CreateNewPage;
    using ReportQMR::CreatePageFooter;
    using ReportQMR::CreateRow;
    using ReportQMR::ExtractBandInfo;
    using ReportQMR::LoadReportLayout;
    using ReportQMR::RepeatEachPage;
    using ReportQMR::Reset;
    using ReportQMR::SetupZadaruStyles;
    using ReportQMR::UpdateUI;

    using ReportQMR::MaxDecodedPictureBytes;
    using ReportQMR::PictureBudgetBytes;

    using ReportQMR::aroPage;
    using ReportQMR::aroRows;
    using ReportQMR::dBottomMarginPt;
    using ReportQMR::dictMetadata;
    using ReportQMR::dictZadaruStyles;
    using ReportQMR::dLeftMarginPt;
    using ReportQMR::dPageHeightPt;
    using ReportQMR::dPageWidthPt;
    using ReportQMR::dRightMarginPt;
    using ReportQMR::dtReport;
    using ReportQMR::dTopMarginPt;
    using ReportQMR::oPageFooter;
    using ReportQMR::oPageHeader;
    using ReportQMR::oReportFooter;
    using ReportQMR::oReportHeader;
    using ReportQMR::oReportHeaderRow;
    using ReportQMR::oScriptRunner;
};

// Lets a test write definitions as plain text where the engine takes parsed nodes.
inline JSONItemRef Json(const QString &text)
{
    return JSONItem::Parse(text);
}
