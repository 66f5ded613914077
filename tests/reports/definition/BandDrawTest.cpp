/*
 * Draws report bands onto a recording surface and checks both what was called and which pixels
 * came out. The fixture's helper puts bands straight into the canvas's list, and a test then
 * either draws the whole canvas or calls a band's first pass by itself. Recorded calls give
 * coordinates relative to the band, while pixels are read in page coordinates, so the page margin
 * of 36 has to be added when the two are compared. Each body is followed by a strip 10 high, and
 * most positions below come from adding body heights and strips.
 */
#include "ItemFixture.h"

#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintText.h"

using namespace DEZ_PrintKit;

namespace {

class BandDrawTest : public ItemFixture {
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
        canvas.ShowBoundaries = false;
    }
    // The canvas's list and the caller share ownership of the returned band, so properties set on
    // it after this call still affect the next draw. Nothing is sorted here; bands stay in
    // insertion order until the canvas is drawn.
    PrintBandRef band(const QString &type, double top, double height)
    {
        auto b = std::make_shared<PrintBand>(&canvas);
        b->BandType = type;
        b->SetTop(top);
        b->Height = height;
        canvas.Bands.push_back(b);
        return b;
    }
    static QStringList strings(const RecordingSurface &g) { return g.CallsOf(QStringLiteral("DrawString")); }
};

// The bands are added out of order, and their Top values do not become page positions. The header
// fills 36 to 76 and its strip 76 to 86, the Break body then runs to 116, and after that strip the
// 50 high Body runs from 126 to 176.
TEST_F(BandDrawTest, BodiesAndStripsFollowEachOtherDownThePage)
{
    band(QStringLiteral("Body"), 500, 50);
    band(QStringLiteral("ReportHeader"), 0, 40);
    band(QStringLiteral("Break"), 100, 30);
    RecordingSurface page(612, 792);
    canvas.Draw(page);
    const QImage &image = page.Image();
    const QColor tan(0xD2, 0xB4, 0x8C);
    for (int strip : {76, 116, 176}) {
        // The four probes fix the strip at exactly ten rows: its first and last rows are tan, and
        // the rows just before and after it are not.
        EXPECT_EQ(image.pixelColor(300, strip), tan) << strip;
        EXPECT_EQ(image.pixelColor(300, strip + 9), tan) << strip;
        EXPECT_NE(image.pixelColor(300, strip - 1), tan) << strip;
        EXPECT_NE(image.pixelColor(300, strip + 10), tan) << strip;
    }
    EXPECT_EQ(canvas.Bands[0]->BandType, QStringLiteral("ReportHeader"));
    // The y of 39 is the 30 high body plus 9, so the label is placed from the band's own origin
    // and not from the page's.
    EXPECT_TRUE(strings(page).contains(QStringLiteral("DrawString 4 39 Break ()")));
    // Pass 1 takes the page's side margins, whatever the band held.
    EXPECT_EQ(canvas.Bands[1]->Left, 36);
    // The page is 612 wide, and a margin of 36 on both sides leaves 540. Columns 35 and 576 are
    // therefore the nearest ones outside the band.
    EXPECT_EQ(canvas.Bands[1]->Width, 540);
    EXPECT_EQ(image.pixelColor(35, 80), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(576, 80), QColor(Qt::white));
}

TEST_F(BandDrawTest, BackgroundsByStateAndTheScriptMarker)
{
    struct Case {
        bool visible, selected;
        Color fill;
        QColor body;
    };
    // Selection wins over the fill colour. Opaque white counts as no fill, just like a fully
    // transparent colour, and a body colour with alpha 0 in this table stands for "unfilled".
    const Case cases[] = {
        {true, false, Color(255, 0, 0), QColor(255, 0, 0)},
        {true, true, Color(255, 0, 0), QColor(0xEF, 0xED, 0xFF)},
        {true, false, Color(255, 255, 255, 0), QColor(0, 0, 0, 0)},
        {true, false, Color(255, 255, 255, 255), QColor(0, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        canvas.Bands.clear();
        auto b = band(QStringLiteral("Body"), 0, 40);
        b->Visible = c.visible;
        b->Selected = c.selected;
        b->FillColor = c.fill;
        RecordingSurface page(612, 200);
        canvas.Draw(page);
        // The page is painted white first; an unfilled body stays white.
        const QColor want = c.body.alpha() == 0 ? QColor(Qt::white) : c.body;
        // Row 50 lies inside the body, which covers 36 to 76 on the page, so neither the strip nor
        // its label can influence the probe.
        EXPECT_EQ(page.Image().pixelColor(300, 50), want);
    }

    // Hidden (shown because the canvas shows hidden bands): hatched, never
    // filled, even when selected; its strip, label and marker as usual.
    canvas.Bands.clear();
    auto hidden = band(QStringLiteral("Body"), 0, 40);
    hidden->Visible = false;
    hidden->Selected = true;
    hidden->FillColor = Color(255, 0, 0);
    hidden->SetScript(QStringLiteral("x = 1"));
    RecordingSurface page(612, 200);
    canvas.Draw(page);
    const QStringList lines = page.CallsOf(QStringLiteral("DrawLine"));
    ASSERT_FALSE(lines.isEmpty());
    // The first hatch line crosses the full body height of 40 while moving 20 to the right.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DrawLine 0 0 20 40"))) << lines[0].toStdString();
    EXPECT_TRUE(page.CallsOf(QStringLiteral("FillRect")).size() == 2);  // page and strip
    EXPECT_NE(page.Image().pixelColor(300, 50), QColor(255, 0, 0));
    const QStringList texts = strings(page);
    ASSERT_EQ(texts.size(), 2);
    // The title says in words that the band will not print.
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral(" Body (hidden: not printed)"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral(" (band script)")));
    const double marker = page.TextWidth(QStringLiteral("(band script)"));
    // Field 1 of the recorded call is x. The marker ends at the right edge of the 540 wide band,
    // with its measured width cut to whole units before the subtraction.
    EXPECT_EQ(texts[1].section(QLatin1Char(' '), 1, 1).toDouble(), 540 - std::trunc(marker));

    // Not shown at all while the canvas hides hidden bands.
    canvas.ShowInvisibleItems = false;
    RecordingSurface none(612, 200);
    canvas.Draw(none);
    EXPECT_TRUE(strings(none).isEmpty());
}

TEST_F(BandDrawTest, ItemsAreCutAtTheStripsBottomAndHiddenOnesFollowTheCanvas)
{
    auto b = band(QStringLiteral("Body"), 0, 40);
    b->BorderTop = b->BorderBottom = true;
    auto tall = std::make_shared<PrintBarcode>(&canvas);
    // The barcode would reach from 20 to 120 in a body only 40 high. It may run over the 10 high
    // strip, so it is cut at 50, which is row 86 on the page.
    tall->Left = 10;
    tall->SetTop(20);
    tall->Height = 100;
    b->AppendItem(tall);
    auto hiddenItem = std::make_shared<PrintText>(&canvas);
    hiddenItem->Data = QStringLiteral("ghost");
    hiddenItem->Visible = false;
    b->AppendItem(hiddenItem);
    RecordingSurface page(612, 300);
    canvas.Draw(page);
    const QImage &image = page.Image();
    EXPECT_EQ(image.pixelColor(36 + 20, 36 + 45), QColor(153, 153, 153));  // over the strip
    EXPECT_EQ(image.pixelColor(36 + 20, 36 + 50), QColor(Qt::white));      // cut below it
    EXPECT_EQ(image.pixelColor(300, 36), QColor(Qt::black));                // top border
    EXPECT_EQ(image.pixelColor(300, 36 + 39), QColor(Qt::black));           // bottom border
    // The hidden text is recognised by the colour of its hatch lines, which must disappear once
    // the canvas stops showing invisible items.
    EXPECT_FALSE(page.CallsOf(QStringLiteral("DrawLine")).filter(QStringLiteral("#d0d7ff")).isEmpty());

    canvas.ShowInvisibleItems = false;
    RecordingSurface without(612, 300);
    canvas.Draw(without);
    EXPECT_TRUE(without.CallsOf(QStringLiteral("DrawLine")).filter(QStringLiteral("#d0d7ff")).isEmpty());

    // A band's passes need its canvas.
    PrintBand loose(nullptr);
    EXPECT_THROW(loose.DrawPass1(without, 1, false), NilObjectException);
}

// Calls the first pass directly, so there is no page margin above the band. With Index 3 the
// offset is three strips of 10, which moves the body from 50..70 to 80..100; row 55 is inside only
// the first range and row 85 only the second.
TEST_F(BandDrawTest, TheOffsetOnlyWhenAsked)
{
    auto b = band(QStringLiteral("Body"), 50, 20);
    b->Index = 3;
    b->FillColor = Color(0, 0, 255);
    RecordingSurface g(612, 300);
    b->DrawPass1(g, 1, false);
    EXPECT_EQ(g.Image().pixelColor(300, 55), QColor(0, 0, 255));
    RecordingSurface shifted(612, 300);
    b->DrawPass1(shifted, 1, true);
    EXPECT_NE(shifted.Image().pixelColor(300, 55), QColor(0, 0, 255));
    EXPECT_EQ(shifted.Image().pixelColor(300, 85), QColor(0, 0, 255));
}

}  // namespace
