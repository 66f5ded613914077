/*
 * Tests the slider's building blocks apart from a full repaint: colour shifts, gradients, the
 * filled stretch of the track, the diamond and the border shadow. Most draw on a RecordingSurface,
 * where the calls give exact coordinates and the pixels show what landed inside the picture. For
 * the track fills the knob's place is written straight into the slider's fields, so these tests
 * need no RenderBuffer first.
 */
#include "browser/timeline/tbTimelineSlider.h"
#include "platform/RecordingSurface.h"
#include "browser/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SliderColourTest, DarkenAndLightenWorkPerChannelAndClamp)
{
    // Each channel moves by the amount and stops at 0 or 255: 0x8A is 138, so 60 darker is 78 or
    // 0x4E, and 60 lighter is 198, while 0xEE, 238, would reach 298 and stays at 255.
    struct Case {
        QColor in;
        int amount;
        bool lighten;
        QColor out;
    } cases[] = {
        {QColor(0x19, 0x19, 0x19), 25, false, QColor(0, 0, 0)},
        {QColor(0xED, 0xED, 0xED), 25, true, QColor(255, 255, 255)},
        {QColor(0x8A, 0xBB, 0xEE), 60, false, QColor(0x4E, 0x7F, 0xB2)},
        {QColor(0x8A, 0xBB, 0xEE), 60, true, QColor(198, 247, 255)},
        {QColor(0x8A, 0xBB, 0xEE), 100, false, QColor(0x26, 0x57, 0x8A)},
        {QColor(10, 20, 30, 100), 5, true, QColor(15, 25, 35)},  // transparency dropped
    };
    for (const Case &c : cases) {
        const QColor got = c.lighten ? tbTimelineSlider::Lighten(c.in, c.amount)
                                     : tbTimelineSlider::Darken(c.in, c.amount);
        EXPECT_EQ(got, c.out) << c.in.name().toStdString() << " " << c.amount;
        EXPECT_EQ(got.alpha(), 255);
    }
}

TEST(SliderGradientTest, RowsStepFromTheSecondColourTowardTheFirst)
{
    // Row y has 255 * (height - y) / height with the fraction cut: for height 4 that is 255, 191,
    // 127 and 63. The first colour is therefore not reached inside the picture.
    struct Case {
        int height;
        std::vector<int> rows;
    } cases[] = {{4, {255, 191, 127, 63}}, {1, {255}}, {2, {255, 127}}};
    for (const Case &c : cases) {
        RecordingSurface g(3, c.height);
        tbTimelineSlider::DrawGradient(g, Qt::black, Qt::white, true);
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(qRed(g.Image().pixel(1, y)), c.rows[y]) << c.height << " row " << y;
        // One line more than rows: the first lies outside the picture.
        EXPECT_EQ(g.CallsOf(QStringLiteral("DrawLine")).size(), c.height + 1);
        // The pure first colour belongs to the line at y = height, which is drawn first.
        EXPECT_EQ(g.Calls().value(0), QStringLiteral("DrawLine 0 %1 3 %1 #000000").arg(c.height));
    }
    RecordingSurface across(4, 2);
    // With false the steps run from left to right: the four columns take the values of a picture 4
    // high.
    tbTimelineSlider::DrawGradient(across, Qt::black, Qt::white, false);
    EXPECT_EQ(qRed(across.Image().pixel(0, 1)), 255);
    EXPECT_EQ(qRed(across.Image().pixel(3, 1)), 63);
}

TEST(SliderGradientTest, OvalRingsShrinkAndTheCentreIsClamped)
{
    RecordingSurface g(4, 4);
    tbTimelineSlider::DrawOvalGradient(g, QColor(0xED, 0xED, 0xED), QColor(0x88, 0x88, 0x88), 0, 0,
                                       false);
    // Each ring moves in by one pixel and loses two in width and height, down to an empty one. The
    // centre overshoots the first colour, #ededed, and ends at the limit of 255.
    EXPECT_EQ(g.CallsOf(QStringLiteral("FillOval")),
              (QStringList{"FillOval 0 0 4 4 #888888", "FillOval 1 1 2 2 #dcdcdc",
                           "FillOval 2 2 0 0 #ffffff"}));
    EXPECT_TRUE(g.CallsOf(QStringLiteral("FillRect")).isEmpty());
    RecordingSurface filled(4, 4);
    // The last argument asks for the whole surface to be filled with the second colour before the
    // rings.
    tbTimelineSlider::DrawOvalGradient(filled, Qt::white, Qt::black, 0, 0, true);
    EXPECT_EQ(filled.Calls().value(0), QStringLiteral("FillRect 0 0 4 4 #000000"));
}

TEST(SliderTrackFillTest, ValueStretchFollowsTypeAndKnobs)
{
    // Type 0 fills from the start to the knob's middle, 10 + 9 / 2 = 14.5, or, when vertical, from
    // the middle at 40 + 4 = 44 downward, where the surface cuts it off. Type 1 starts at the
    // middle of the first knob, 10 + 4 = 14, with a width of 50 - 10 + 4 = 44. Type 2 fills
    // nothing.
    struct Case {
        int type;
        QSize size;
        int x, y, w, h, xHigh, yHigh;
        QString rect;
    } cases[] = {
        {0, {100, 6}, 10, 0, 9, 9, 0, 0, "FillRect 0 0 14.5 6"},
        {1, {100, 6}, 10, 0, 8, 8, 50, 0, "FillRect 14 0 44 6"},
        {0, {6, 100}, 0, 40, 8, 8, 0, 0, "FillRect 0 44 6 100"},
        {1, {6, 100}, 0, 60, 8, 8, 0, 20, "FillRect 0 24 6 44"},
        {2, {100, 6}, 10, 0, 9, 9, 0, 0, ""},
    };
    for (const Case &c : cases) {
        tbTimelineSlider slider;
        slider.SetType(c.type);
        slider.SliderX = c.x;
        slider.SliderY = c.y;
        slider.SliderW = c.w;
        slider.SliderH = c.h;
        slider.SliderXHigh = c.xHigh;
        slider.SliderYHigh = c.yHigh;
        RecordingSurface g(c.size.width(), c.size.height());
        slider.FillTrack(g);
        // Keeps the name and four numbers and drops the colour. Without any call value(0) is an
        // empty string, which is what the row for type 2 expects.
        EXPECT_EQ(g.CallsOf(QStringLiteral("FillRect")).value(0).section(QLatin1Char(' '), 0, 4), c.rect) << c.type;
    }
}

TEST(SliderTrackFillTest, GradientStretchTreatsEveryOtherTypeAsARange)
{
    tbTimelineSlider slider;
    slider.SetType(2);
    slider.SliderX = 10;
    slider.SliderXHigh = 50;
    slider.SliderW = 8;
    RecordingSurface g(100, 6);
    slider.FillTrackWithGradiant(g, Qt::black, Qt::white);
    // Starts at 10 + 8 / 2 = 14 and is 50 - 10 = 40 wide, although FillTrack paints nothing for
    // this type.
    EXPECT_EQ(g.CallsOf(QStringLiteral("DrawPicture")), QStringList{"DrawPicture 14 0 40 6"});
    // Gradient across the thickness, lighter (second colour) at the top.
    EXPECT_EQ(qRed(g.Image().pixel(20, 0)), 255);
    EXPECT_LT(qRed(g.Image().pixel(20, 5)), 64);
}

TEST(SliderShapesTest, DiamondTouchesTheMiddleOfEachEdge)
{
    RecordingSurface g(9, 9);
    tbTimelineSlider::FillDiamond(g);
    // Half of 9 is cut to 4, while the far points lie at 9, on the outer edge.
    EXPECT_EQ(g.CallsOf(QStringLiteral("FillPolygon")),
              QStringList{"FillPolygon 4,0 0,4 4,9 9,4 #000000"});
}

TEST(SliderShapesTest, BorderShadowFadesDownward)
{
    const auto shadow = tbTimelineSlider::Draw_Border_Shadow(10);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(QSize(shadow->Width(), shadow->Height()), QSize(10, 3));
    const QImage shown = shadow->Composite().convertToFormat(QImage::Format_ARGB32);
    // Alpha falls from 155 over 105 to 55 on the three rows.
    EXPECT_EQ(qAlpha(shown.pixel(5, 0)), 255 - 0x64);
    EXPECT_EQ(qAlpha(shown.pixel(5, 1)), 255 - 0x96);
    EXPECT_EQ(qAlpha(shown.pixel(5, 2)), 255 - 0xC8);
    // A null image comes back as a null image.
    EXPECT_TRUE(MaskedPicture::MaskedMask(QImage()).isNull());
}

}  // namespace
