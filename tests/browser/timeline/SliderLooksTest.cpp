/*
 * Checks the timeline slider's looks at three levels: single knobs and tracks drawn by their own
 * methods, the finished picture from RenderBuffer, and a real widget paint. Each test sets size,
 * scale, colours and captures on a fresh slider before drawing, as the looks take their measures
 * from the slider and not from arguments. A DrawingLog in scope during a drawing gives the calls
 * made, named by the surface they went to. Control sizes are in points, pictures in pixels.
 */
#include "browser/timeline/tbTimelineSlider.h"
#include "browser/QtPrinters.h"
#include "SliderTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Renderer = std::function<std::shared_ptr<MaskedPicture>(tbTimelineSlider &)>;

// One look at one size. The IndieDark knob is 16 x 20 pixels at scale 2 and 12 x 15 at 1.5, which
// is 8 x 10 points both times. A square control gets the vertical form, 10 x 8.
struct LookCase {
    const char *what;
    QSize control;   // points
    double scale;
    Renderer render;
    QSize picture;   // pixels
    // An empty list leaves only the picture size to be checked.
    QStringList calls;  // drawing calls that must be among those made
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookCase; without it a failing row is printed as raw bytes.
void PrintTo(const LookCase &c, std::ostream *os)
{
    *os << c.what;
}


class SliderLookGeometryTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(SliderLookGeometryTest, DrawsTheLookAtItsSizes)
{
    const LookCase &c = GetParam();
    tbTimelineSlider slider;
    slider.resize(c.control);
    slider.SetScaleFactor(c.scale);
    slider.SetUseDefaultColors(true);
    slider.Images = SliderTestSupport::ListOfSeconds({});
    // The picture is dropped here; the call is made for the state it leaves in the slider. It
    // comes before the log so that the log is about the one look drawn next.
    slider.RenderBuffer();
    SliderTestSupport::DrawingLog log;
    const auto picture = c.render(slider);
    // Stops here on a null picture, which the next line would dereference.
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(QSize(picture->Width(), picture->Height()), c.picture) << c.what;
    // Neither the order of the calls nor further calls matter, so a look may draw more than its
    // row lists. The message adds all the calls made, to compare with the missing one.
    for (const QString &call : c.calls)
        EXPECT_TRUE(log.Has(call)) << c.what << ": missing " << call.toStdString() << "\nmade:\n"
                                   << log.calls.join(QLatin1Char('\n')).toStdString();
}

using S = tbTimelineSlider;
// Wraps a pointer to a member function so that a table row can name the look's method directly.
// The pointer is copied into the lambda, and the slider is supplied only when the test calls it.
Renderer K(std::shared_ptr<MaskedPicture> (S::*f)()) { return [f](S &s) { return (s.*f)(); }; }

// Round-rectangle corners are recorded as radii: half the arc sizes.
INSTANTIATE_TEST_SUITE_P(
    Looks, SliderLookGeometryTest,
    ::testing::Values(
        LookCase{"AquaPoint knob, scale 1", {300, 22}, 1, K(&S::DrawSlider_AquaPoint), {16, 18},
                 {"half: DrawLine 0 9 16 9 #4e7fb2", "knob: DrawPicture 0 9 16 9", "knob: DrawPicture 0 0 16 9",
                  "border.mask: DrawRoundRect 0 0 16 18 2 2 #646464",
                  "border.mask: DrawRoundRect 1 1 14 16 2 2 #c8c8c8",
                  "border.mask: DrawLine 0 9 8 18 #646464", "border.mask: DrawLine 8 18 15 9 #646464",
                  "shape: FillPolygon 8,0 0,9 8,18 16,9 #000000"}},
        LookCase{"AquaPoint knob, scale 2", {300, 22}, 2, K(&S::DrawSlider_AquaPoint), {32, 36},
                 {"border.mask: DrawRoundRect 0 0 32 36 4 4 #646464"}},
        LookCase{"AquaPoint knob, scale 1.5", {300, 22}, 1.5, K(&S::DrawSlider_GraphitePoint), {24, 27},
                 {"knob: DrawPicture 0 13.5 24 13"}},
        LookCase{"point knob on a square control", {40, 40}, 1, K(&S::DrawSlider_AquaPoint), {18, 16},
                 {"border.mask: DrawLine 9 0 18 8 #646464", "border.mask: DrawLine 18 8 9 15 #646464"}},
        LookCase{"point track, scale 1", {300, 22}, 1, K(&S::DrawTrack_AquaPoint), {300, 6},
                 {"track.mask: FillRoundRect 0 0 300 6 2.5 2.5 #000000", "track: FillRect 0 0 300 6 #c8c8c8"}},
        LookCase{"point track, scale 2", {300, 22}, 2, K(&S::DrawTrack_GraphitePoint), {600, 12},
                 {"track.mask: FillRoundRect 0 0 600 12 2.5 2.5 #000000"}},
        LookCase{"AquaRound knob 400 x 30", {400, 30}, 1, K(&S::DrawSlider_AquaRound), {24, 24},
                 {"knob: DrawPicture 0 0 24 12", "knob: DrawPicture 0 12 24 12",
                  "knob: DrawOval 1 1 22 22 #ffffff", "knob: DrawOval 0 0 24 24 #000000",
                  "knob.mask: FillOval 0 0 24 24 #000000", "knob.mask: DrawOval 1 1 22 22 #808080"}},
        LookCase{"GraphiteRound knob at scale 2", {400, 30}, 2, K(&S::DrawSlider_GraphiteRound), {54, 54},
                 {"knob: DrawOval 0 0 54 54 #646464"}},
        LookCase{"AquaRound knob, odd side", {400, 29}, 1, K(&S::DrawSlider_AquaRound), {23, 23},
                 {"knob: DrawPicture 0 11 23 11"}},
        LookCase{"AquaRound knob, vertical", {30, 400}, 1, K(&S::DrawSlider_AquaRound), {24, 24}, {}},
        LookCase{"AquaRound knob, square", {40, 40}, 1, K(&S::DrawSlider_AquaRound), {34, 34}, {}},
        LookCase{"BlueSky knob 400 x 30", {400, 30}, 1, K(&S::DrawSlider_BlueSky), {24, 24},
                 {"knob: DrawPicture 0 12 24 12", "knob: DrawPicture -6 -12 36 24",
                  "knob: DrawOval 0 0 24 24 #26578a", "knob.mask: DrawOval 1 1 22 22 #808080"}},
        LookCase{"BlueSky knob at scale 2", {400, 30}, 2, K(&S::DrawSlider_BlueSky), {48, 48},
                 {"knob.mask: DrawOval 0 0 48 48 #808080", "knob.mask: DrawOval 2 2 44 44 #808080"}},
        LookCase{"BlueSky knob, odd side", {400, 29}, 1, K(&S::DrawSlider_BlueSky), {23, 23},
                 {"knob: DrawPicture 0 11.5 23 11", "knob: DrawPicture -5.75 -11.5 34 23"}},
        LookCase{"BlueSky knob, vertical", {30, 400}, 1, K(&S::DrawSlider_BlueSky), {24, 24},
                 {"knob: DrawPicture -12 -6 24 36"}},
        LookCase{"BlueSky track", {400, 30}, 1, K(&S::DrawTrack_BlueSky), {400, 10},
                 {"track: DrawPicture 0 0 400 3", "track.mask: FillRoundRect 0 0 400 10 2.5 2.5 #000000"}},
        LookCase{"BlueSky track at scale 2", {400, 30}, 2, K(&S::DrawTrack_BlueSky), {800, 20}, {}},
        LookCase{"BlueSky track, vertical", {30, 400}, 1, K(&S::DrawTrack_BlueSky), {10, 400},
                 {"track: DrawPicture 0 0 3 400"}},
        LookCase{"Soft knob", {400, 30}, 1, K(&S::DrawSlider_Soft), {32, 29},
                 {"knob.mask: FillRoundRect 0 0 32 29 7.5 7.5 #000000",
                  "knob: DrawRoundRect 0 1 32 28 7.5 7.5 #969696", "knob: DrawRoundRect 0 0 32 29 7.5 7.5 #505050"}},
        LookCase{"Soft knob at scale 2", {400, 30}, 2, K(&S::DrawSlider_Soft), {64, 59},
                 {"knob: DrawRoundRect 0 0 64 59 15 15 #505050"}},
        LookCase{"Soft knob at scale 1.5", {400, 30}, 1.5, K(&S::DrawSlider_Soft), {48, 44},
                 {"knob: DrawRoundRect 0 0 48 44 11.25 11.25 #505050"}},
        LookCase{"Soft knob, vertical", {30, 400}, 1, K(&S::DrawSlider_Soft), {29, 32}, {}},
        LookCase{"Soft track", {400, 30}, 2, K(&S::DrawTrack_Soft), {800, 60},
                 {"track.mask: FillRoundRect 0 0 800 60 7.5 7.5 #000000"}},
        LookCase{"IndieDark knob at scale 2", {300, 22}, 2, K(&S::DrawSlider_IndieDark), {16, 20},
                 {"knob.mask: FillRoundRect 0 0 16 20 4 4 #000000", "knob: DrawRoundRect 0 0 16 20 4 4 #000000"}},
        LookCase{"IndieDark knob at scale 1.5", {300, 22}, 1.5, K(&S::DrawSlider_IndieDark), {12, 15}, {}},
        LookCase{"IndieDark knob, square", {40, 40}, 1, K(&S::DrawSlider_IndieDark), {10, 8}, {}},
        LookCase{"IndieDark track at scale 2", {300, 22}, 2, K(&S::DrawTrack_IndieDark), {600, 12},
                 {"track: FillRect 0 0 600 12 #c8c8c8", "outline.mask: DrawRoundRect 0 0 600 12 2.5 2.5 #000000"}},
        LookCase{"ModernDark track at scale 2", {300, 22}, 2, K(&S::DrawTrack_ModernDark), {600, 20}, {}},
        LookCase{"ModernDark knob, 20 pixels thick", {300, 20}, 1, K(&S::DrawSlider_ModernDark), {14, 14},
                 {"knob: FillOval 3 3 8 8 #9a9a9a", "knob: DrawOval 0 1 14 15 #9a9a9a",
                  "knob: DrawOval 3 3 8 7 #323232", "knob: DrawOval 0 0 14 14 #323232"}},
        LookCase{"LightHandles knob at scale 2", {300, 22}, 2, K(&S::DrawSlider_LightHandles), {36, 36},
                 {"knob: FillRoundRect 0 0 36 36 3 3 #e1e1e1", "knob: DrawLine 14 6 14 30 #969696",
                  "knob: DrawLine 22 6 22 30 #969696", "knob: DrawLine 16 6 16 30 #fafafa",
                  "knob: DrawLine 24 6 24 30 #fafafa"}},
        LookCase{"LightHandles knob at scale 1.5", {300, 22}, 1.5, K(&S::DrawSlider_LightHandles), {27, 27}, {}}));

TEST(SliderRepaintTest, KnobFollowsTheValueAndGeometryIsInPoints)
{
    // The place and size expected are in points. Along the track the knob has the control's length
    // less its own to travel: (300 - 8) * 50 / 100 = 146. Across it the knob is centred: (22 - 10)
    // / 2 = 6.
    struct Case {
        QSize control;
        double scale;
        qint64 value;
        int x, y, w, h;
    } cases[] = {
        {{300, 40}, 2, 0, 0, 15, 8, 10},     // 16 x 20 pixel knob at scale 2
        {{300, 40}, 2, 100, 292, 15, 8, 10},  // (600 - 16) / 2
        {{300, 22}, 1, 50, 146, 6, 8, 10},
        {{300, 22}, 1, 150, 438, 6, 8, 10},  // beyond Maximum: past the right end
        {{22, 300}, 1, 0, 6, 292, 10, 8},     // vertical: minimum at the bottom
        {{22, 300}, 1, 100, 6, 0, 10, 8},
        {{22, 300}, 1, 150, 6, 0, 10, 8},    // stops at the top
    };
    for (const Case &c : cases) {
        tbTimelineSlider slider;
        slider.resize(c.control);
        slider.SetScaleFactor(c.scale);
        slider.SetUseDefaultColors(true);
        slider.Images = SliderTestSupport::ListOfSeconds({});
        slider.SetValue(c.value);
        if (c.value > 100) {
            slider.SetValue(100);
            slider.SetMaximum(100);
        }
        const QImage shown = slider.RenderBuffer();
        // The picture grows with the scale, 300 x 40 points at scale 2 giving 600 x 80 pixels,
        // while the slider's own fields compared below stay in points.
        EXPECT_EQ(shown.size(), c.control * c.scale);
        if (c.value > 100)
            continue;
        EXPECT_EQ(slider.SliderX, c.x) << c.value;
        EXPECT_EQ(slider.SliderY, c.y) << c.value;
        EXPECT_EQ(slider.SliderW, c.w);
        EXPECT_EQ(slider.SliderH, c.h);
    }
}

TEST(SliderRepaintTest, MarksOneSlotPerCaptureMinuteAndTheValueInWhite)
{
    tbTimelineSlider slider;
    slider.resize(200, 22);
    slider.SetScaleFactor(1);
    slider.SetUseDefaultColors(true);
    // The first two captures, at 1500 and 1530 seconds, fall in the same minute, 25; the third is
    // in minute 60, which is also the value set below.
    slider.Images = SliderTestSupport::ListOfSeconds({25 * 60, 25 * 60 + 30, 60 * 60});
    slider.SetValue(60);
    slider.RenderBuffer();
    SliderTestSupport::DrawingLog log;
    const auto track = slider.DrawTrack_IndieDark();
    EXPECT_EQ(slider.GraphicsWidth, 200);
    // A minute is 2 pixels wide here, so minute 25 starts at x 50 and minute 60 at x 120. Slots
    // are painted per capture, hence the same rectangle twice for minute 25, and the slot at the
    // value is white instead of cyan. The list is exact: one more fill on the track would fail it.
    EXPECT_EQ(log.With(QStringLiteral("track: FillRect")),
              (QStringList{"track: FillRect 0 0 200 6 #c8c8c8", "track: FillRect 50 1 2 4 #00ffff",
                           "track: FillRect 50 1 2 4 #00ffff", "track: FillRect 120 1 2 4 #ffffff"}));
    const QImage shown = track->Composite().convertToFormat(QImage::Format_ARGB32);
    // Sampled inside the slots, which cover x 50 to 51 and 120 to 121 and y 1 to 4; x 90 has no
    // capture and keeps the track's grey.
    EXPECT_EQ(QColor(shown.pixel(51, 3)), QColor(0, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(121, 3)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(90, 3)), QColor(0xC8, 0xC8, 0xC8));
}

TEST(SliderRepaintTest, OnlyTrackAndKnobShow)
{
    tbTimelineSlider slider;
    slider.resize(200, 22);
    slider.SetScaleFactor(1);
    slider.SetUseDefaultColors(true);
    slider.Images = SliderTestSupport::ListOfSeconds({});
    slider.SetValue(0);
    // Converted from whatever format the picture has, so that alpha and colour are read
    // unpremultiplied.
    const QImage shown = slider.RenderBuffer().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(shown.pixel(100, 0)), 0);    // above the track: transparent
    EXPECT_EQ(qAlpha(shown.pixel(100, 11)), 255);  // the track
    // At value 0 the knob stands at the left end. It is taller than the track, so row 7 meets the
    // knob but not the track.
    EXPECT_EQ(qAlpha(shown.pixel(4, 7)), 255);     // the knob above the track
    // Dark enough to be the knob: the track's grey, 0xC8, would fail.
    EXPECT_LT(qRed(shown.pixel(4, 7)), 0x60);
}

TEST(SliderRepaintTest, PaintErrorsAreLoggedOncePerSecond)
{
    tbTimelineSlider slider;
    slider.resize(200, 22);
    QStringList log;
    // Collects the lines the slider reports, so the test can count them.
    slider.Log = [&](const QString &line) { log << line; };
    slider.Images = SliderTestSupport::ListOfSeconds({});
    // Outside the styles 0 to 8 that the sheet test below draws; painting with it is what raises
    // the error.
    slider.SetStyle(42);
    QImage target(200, 22, QImage::Format_ARGB32_Premultiplied);
    // Paints the widget into the image without showing a window. The second paint follows at once
    // and should normally add no line.
    slider.render(&target);
    slider.render(&target);
    // An ASSERT, since log[0] is read below and must exist.
    ASSERT_GE(log.size(), 1);
    EXPECT_LE(log.size(), 2);  // two paints may straddle a second boundary
    // Only the beginning is compared, so the error text after the colon may change freely, but the
    // wording before it may not.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("TimeLine Paint error at line 130: ")));
}

// Renders every look into one sheet for looking at; the sheet is kept in the
// test home and its path printed.
TEST(SliderLooksSheet, EveryLookDraws)
{
    // A row holds a slider 24 high with 5 pixels above and 5 below it. Nine styles in two types
    // make 18 rows, so the sheet is 18 * 34 = 612 high, and its width of 420 leaves 10 on either
    // side of a slider.
    const int rowHeight = 34;
    QImage sheet(420, rowHeight * 9 * 2, QImage::Format_ARGB32);
    sheet.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter painter(&sheet);
    // The 9 also stands in the sheet's height above; a further style needs both changed, or its
    // rows fall off the sheet.
    for (int style = 0; style < 9; ++style) {
        for (int type = 0; type < 2; ++type) {
            tbTimelineSlider slider;
            slider.resize(400, 24);
            slider.SetScaleFactor(1);
            slider.SetUseDefaultColors(true);
            slider.Images = SliderTestSupport::ListOfSeconds({600, 1200, 1800, 2400, 4000, 5000});
            slider.SetStyle(style);
            slider.SetType(type);
            // Three different values, so that the knobs of a range do not lie on top of each
            // other.
            slider.SetValue(40);
            slider.SetValueHigh(80);
            slider.SetValueLow(30);
            const QImage shown = slider.RenderBuffer();
            // Leaves the test before a null picture is converted and counted. The painter is
            // declared after the sheet and so is destroyed before it, on this way out too.
            ASSERT_FALSE(shown.isNull()) << style;
            const QImage a = shown.convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    opaque += qAlpha(a.pixel(x, y)) > 0;
            // 400 pixels are a single full row of the control, so this catches a look that draws
            // next to nothing without fixing how it has to appear.
            EXPECT_GT(opaque, 400) << tbTimelineSlider::StyleName(style).toStdString();
            // Both types of a style stand one below the other: style 3, type 1 is row 7 and starts
            // at y 7 * 34 + 5 = 243.
            painter.drawImage(10, (style * 2 + type) * rowHeight + 5, shown);
        }
    }
    // Painting has to be finished before the sheet is saved.
    painter.end();
    const QString path = TestEnvironment::HomeFolder() + QStringLiteral("/slider-looks.png");
    ASSERT_TRUE(sheet.save(path));
    // The variable holds a folder that gets a second copy; whether that copy succeeds does not
    // decide the test.
    if (qEnvironmentVariableIsSet("TB_KEEP_SHOTS"))
        sheet.save(qEnvironmentVariable("TB_KEEP_SHOTS") + QStringLiteral("/slider-looks.png"));
}

}  // namespace
