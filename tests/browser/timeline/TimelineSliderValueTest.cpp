/*
 * Pins down how tbTimelineSlider limits its values, how often it raises ValueChange, and how
 * pointer positions turn into capture minutes. Setter rows arrange, attach a counter and then act,
 * so the expected count covers the act alone. The pointer tests start from a slider that has
 * already drawn its buffer, because FindValue does nothing before that, and they call the mouse
 * and timer methods directly instead of waiting for real events.
 */
#include "browser/timeline/tbTimelineSlider.h"
#include "SliderTestSupport.h"
#include "browser/QtPrinters.h"


#include <gtest/gtest.h>

#include <functional>

namespace {

// A new slider has the range 0..100 with Value, ValueLow and ValueHigh at 0; rows with an empty
// arrange start from there. The numbers give the state after act.
struct SetterCase {
    const char *what;
    std::function<void(tbTimelineSlider &)> arrange;
    std::function<void(tbTimelineSlider &)> act;
    qint64 minimum, maximum, value, low, high;
    int events;
};

void PrintTo(const SetterCase &c, std::ostream *os)
{
    *os << c.what;
}


class SliderSetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(SliderSetterTest, ClampsAndRaisesValueChange)
{
    const SetterCase &c = GetParam();
    tbTimelineSlider slider;
    if (c.arrange)
        c.arrange(slider);
    SliderTestSupport::ChangeCounter spy(slider);
    c.act(slider);
    EXPECT_EQ(slider.Minimum(), c.minimum) << c.what;
    EXPECT_EQ(slider.Maximum(), c.maximum) << c.what;
    EXPECT_EQ(slider.Value(), c.value) << c.what;
    EXPECT_EQ(slider.ValueLow(), c.low) << c.what;
    EXPECT_EQ(slider.ValueHigh(), c.high) << c.what;
    EXPECT_EQ(spy.count(), c.events) << c.what;
}

using S = tbTimelineSlider;
// A limit set onto its opposite stops one short, so SetMaximum(0) gives 1 and SetMinimum(100)
// gives 99. Range setters may pull ValueLow or ValueHigh along but leave Value and raise nothing:
// with Value and ValueHigh at 70, SetMaximum(40) leaves 70 and 40. ValueHigh 0 puts no limit on
// ValueLow, whereas ValueHigh 20 cuts a low of 30 to 20. SetValue raises an event even when
// nothing changes, as with -5 at 0.
INSTANTIATE_TEST_SUITE_P(
    Setters, SliderSetterTest,
    ::testing::Values(
        SetterCase{"maximum at minimum", {}, [](S &s) { s.SetMaximum(0); }, 0, 1, 0, 0, 0, 0},
        SetterCase{"minimum at maximum", {}, [](S &s) { s.SetMinimum(100); }, 99, 100, 0, 99, 0, 0},
        SetterCase{"maximum below value leaves value",
                   [](S &s) { s.SetValue(70); s.SetValueHigh(70); },
                   [](S &s) { s.SetMaximum(40); }, 0, 40, 70, 0, 40, 0},
        SetterCase{"value clamped high", {}, [](S &s) { s.SetValue(500); }, 0, 100, 100, 0, 0, 1},
        SetterCase{"value clamped low", {}, [](S &s) { s.SetValue(-5); }, 0, 100, 0, 0, 0, 1},
        SetterCase{"same value raises again", [](S &s) { s.SetValue(5); },
                   [](S &s) { s.SetValue(5); s.SetValue(5); }, 0, 100, 5, 0, 0, 2},
        SetterCase{"low free while high is 0", {}, [](S &s) { s.SetValueLow(30); }, 0, 100, 0, 30, 0, 1},
        SetterCase{"low limited by high", [](S &s) { s.SetValueHigh(20); },
                   [](S &s) { s.SetValueLow(30); }, 0, 100, 0, 20, 20, 1},
        SetterCase{"high not below low", [](S &s) { s.SetValueLow(30); },
                   [](S &s) { s.SetValueHigh(10); }, 0, 100, 0, 30, 30, 1},
        SetterCase{"high clamped to maximum", {}, [](S &s) { s.SetValueHigh(150); }, 0, 100, 0, 0, 100, 1},
        SetterCase{"type raises once", {}, [](S &s) { s.SetType(1); }, 0, 100, 0, 0, 0, 1},
        SetterCase{"steps raise nothing", {},
                   [](S &s) { s.SetLargeChange(7); s.SetSmallChange(3); s.SetStyle(4); }, 0, 100, 0, 0, 0,
                   0}));

TEST(SliderStyleTest, NamesTheNineLooks)
{
    EXPECT_EQ(tbTimelineSlider::StyleCount(), 9);
    const char *names[] = {"IndieDark", "Soft", "AquaRound", "GraphiteRound", "AquaPoint",
                           "GraphitePoint", "LightHandles", "ModernDark", "BlueSky"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(tbTimelineSlider::StyleName(i), QString::fromLatin1(names[i]));
    EXPECT_TRUE(tbTimelineSlider::StyleName(9).isEmpty());
    EXPECT_TRUE(tbTimelineSlider::StyleName(-1).isEmpty());
}

// A 300 x 22 slider over captures at minutes 10, 20, 20 and 50 of 0..100,
// drawn in IndieDark so the marks exist.
class SliderPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.resize(300, 22);
        slider.SetScaleFactor(1);
        slider.SetUseDefaultColors(true);
        slider.Images = SliderTestSupport::ListOfSeconds({600, 1200, 1230, 3000});
        slider.SetValue(10);
        slider.Log = [this](const QString &line) { log << line; };
        // Must come last: it draws with the size, colours, captures and value set above, which the
        // knob position and the marks depend on.
        slider.RenderBuffer();
    }
    tbTimelineSlider slider;
    QStringList log;
};

TEST_F(SliderPointerTest, FindValueTakesTheFirstMarkRightOfThePointer)
{
    ASSERT_EQ(slider.GraphicsWidth, 300);
    // Marks at trunc(3 x minute): 30, 60, 60, 150.
    struct Case {
        double x;
        qint64 value;
    } cases[] = {{0, 10}, {29.9, 10}, {30, 20}, {59, 20}, {60, 50}, {149, 50},
                 // Past the last mark the pointer means the last capture.
                 {150, 50}, {299, 50}};
    for (const Case &c : cases) {
        // Starting from 0, a minute without a capture, shows that FindValue itself set the value.
        // A mark exactly at the pointer does not count: 29.9 finds minute 10 at 30, while 30 goes
        // on to minute 20 at 60.
        slider.SetValue(0);
        slider.FindValue(c.x);
        EXPECT_EQ(slider.Value(), c.value) << c.x;
    }
    slider.SetValue(20);
    SliderTestSupport::ChangeCounter spy(slider);
    // Both points lie before the mark at 60, so they mean minute 20 again. SetValue would raise an
    // event for an equal value; FindValue has to skip it.
    slider.FindValue(40);  // already 20
    slider.FindValue(45);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(SliderPointerTest, DriftIsLoggedWhenTheRangeClampsTheCapture)
{
    slider.SetMaximum(30);
    slider.FindValue(200);
    EXPECT_EQ(slider.Value(), 30);
    EXPECT_EQ(log, QStringList{QStringLiteral("Timeline scrubbing: value drifted from 50 to 30 = -20 difference")});
}

// The browser answers a click by showing the last capture at or before
// second 0 of the chosen minute and moves the knob to that capture's minute,
// inside the click's own ValueChange: no value drifted.
TEST_F(SliderPointerTest, TheOwnerMovingTheValueToItsCaptureIsNoDrift)
{
    bool moving = false;
    QObject::connect(&slider, &tbTimelineSlider::ValueChange, &slider, [&] {
        if (moving)
            return;
        // SetValue raises ValueChange again before it returns, so without this flag the handler
        // would call itself without end.
        moving = true;
        slider.SetValue(slider.Value() - 1);
        moving = false;
    });
    // FindValue picks 20 and the handler makes it 19; later 50 becomes 49. Comparing the value
    // after the event with the chosen minute would log a drift of -1 here.
    slider.FindValue(40);
    EXPECT_EQ(slider.Value(), 19);
    slider.FindValue(100);
    EXPECT_EQ(slider.Value(), 49);
    EXPECT_EQ(log, QStringList());
}

TEST_F(SliderPointerTest, FindValueWaitsForTheFirstIndieDarkDrawing)
{
    tbTimelineSlider fresh;
    fresh.Images = SliderTestSupport::ListOfSeconds({600});
    SliderTestSupport::ChangeCounter spy(fresh);
    fresh.FindValue(10);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(SliderPointerTest, PointerIsMappedIntoTheSqueezedBuffer)
{
    // The 300-point buffer is shown in 290 points with 5 free on either side, so a buffer point is
    // (pointer - 5) x 300 / 290: 295 gives 300, and 0 gives -5.17, without clamping.
    struct Case {
        double pointer;
        double bufferPoint;
    } cases[] = {{5, 0}, {150, 150}, {295, 300}, {0, -5.172413793}};
    for (const Case &c : cases)
        EXPECT_NEAR(slider.BufferPointOfPointer(c.pointer), c.bufferPoint, 1e-6);
    // A drag to the control's right end reaches the day's last capture.
    slider.MouseEnter();
    slider.MouseDown(slider.SliderX * 290 / 300 + 6, 11);
    ASSERT_TRUE(slider.MouseOnKnob());
    slider.MouseDrag(299, 11);
    EXPECT_EQ(slider.Value(), 50);
    slider.MouseUp(299, 11);
}

TEST_F(SliderPointerTest, KnobHitTestUsesBufferPoints)
{
    slider.SetValue(100 - 0);  // right end: knob left edge at 300 - 8
    slider.RenderBuffer();
    ASSERT_EQ(slider.SliderX, 292);
    // Shown at 5 + 292 x 290 / 300 = 287.3 .. 295 points.
    slider.MouseEnter();
    EXPECT_TRUE(slider.MouseDown(294, 11));
    EXPECT_TRUE(slider.MouseOnKnob());
    slider.MouseUp(294, 11);
    slider.MouseDown(280, 11);
    EXPECT_FALSE(slider.MouseOnKnob());
    slider.MouseUp(280, 11);
}

// The knob at an end covers that end of the track: a click on it chooses the
// end, also when Value is already the end's minute. Elsewhere a click on the
// knob, and any drag of it, ends as the drag left it.
TEST_F(SliderPointerTest, AClickOnTheKnobAtAnEndChoosesThatEnd)
{
    using Ends = tbTimelineSlider::Ends;
    slider.SetMinimum(10);
    slider.SetMaximum(50);
    struct Case {
        qint64 value;
        int changes;
        Ends chosen;
    } cases[] = { { 10, 1, Ends::First }, { 50, 1, Ends::Last }, { 20, 0, Ends::None } };
    for (const Case &c : cases) {
        slider.SetValue(c.value);
        slider.RenderBuffer();
        int changes = 0;
        Ends chosen = Ends::None;
        const QMetaObject::Connection seen
            = QObject::connect(&slider, &tbTimelineSlider::ValueChange, &slider, [&] {
                  ++changes;
                  chosen = slider.ChosenEnd();
              });
        // The knob's middle, from buffer points into the squeezed control.
        const int x = int(5 + (slider.SliderX + slider.SliderW / 2.0) * 290 / 300);
        slider.MouseEnter();
        slider.MouseDown(x, 11);
        ASSERT_TRUE(slider.MouseOnKnob()) << c.value;
        slider.MouseUp(x, 11);
        EXPECT_EQ(changes, c.changes) << c.value;
        EXPECT_EQ(chosen, c.chosen) << c.value;
        EXPECT_EQ(slider.Value(), c.value) << c.value;
        // The handler holds references to this round's changes and chosen; left connected, it
        // would write to them after their scope ended, when the next round sets its value.
        QObject::disconnect(seen);
    }

    // Dragged inward from an end and released: the drag's capture stands.
    slider.SetValue(10);
    slider.RenderBuffer();
    slider.MouseDown(7, 11);
    ASSERT_TRUE(slider.MouseOnKnob());
    slider.MouseDrag(100, 11);
    ASSERT_EQ(slider.Value(), 50);
    // Pointer 7 is buffer point 2.07, right of the first capture's mark, so the drag finds minute
    // 20. The release must not turn this into a click on the end, which would give 10.
    slider.MouseDrag(7, 11);
    slider.MouseUp(7, 11);
    EXPECT_EQ(slider.Value(), 20);
}

TEST_F(SliderPointerTest, ClickActsOnceAtReleaseAndHeldPressRepeatsOnTheTimer)
{
    slider.MouseEnter();
    SliderTestSupport::ChangeCounter spy(slider);
    slider.MouseDown(100, 11);
    EXPECT_TRUE(slider.RepeatTimer().isActive());
    EXPECT_GT(slider.RepeatTimer().interval(), 10 * 1000 / 60);
    slider.MouseUp(100, 11);  // buffer x 98.3: first mark right of it is minute 50
    EXPECT_FALSE(slider.RepeatTimer().isActive());
    EXPECT_EQ(slider.Value(), 50);
    EXPECT_EQ(spy.count(), 1);

    slider.SetValue(10);
    spy.count_ = 0;
    slider.MouseDown(60, 11);  // beside the knob, which sits at 29 .. 37
    ASSERT_FALSE(slider.MouseOnKnob());
    // Called directly, so the test does not depend on the clock. Pointer 60 is buffer point 56.9,
    // just left of the mark at 60, hence minute 20.
    slider.RepeatStep();  // the timer's first tick
    EXPECT_EQ(slider.RepeatTimer().interval(), 100);
    EXPECT_EQ(slider.Value(), 20);
    slider.MouseDrag(100, 11);
    slider.RepeatStep();
    EXPECT_EQ(slider.Value(), 50);
    // Pointer 20 would choose minute 10 if the release still acted as a click; the repeats have
    // already done the press's work.
    slider.MouseUp(20, 11);  // no click action after repeating
    EXPECT_EQ(slider.Value(), 50);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(SliderPointerTest, RangeStepsFollowThePointerSide)
{
    tbTimelineSlider range;
    range.resize(300, 22);
    range.SetType(tbTimelineSlider::Range);
    range.SetValueHigh(60);
    range.SetValueLow(40);
    range.SetLargeChange(5);
    // This slider is not drawn, so the test places the knobs itself: the low one at 10..18, the
    // high one at 50..58.
    range.SliderX = 10;
    range.SliderXHigh = 50;
    range.SliderW = 8;
    // Outside the pair the nearer knob moves outward by 5, and between them it moves inward: 40
    // lowers the high value to 55, 20 raises the low value to 45. Pointer 30, halfway between the
    // left edges 10 and 50, moves neither.
    struct Case {
        int x;
        qint64 low, high;
    } cases[] = {{70, 40, 65}, {40, 40, 55}, {20, 45, 60}, {5, 35, 60}, {30, 40, 60}};
    for (const Case &c : cases) {
        range.SetValueHigh(60);
        range.SetValueLow(40);
        range.MouseUp(c.x, 11);
        EXPECT_EQ(range.ValueLow(), c.low) << c.x;
        EXPECT_EQ(range.ValueHigh(), c.high) << c.x;
    }
}

}  // namespace
