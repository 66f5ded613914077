/*
 * Draws text and shapes on a RecordingSurface and checks the result from two sides: the call
 * strings it notes, read through Calls() and CallsOf(), and the pixels it paints, read through
 * Image() or from a QImage handed to it. Ink() reduces such an image to one rectangle, so tests
 * can compare where something landed. Tests that need exact sizes switch on fixed metrics before
 * measuring, while the others use a real font from MakeFont() and allow tolerances. Clips and
 * scales are pushed and popped as pairs, and later drawing depends on what is still open.
 */
#include "platform/Color.h"
#include "platform/RecordingSurface.h"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Bounding box of every pixel with some alpha.
QRect Ink(const QImage &image)
{
    // A null QRect united with a pixel's rectangle gives that rectangle, so no first-pixel case is
    // needed. A fully transparent image returns the null box, which callers detect with isEmpty().
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(GraphicsSurfaceTextTest, StoredColoursKeepTheirTransparency)
{
    // The fourth Color argument is transparency, the reverse of Qt's alpha: 0x80 is 128, and 255 -
    // 128 = 127 = 0x7f. An opaque colour is noted as #RRGGBB, any other row here as #AARRGGBB.
    struct Case {
        Color color;
        QString noted;
        int alpha;  // Qt's alpha of the painted pixel
    } cases[] = {
        {Color(0x12, 0x34, 0x56), "#123456", 255},
        {Color(255, 0, 0, 0x80), "#7fff0000", 0x7f},
        {Color(0, 0, 255, 0xFE), "#010000ff", 1},
        {Color(0, 255, 0, 0xFF), "#0000ff00", 0},
    };
    for (const Case &c : cases) {
        RecordingSurface g(4, 4);
        g.SetForeColor(c.color);
        g.FillRect(0, 0, 4, 4);
        // Comparing the whole list also proves that SetForeColor() adds no entry of its own.
        EXPECT_EQ(g.Calls(), QStringList{"FillRect 0 0 4 4 " + c.noted}) << c.noted.toStdString();
        EXPECT_EQ(qAlpha(g.Image().pixel(2, 2)), c.alpha) << c.noted.toStdString();
    }
}

TEST(GraphicsSurfaceTextTest, FixedMetricsMeasureTenPerCharacterAndWrapAtSpaces)
{
    // TextWidth() counts line-break characters too: "a\r\nb\rc\nd" has 8 characters and measures
    // 80, although it is four lines and 40 high. Empty text still has the height of one line.
    struct Case {
        QString text;
        double wrap;
        double width;
        double height;
    } cases[] = {
        {"abc", 0, 30, 10},
        {"", 0, 0, 10},
        {"aa bb cc", 50, 80, 20},         // "aa bb" is exactly 50: it fits
        {"aa bb cc", 49, 80, 30},
        {"toolongword x", 30, 130, 20},    // an over-long word keeps its own line
        {"a\r\nb\rc\nd", 0, 80, 40},        // every line ending breaks once
        {"a\r\n\r\nb", 0, 60, 30},
        {"aa bb cc", 0, 80, 10},           // no wrap width: no wrapping
    };
    for (const Case &c : cases) {
        RecordingSurface g(10, 10);
        g.SetFixedMetrics(true);
        EXPECT_EQ(g.TextWidth(c.text), c.width) << c.text.toStdString();
        EXPECT_EQ(g.TextHeight(c.text, c.wrap), c.height) << c.text.toStdString() << " " << c.wrap;
        EXPECT_EQ(g.TextAscent(), 8);
    }
}

TEST(GraphicsSurfaceTextTest, BlockDrawingPutsEachLineOneLineHeightLower)
{
    RecordingSurface g(100, 100);
    g.SetFixedMetrics(true);
    // The y given is that of the first line, and the next ones follow at 18 and 28. The space at
    // which a line wraps is dropped, and "\r\n" counts as one break.
    g.DrawString("aa bb cc\r\ndd", 3, 8, 50);
    EXPECT_EQ(g.Calls(), (QStringList{"DrawString 3 8 aa bb", "DrawString 3 18 cc", "DrawString 3 28 dd"}));
}

TEST(GraphicsSurfaceTextTest, RealMetricsFollowThePixelSizeAndIgnoreAPushedScale)
{
    RecordingSurface g(400, 100);
    const QString text = QStringLiteral("The quick brown fox jumps");
    g.SetFont(GraphicsSurface::MakeFont("Liberation Sans", 13));
    const double w13 = g.TextWidth(text);
    const double ascent13 = g.TextAscent();
    const double line13 = g.LineHeight();
    // Keeps a missing or zero measurement from making the proportional checks below pass
    // trivially.
    ASSERT_GT(w13, 100);
    EXPECT_GT(ascent13, 8);
    EXPECT_LT(ascent13, line13);
    // With hinting off the advance grows in proportion to the size.
    g.SetFont(GraphicsSurface::MakeFont("Liberation Sans", 26));
    EXPECT_NEAR(g.TextWidth(text), 2 * w13, 0.02 * w13);
    // Measured under a scale, sizes stay in the scaled coordinates.
    g.SetFont(GraphicsSurface::MakeFont("Liberation Sans", 13));
    g.PushScale(2);
    EXPECT_DOUBLE_EQ(g.TextWidth(text), w13);
    const QString pair = QStringLiteral("brown brown");
    // One "brown" plus 1 fits a single word but not the pair, so the text takes two lines. The
    // pair's own exact width must still fit on one.
    const double word = g.TextWidth(QStringLiteral("brown"));
    EXPECT_DOUBLE_EQ(g.TextHeight(pair, word + 1), 2 * line13);
    EXPECT_DOUBLE_EQ(g.TextHeight(pair, g.TextWidth(pair)), line13);
    EXPECT_DOUBLE_EQ(g.TextHeight(text, 0), line13);
    g.PopScale();
}

TEST(GraphicsSurfaceTextTest, APushedScaleEnlargesShapesAndTextAlike)
{
    RecordingSurface plain(200, 60);
    plain.SetFont(GraphicsSurface::MakeFont("Liberation Sans", 13));
    plain.DrawString("Hello", 2, 20);
    const QRect small = Ink(plain.Image());

    RecordingSurface scaled(200, 60);
    scaled.SetFont(GraphicsSurface::MakeFont("Liberation Sans", 13));
    scaled.PushScale(2);
    scaled.DrawString("Hello", 2, 20);
    const QRect large = Ink(scaled.Image());
    scaled.PopScale();
    ASSERT_FALSE(small.isEmpty());
    // Ink() counts partly covered edge pixels, so doubling the small box can miss the large one by
    // a few pixels.
    EXPECT_NEAR(large.width(), 2 * small.width(), 3);
    EXPECT_NEAR(large.height(), 2 * small.height(), 3);
    EXPECT_NEAR(large.left(), 2 * small.left(), 2);

    // Under scale 3 the rectangle covers pixels 3 to 8. After the pop the second one covers pixel
    // 0 alone, so the joint box is 9 wide, and pixel (1, 1) stays clear. A scale that outlived
    // PopScale() would fill it.
    RecordingSurface box(12, 12);
    box.PushScale(3);
    box.FillRect(1, 1, 2, 2);
    box.PopScale();
    box.FillRect(0, 0, 1, 1);
    EXPECT_EQ(Ink(box.Image()), QRect(0, 0, 9, 9));
    EXPECT_EQ(box.CallsOf("PushScale"), QStringList{"PushScale 3"});
    EXPECT_EQ(qAlpha(box.Image().pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(box.Image().pixel(8, 8)), 255);
}

TEST(GraphicsSurfaceTextTest, ATabEndsWhereTheLayoutMeasuredItAtAnyResolution)
{
    // The layout measures at 72 dpi; the screen, the printer and the PDF
    // draw the same points at their own resolutions, under a scale.
    QImage measure(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dpi is 72 / 0.0254 = 2834.6 dots per metre, rounded to 2835.
    measure.setDotsPerMeterX(2835);
    measure.setDotsPerMeterY(2835);
    const QFont font = GraphicsSurface::MakeFont("Liberation Sans", 10);
    const double measured = QFontMetricsF(font, &measure).horizontalAdvance(QStringLiteral("\t"));
    // Makes sure the tab is much wider than a few blanks, so a tab drawn as a blank could not pass
    // the position check below.
    ASSERT_GT(measured, 4 * QFontMetricsF(font, &measure).horizontalAdvance(QStringLiteral(" ")));
    for (const int dpi : { 72, 96, 144, 300 }) {
        SCOPED_TRACE(dpi);
        const double scale = dpi / 72.0;
        QImage page(int(200 * scale), int(20 * scale), QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::transparent);
        page.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        page.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        {
            // The inner block ends the surface's life before the page's pixels are read.
            RecordingSurface g(&page);
            g.SetFont(font);
            g.PushScale(scale);
            g.DrawString(QStringLiteral("\tI"), 0, 14);
            g.PopScale();
        }
        // The tab leaves no ink, so the left edge belongs to the I. Dividing by the scale turns
        // pixels back into points: at 144 dpi, pixel 80 is point 40. The tolerance covers the
        // letter's side bearing and pixel rounding.
        const QRect ink = Ink(page);
        ASSERT_FALSE(ink.isEmpty());
        // The I after the tab, in points.
        EXPECT_NEAR(ink.left() / scale, measured, 2.5);
    }
}

TEST(GraphicsSurfaceTextTest, ClipSizesOutsideTheIntegerRangeAreClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Converting an out-of-range double or a NaN to int is undefined in C++, so the limits must be
    // applied before the cast. NaN becomes 0, and 7.9 is cut to 7, not rounded.
    struct Case {
        double w, h;
        int width, height;
    } cases[] = {
        {1e300, 5, INT_MAX, 5},
        {-1e300, 1e10, INT_MIN, INT_MAX},
        {nan, 7.9, 0, 7},
    };
    for (const Case &c : cases) {
        RecordingSurface g(8, 8);
        g.PushClip(1, 1, c.w, c.h);
        // Width() and Height() give the clip's own size, not its overlap with the 8 by 8 surface,
        // and return to the surface's size after the pop.
        EXPECT_EQ(g.Width(), c.width);
        EXPECT_EQ(g.Height(), c.height);
        g.PopClip();
        EXPECT_EQ(g.Width(), 8);
        EXPECT_EQ(g.Height(), 8);
    }
}

TEST(GraphicsSurfaceTextTest, APopOfTheOtherKindLeavesTheStateAlone)
{
    RecordingSurface g(8, 8);
    g.PushClip(2, 2, 4, 4);
    g.PopScale();  // no scale is open: the clip stays
    // The fill covers the whole surface, so the ink shows whether the clip was still in force. Had
    // PopScale() removed it, the box would be 8 by 8.
    g.FillRect(0, 0, 8, 8);
    g.PopClip();
    EXPECT_EQ(Ink(g.Image()), QRect(2, 2, 4, 4));
}

TEST(GraphicsSurfaceTextTest, ReportFontsArePixelSizedWithoutHinting)
{
    // Sizes are rounded to whole pixels and kept between 1 and 1000000. Qt rejects pixel sizes of
    // 0 or less, so tiny, negative and NaN sizes become 1.
    struct Case {
        double size;
        int pixels;
    } cases[] = {{13, 13}, {13.6, 14}, {0.3, 1}, {-4, 1}, {std::nan(""), 1}, {1e300, 1000000}};
    for (const Case &c : cases) {
        // Bold and underline are on and italic is off, so a swap of italic with either neighbour
        // would show.
        const QFont f = GraphicsSurface::MakeFont("Liberation Sans", c.size, true, false, true);
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.size;
        EXPECT_TRUE(f.bold());
        EXPECT_FALSE(f.italic());
        EXPECT_TRUE(f.underline());
        EXPECT_EQ(f.hintingPreference(), QFont::PreferNoHinting);
    }
}

}  // namespace
