/*
 * Sets up a canvas without a window around a small three-band report, and gives tests the means to
 * fill it, write it out as text and step through its undo and redo lists. The tests call the
 * canvas directly, and its callbacks write what it reports into the fixture's counters and lists.
 * SetUp resets the page before it adds bands, stacks them, and zeroes the two counters last.
 * undo() and redo() move steps between the canvas's two lists and leave the actual replacement of
 * the layout to restore().
 */
#pragma once

#include "platform/JSONItem.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/StyleTableFixture.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using TestCanvas = DEZ_PrintKit::DesignCanvasWidget;

// A letter page (612 x 792, margins 36/36/72/36) with three bands stacked as
// a repaint leaves them: Header 50 high at 72, Body 80 at 122, Footer 40 at
// 202; numbered 0, 1, 2, each starting at the left margin and as wide as the
// printable width. Every event the canvas raises is counted.
class CanvasEditsFixture : public StyleTableFixture {
protected:
    void SetUp() override
    {
        StyleTableFixture::SetUp();
        DEZ_PrintKit::DictStyles::Store(QStringLiteral("DefaultStyle"), DEZ_PrintKit::DefaultStyle());
        canvas = std::make_unique<TestCanvas>();
        canvas->resize(400, 300);
        canvas->SelectionChanged = [this](const DEZ_PrintKit::PrintItemList &items) {
            ++selectionEvents;
            lastSelection = items;
        };
        canvas->UndoChanged = [this] { ++undoEvents; };
        canvas->BandObjectsUpdated = [this](const DEZ_PrintKit::PrintBandRef &band) { updatedBands.push_back(band); };
        // Keeps only the latest report, as one string such as "Body 10 20", so a test can check
        // type and position in a single comparison.
        canvas->BandCoordinates = [this](const QString &type, int x, int y) {
            coordinates = type + QStringLiteral(" %1 %2").arg(x).arg(y);
        };
        // The four margins come in the order left, right, top, bottom, the same order SetMargins
        // takes in restore().
        canvas->Reset(612, 792, 36, 36, 72, 36);
        header = band(QStringLiteral("Header"), 50);
        body = band(QStringLiteral("Body"), 80);
        footer = band(QStringLiteral("Footer"), 40);
        canvas->AdjustBands();
        // No paint has run yet, so the left edge and width are set by hand: 612 - 36 - 36 = 540.
        for (const auto &b : canvas->Bands) {
            b->Left = 36;
            b->Width = 540;
        }
        // Events raised while the page was being built do not count. Only these two counters are
        // zeroed; the recorded lists and the coordinates text are left as they are.
        selectionEvents = 0;
        undoEvents = 0;
    }
    void TearDown() override
    {
        // The canvas goes before the base fixture's tear-down, and with it the callbacks that
        // point back into this fixture.
        canvas.reset();
        StyleTableFixture::TearDown();
    }

    // Appends a band without stacking it, so the caller must run AdjustBands once the bands are
    // in.
    DEZ_PrintKit::PrintBandRef band(const QString &type, double height)
    {
        auto b = std::make_shared<DEZ_PrintKit::PrintBand>(canvas.get());
        b->BandType = type;
        b->Height = height;
        // Provisional tops 1000, 1001, 1002 rise with the list, so order by position and order in
        // the list agree until the bands are stacked.
        b->SetTop(1000 + double(canvas->Bands.size()));
        canvas->Bands.push_back(b);
        return b;
    }

    // Left and top are relative to the band, not the page. The uid may repeat: one test gives the
    // same uid to seven items of a band.
    template <class Kind>
    std::shared_ptr<Kind> add(const DEZ_PrintKit::PrintBandRef &to, const QString &uid, double left, double top,
                              double width, double height)
    {
        auto item = std::make_shared<Kind>(canvas.get());
        item->SetUIDUnchecked(uid);
        item->Left = left;
        item->SetTop(top);
        item->Width = width;
        item->Height = height;
        to->AppendItem(item);
        return item;
    }

    // A line starts at Left/Top and ends at X2/Y2, both in band units. Width and Height get a
    // fixed 100 x 14 whatever the ends are, so a test that depends on them must set them itself.
    std::shared_ptr<DEZ_PrintKit::PrintLine> addLine(const DEZ_PrintKit::PrintBandRef &to, const QString &uid, double x1,
                                                     double y1, double x2, double y2)
    {
        auto line = add<DEZ_PrintKit::PrintLine>(to, uid, x1, y1, 100, 14);
        line->X2 = x2;
        line->Y2 = y2;
        return line;
    }

    // The layout as the designer writes it into a report file: page, margins
    // and every band with its items.
    QString layoutText() const
    {
        // One string for the whole layout lets a test prove with a single comparison that an undo
        // put everything back. The query conditions that restore() also handles are not added
        // here.
        const JSONItemRef root = JSONItem::NewObject();
        root->SetValue(QStringLiteral("page"), QStringLiteral("%1 %2 %3 %4 %5 %6")
                                                   .arg(canvas->dPageWidth)
                                                   .arg(canvas->dPageHeight)
                                                   .arg(canvas->dLeftMargin)
                                                   .arg(canvas->dRightMargin)
                                                   .arg(canvas->dTopMargin)
                                                   .arg(canvas->dBottomMargin));
        const JSONItemRef bands = JSONItem::NewArray();
        for (const auto &b : canvas->Bands)
            bands->Append(Variant(b->SerializeJSON()));
        root->SetValue(QStringLiteral("Bands"), Variant(bands));
        JSONWriteOptions options;
        options.doublePattern = QStringLiteral("-0.0##############");
        return root->ToString(options);
    }

    // What the designer's Undo command does with the last step: the present
    // layout goes to the redo list, the step's layout comes back.
    void undo()
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_FALSE(canvas->aroUndo.empty());
        const DEZ_PrintKit::ReportUndoRef step = canvas->aroUndo.back();
        canvas->aroUndo.pop_back();
        // The present layout has to be captured before restore() overwrites it. It takes over the
        // step's action name, so the redo entry carries the same name as the undo entry it came
        // from.
        const DEZ_PrintKit::ReportUndoRef present = canvas->UndoSetup();
        present->Action = step->Action;
        canvas->RedoAdd(present);
        restore(*step);
    }
    void redo()
    {
        ASSERT_FALSE(canvas->aroRedo.empty());
        const DEZ_PrintKit::ReportUndoRef step = canvas->aroRedo.back();
        canvas->aroRedo.pop_back();
        // As the window's Redo: its own step keeps the steps still to be redone.
        auto laterSteps = std::move(canvas->aroRedo);
        // Records the layout as it is before the redo, so that a following undo() can return to
        // it.
        canvas->UndoAdd(step->Action);
        canvas->aroRedo = std::move(laterSteps);
        restore(*step);
    }
    // Replaces the canvas's bands with copies from the step. The fixture's header, body and footer
    // still point to the earlier bands afterwards, so tests must read canvas->Bands after an undo
    // or redo.
    void restore(const DEZ_PrintKit::ReportUndo &step)
    {
        canvas->Bands = step.CopyBands();
        if (canvas->oDBWrapper)
            canvas->oDBWrapper->oDBInfo->aroQueryConditions = step.CopyQueryConditions();
        // With true as the last argument the setters record no undo step; otherwise restoring
        // would itself add to the list being walked.
        canvas->SetNewPageSize(step.PageWidth, step.PageHeight, true);
        canvas->SetMargins(step.LeftMargin, step.RightMargin, step.TopMargin, step.BottomMargin, true);
    }

    // Takes the list by value because SelectItems wants a pointer to a list it may write to.
    void selectItems(DEZ_PrintKit::PrintItemList items) { canvas->SelectItems(&items); }

    // Oldest step first; the last name is the one undo() takes next.
    std::vector<QString> undoNames() const
    {
        std::vector<QString> names;
        for (const auto &u : canvas->aroUndo)
            names.push_back(u->Action);
        return names;
    }

    std::unique_ptr<TestCanvas> canvas;
    DEZ_PrintKit::PrintBandRef header, body, footer;
    int selectionEvents = 0;
    int undoEvents = 0;
    DEZ_PrintKit::PrintItemList lastSelection;
    std::vector<DEZ_PrintKit::PrintBandRef> updatedBands;
    QString coordinates;
};
