/*
 * Checks how a printer set-up counts its sheet in dots, and how its settings travel through the
 * setup string. The sheet size is derived from the page layout and the horizontal resolution. The
 * round trip writes one set-up to text, reads it into a fresh one and compares the two. The last
 * test feeds in texts that must be refused and uses the setup string itself to show that nothing
 * moved.
 */
#include "reports/designer/controller/PrinterSetup.h"

#include <QPageSize>

#include <gtest/gtest.h>

TEST(PrinterSetupTest, ANewSetUpIsALetterSheetAtSeventyTwoDotsPerInch)
{
    PrinterSetup setup;
    EXPECT_EQ(setup.HorizontalResolution(), 72);
    // Letter is 8.5 by 11 inches, so 8.5 * 72 = 612 and 11 * 72 = 792.
    EXPECT_EQ(setup.PageWidth(), 612);
    EXPECT_EQ(setup.PageHeight(), 792);
}

TEST(PrinterSetupTest, TheSheetIsCountedInDotsOfTheHorizontalResolution)
{
    PrinterSetup setup;
    setup.SetResolution(300, 600);
    EXPECT_EQ(setup.PageWidth(), 2550);
    // 11 * 300 = 3300: the height also follows the horizontal 300, as the vertical 600 would give
    // 6600.
    EXPECT_EQ(setup.PageHeight(), 3300);
}

TEST(PrinterSetupTest, TheSetupStringBringsBackSheetOrientationMarginsAndResolutions)
{
    PrinterSetup setup;
    setup.SetPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40),
                                    QPageLayout::Point));
    // The two resolutions differ so that reading them back swapped would show.
    setup.SetResolution(300, 150);
    setup.MaxHorizontalResolution = 300;
    setup.MaxVerticalResolution = 300;

    PrinterSetup copy;
    ASSERT_TRUE(copy.SetSetupString(setup.SetupString()));
    EXPECT_EQ(copy.PageWidth(), setup.PageWidth());
    EXPECT_EQ(copy.PageHeight(), setup.PageHeight());
    EXPECT_EQ(copy.PageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(copy.PageLayout().margins(QPageLayout::Point), QMarginsF(10, 20, 30, 40));
    EXPECT_EQ(copy.HorizontalResolution(), 300);
    EXPECT_EQ(copy.VerticalResolution(), 150);
    EXPECT_EQ(copy.MaxHorizontalResolution, 300);
    // Comparing the texts also covers what has no check of its own here, such as
    // MaxVerticalResolution.
    EXPECT_EQ(copy.SetupString(), setup.SetupString());
}

// Set-up texts come from report files of any origin: whatever they hold, the
// set-up keeps its settings and says the text was not read.
TEST(PrinterSetupTest, AnUnreadableSetupStringChangesNothing)
{
    const char *texts[] = {
        "",
        "not json",
        "[1,2]",
        R"({"version":2,"sheetWidth":612,"sheetHeight":792,"margins":[0,0,0,0],"horizontalResolution":72,"verticalResolution":72})",
        R"({"version":1,"sheetWidth":-5,"sheetHeight":792,"margins":[0,0,0,0],"horizontalResolution":72,"verticalResolution":72})",
        R"({"version":1,"sheetWidth":1e308,"sheetHeight":792,"margins":[0,0,0,0],"horizontalResolution":72,"verticalResolution":72})",
        R"({"version":1,"sheetWidth":612,"sheetHeight":792,"margins":[0,0,0],"horizontalResolution":72,"verticalResolution":72})",
        R"({"version":1,"sheetWidth":612,"sheetHeight":792,"margins":"x","horizontalResolution":72,"verticalResolution":72})",
        R"({"version":1,"sheetWidth":612,"sheetHeight":792,"margins":[0,0,0,0],"horizontalResolution":0,"verticalResolution":72})",
        R"({"version":1,"sheetWidth":612,"sheetHeight":792,"margins":[0,0,0,0],"horizontalResolution":72,"verticalResolution":99999999999})",
        R"({"version":1,"sheetWidth":"wide","sheetHeight":792,"margins":[0,0,0,0],"horizontalResolution":72,"verticalResolution":72})",
    };
    for (const char *text : texts) {
        PrinterSetup setup;
        // A resolution other than the default 72, so that a refusal which reset the set-up would
        // show as a change.
        setup.SetResolution(300, 300);
        const QByteArray before = setup.SetupString();
        EXPECT_FALSE(setup.SetSetupString(QByteArray(text))) << text;
        EXPECT_EQ(setup.SetupString(), before) << text;
    }
}
