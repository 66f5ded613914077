/*
 * Pins down what the designer builds for a new report: the bare bands, the items a connection
 * adds, the page a printer set-up gives and the layout of the window. The tests act through the
 * designer and read the result back from its bands, the canvas, the undo history and the signals
 * the fixture recorded. The history is checked almost throughout, because building a report must
 * not count as an edit, while a change of page size does.
 */
#include "DesignerFixture.h"

#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/definition/items/PrintText.h"

using DEZ_PrintKit::PrintText;

namespace {

// Null for a missing band, an index past the end or an item that is not a text, so one check of
// the result covers all three.
std::shared_ptr<PrintText> TextAt(const DEZ_PrintKit::PrintBandRef &band, size_t index)
{
    return band && index < band->Items().size() ? std::dynamic_pointer_cast<PrintText>(band->Items()[index])
                                                : nullptr;
}

}  // namespace

class DesignerNewReportTest : public DesignerFixture {};

TEST_F(DesignerNewReportTest, WithoutAConnectionItIsFiveEmptyBandsOnTheDefaultPage)
{
    struct Expected {
        const char *type;
        double height;
        bool visible, borderTop, borderBottom;
    };
    // In band order, which the loop compares by index. The report header and footer exist from the
    // start but are hidden, so the count is five with three visible.
    const Expected expected[] = {{"ReportHeader", 60, false, false, false},
                                 {"Header", 60, true, false, true},
                                 {"Body", 50, true, false, false},
                                 {"Footer", 27, true, true, false},
                                 {"ReportFooter", 27, false, false, false}};
    // Fatal, because the loop below indexes the bands by the table's size.
    ASSERT_EQ(designer->Bands().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto &band = designer->Bands()[i];
        SCOPED_TRACE(expected[i].type);
        EXPECT_EQ(band->BandType, QLatin1String(expected[i].type));
        EXPECT_EQ(band->Height, expected[i].height);
        EXPECT_EQ(band->Visible, expected[i].visible);
        EXPECT_EQ(band->BorderTop, expected[i].borderTop);
        EXPECT_EQ(band->BorderBottom, expected[i].borderBottom);
        EXPECT_TRUE(band->Items().empty());
    }
    // Letter in points: 8.5 by 11 inches at 72 to the inch.
    EXPECT_EQ(Canvas().GetWidth(), 612);
    EXPECT_EQ(Canvas().GetHeight(), 792);
    EXPECT_EQ(Canvas().GetLeftMargin(), 36);
    EXPECT_EQ(Canvas().GetRightMargin(), 36);
    EXPECT_EQ(Canvas().GetTopMargin(), 72);
    EXPECT_EQ(Canvas().GetBottomMargin(), 36);
    // Entry 0 is the starting state, so a count of 0 means no edits yet, and -1 is the redo count
    // when there is nothing to redo.
    EXPECT_EQ(designer->UndoCount(), 0);
    EXPECT_EQ(designer->UndoText(0), QStringLiteral("Initial State"));
    EXPECT_EQ(designer->RedoCount(), -1);
}

TEST_F(DesignerNewReportTest, WithTheTimeDatabaseItAddsTitlePrintDateAndPageNumber)
{
    Connect();
    // Only a lower bound: how often the designer signals while connecting is left open.
    EXPECT_GE(toolbarUpdates, 1);
    EXPECT_GE(undoChanges, 1);
    ASSERT_EQ(BandTypes(), QStringList({"ReportHeader", "Header", "Body", "Footer", "ReportFooter"}));
    auto title = TextAt(Band("Header"), 0);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->Data, QStringLiteral("Report Title"));
    // The numbers run on across bands: the title is Text1 and the footer's two items are Text2 and
    // Text3.
    EXPECT_EQ(title->UID(), QStringLiteral("Text1"));
    EXPECT_EQ(title->TextSize, 16);
    EXPECT_TRUE(title->Bold);
    EXPECT_EQ(title->Alignment, 2);
    // The full width between the margins: 612 - 36 - 36 = 540.
    EXPECT_EQ(title->Width, 540);
    EXPECT_EQ(title->Height, 18);

    const auto footer = Band("Footer");
    ASSERT_EQ(footer->Items().size(), 2u);
    auto printed = TextAt(footer, 0);
    auto page = TextAt(footer, 1);
    EXPECT_EQ(printed->UID(), QStringLiteral("Text2"));
    EXPECT_EQ(printed->Data, QStringLiteral("Printed: //"));
    EXPECT_EQ(printed->Format, QStringLiteral("TS_ZadarUhort"));
    EXPECT_EQ(printed->Left, 0);
    EXPECT_EQ(page->UID(), QStringLiteral("Text3"));
    EXPECT_EQ(page->Data, QStringLiteral("Page #### of %%%%"));
    EXPECT_EQ(page->Alignment, 3);

    // Both were measured wrapped at their creation width of 100 points: a
    // fresh item of the same look measured the same way gives the same sizes.
    for (const auto &[item, extra] : {std::pair{printed, 200.0}, std::pair{page, 100.0}}) {
        // Only text and alignment are copied; the rest stays at the defaults of a new item on the
        // same canvas.
        PrintText probe(&Canvas());
        probe.Data = item->Data;
        probe.Alignment = item->Alignment;
        GraphicsSurface *g = DEZ_PrintKit::ScratchGraphics();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(item->Height, probe.CalcHeight(*g)) << item->Data.toStdString();
        // The item is wider than its measured text by a fixed amount. If the probe measured 80,
        // the print date would be 280 wide and the page number 180.
        EXPECT_EQ(item->Width, probe.CalcWidth(*g) + extra) << item->Data.toStdString();
    }
    // The page number's right edge lies one point inside the band.
    EXPECT_EQ(page->Left + page->Width, footer->Width - 1);
    // The title carries the database's file name without its folder. Only the last title counts,
    // as earlier ones may have been sent.
    EXPECT_EQ(titles.last(), QStringLiteral("Zadaru Designer (SQLite: time.db)"));
    EXPECT_EQ(designer->UndoCount(), 0);
}

TEST_F(DesignerNewReportTest, ANewConnectionReplacesTheWholeLayoutAndHistory)
{
    Connect();
    // Leaves a step in the history and, below, a changed height in a band, so the second
    // connection has both to discard.
    Canvas().UndoAdd(QStringLiteral("Some Edit"));
    Band("Body")->Height = 200;
    Connect();
    EXPECT_EQ(Band("Body")->Height, 50);
    EXPECT_EQ(designer->UndoCount(), 0);
    EXPECT_EQ(designer->UndoText(0), QStringLiteral("Initial State"));
    EXPECT_EQ(designer->RedoCount(), -1);
    // Numbering starts again with the new layout, and the footer holds two items, not four.
    EXPECT_EQ(TextAt(Band("Header"), 0)->UID(), QStringLiteral("Text1"));
    EXPECT_EQ(Band("Footer")->Items().size(), 2u);
}

TEST_F(DesignerNewReportTest, APrinterSetUpSizesThePageByItsHorizontalResolution)
{
    struct Case {
        int horizontal, vertical;
        QPageSize::PageSizeId sheet;
        double width, height;
    };
    // The expected sizes are in points whatever the resolution: Letter at 300 by 600 is still 792
    // high, and Legal is 14 inches, 1008.
    const Case cases[] = {{72, 72, QPageSize::Letter, 612, 792},
                          {300, 300, QPageSize::Letter, 612, 792},
                          {300, 600, QPageSize::Letter, 612, 792},
                          {144, 72, QPageSize::Legal, 612, 1008}};
    int steps = designer->UndoCount();
    for (const Case &c : cases) {
        auto setup = std::make_shared<PrinterSetup>();
        setup->SetPageLayout(QPageLayout(QPageSize(c.sheet), QPageLayout::Portrait, QMarginsF()));
        setup->SetResolution(c.horizontal, c.vertical);
        // Read before the set-up is applied, since afterwards the canvas already has the new size.
        // The three Letter cases match the default page and add no step; Legal changes the height
        // from 792 to 1008 and adds one.
        const bool resized = Canvas().GetWidth() != c.width || Canvas().GetHeight() != c.height;
        designer->SetPrinterSetup(setup);
        EXPECT_EQ(Canvas().GetWidth(), c.width) << c.horizontal;
        EXPECT_EQ(Canvas().GetHeight(), c.height) << c.horizontal;
        // A set-up that changes the sheet's size is a step; one that keeps it is none.
        if (resized) {
            ++steps;
            EXPECT_EQ(designer->UndoText(steps), QStringLiteral("Page Size"));
        }
        EXPECT_EQ(designer->UndoCount(), steps) << c.horizontal;
    }
    EXPECT_EQ(designer->UndoText(steps), QStringLiteral("Page Size"));  // the Legal sheet
    // No set-up: the default page again, without a step.
    designer->SetPrinterSetup(nullptr);
    EXPECT_EQ(Canvas().GetHeight(), 792);
    EXPECT_EQ(Canvas().GetTopMargin(), 72);
    // The height went back from 1008 to 792, yet the count stays where the Legal sheet left it.
    EXPECT_EQ(designer->UndoCount(), steps);
}

TEST_F(DesignerNewReportTest, TheDesignerShowsItsNewReport)
{
    Connect();
    // Lets the window finish its layout before the picture is taken and the geometry read.
    DesignerWindows::Settle();
    DesignerWindows::Screenshot(window.get(), QStringLiteral("designer-new-report"));
    // The container keeps the inspector at the right edge at its own width
    // and gives the workspace the rest.
    const QRect inspector = designer->findChild<QWidget *>(QStringLiteral("PList"))->geometry();
    const QRect workspace = designer->findChild<QWidget *>(QStringLiteral("Scroller"))->geometry();
    EXPECT_EQ(inspector.width(), 228);
    // QRect::right() is left + width - 1, hence the 1.
    EXPECT_EQ(inspector.right(), designer->width() - 1);
    EXPECT_EQ(workspace.left(), 0);
    // The 240 is the inspector's 228 plus a gap of 12. In a designer 1200 wide the workspace
    // covers 0 to 959 and the inspector starts at 972.
    EXPECT_EQ(workspace.width(), designer->width() - 240);
}
