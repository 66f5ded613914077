/*
 * Draws a slider over a timeline of captures and turns clicks, drags and held presses into new
 * values. Painting renders knob and track into picBuffer in device pixels, and Repaint leaves the
 * knob rectangles and the knob's end in members that hit testing reads afterwards, so pointer
 * handling relies on the last paint. With a single knob, a pointer position is matched with the
 * capture marks and reaches SetValue through SettleOn; with a range, the two bounds are set or
 * stepped directly. Lookups in Images start at entry 1, so entry 0 is not offered as a capture.
 */
#include "browser/timeline/tbTimelineSlider.h"

#include "browser/screenshots/BrowserLog.h"
#include "browser/screenshots/CaptureTime.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/GraphicsSurface.h"
#include "platform/Text.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

int Trunc(double v)
{
    return CheckedToInt32(v);
}

// The paint error line is written at most once per second, for every slider.
qint64 g_lastPaintErrorSecond = 0;

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlack(0, 0, 0);
const QColor kGrey100(100, 100, 100);
const QColor kGrey200(200, 200, 200);
const QColor kHalf(0x80, 0x80, 0x80);

// Splits a 0xRRGGBB number into channels: 0x8ABBEE gives red 138, green 187 and blue 238, fully
// opaque.
QColor Hex(unsigned rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

tbTimelineSlider::tbTimelineSlider(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events just while a button is held, which is when MouseDrag
    // needs them.
    setMouseTracking(false);
    // A replaceable function; the code below tests it before calling, so it may be emptied.
    Log = [](const QString &line) { BrowserLog::Write(line); };
    // A held press in the track repeats on a timer: the first step comes after
    // more than ten ticks (1/60 s each), then one every 100 ms.
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, [this] { RepeatStep(); });
}

tbTimelineSlider::~tbTimelineSlider() = default;

// ---------------------------------------------------------------- values

void tbTimelineSlider::SetMinimum(qint64 v)
{
    // Keeps the minimum at least one below the maximum, because the span between them is a divisor
    // when knobs and marks are placed. With a maximum of 1440, asking for 1500 stores 1439. The
    // low bound is moved up by plain assignment, so no ValueChange goes out from here.
    if (v >= mMaximum)
        v = mMaximum - 1;
    if (mValueLow < v)
        mValueLow = v;
    mMinimum = v;
    update();
}

void tbTimelineSlider::SetMaximum(qint64 v)
{
    // The mirror of SetMinimum: with a minimum of 10, asking for 10 or less stores 11, and the
    // high bound is pulled down without a signal.
    if (v <= mMinimum)
        v = mMinimum + 1;
    if (v < mValueHigh)
        mValueHigh = v;
    mMaximum = v;
    update();
}

// SetValue and SettleOn share this clamp. SettleOn predicts with it what SetValue will store, so a
// rule added to one and not the other would make the drift message wrong.
qint64 tbTimelineSlider::ClampedValue(qint64 v) const
{
    if (v < mMinimum)
        v = mMinimum;
    if (v > mMaximum)
        v = mMaximum;
    return v;
}

void tbTimelineSlider::SetValue(qint64 v)
{
    // The value is stored before the signal, so a handler of ValueChange reads the new one. The
    // signal goes out even when the value did not change; SettleOn filters out repeats before
    // calling.
    mValue = ClampedValue(v);
    update();
    if (ShowValueInTooltip && mType == Single)
        ShowTooltip();
    emit ValueChange();
}

void tbTimelineSlider::SetValueLow(qint64 v)
{
    // With a high bound of 60, asking for 80 stores 60. A high bound of 0 or less does not limit
    // the low one. The minimum is applied last and therefore wins over the high bound.
    if (mValueHigh > 0 && v > mValueHigh)
        v = mValueHigh;
    if (v < mMinimum)
        v = mMinimum;
    mValueLow = v;
    update();
    if (ShowValueInTooltip && mType == Range)
        ShowTooltip();
    emit ValueChange();
}

void tbTimelineSlider::SetValueHigh(qint64 v)
{
    // The low bound is applied first and the maximum last, so the maximum wins if the two
    // disagree.
    if (v < mValueLow)
        v = mValueLow;
    if (v > mMaximum)
        v = mMaximum;
    mValueHigh = v;
    update();
    if (ShowValueInTooltip && mType == Range)
        ShowTooltip();
    emit ValueChange();
}

void tbTimelineSlider::SetType(int type)
{
    // The type decides which members make up the value, mValue or the pair of bounds, so listeners
    // are told although no number changed.
    mType = type;
    update();
    emit ValueChange();
}

void tbTimelineSlider::SetStyle(int style) { mStyle = style; update(); }
void tbTimelineSlider::SetUseDefaultColors(bool on) { mUseDefaultColors = on; update(); }
void tbTimelineSlider::SetSliderBGColor(const QColor &c) { mSliderBGColor = c; update(); }
void tbTimelineSlider::SetSliderBorderColor(const QColor &c) { mSliderBorderColor = c; update(); }
void tbTimelineSlider::SetTrackBGColor(const QColor &c) { mTrackBGColor = c; update(); }
void tbTimelineSlider::SetTrackBorderColor(const QColor &c) { mTrackBorderColor = c; update(); }
void tbTimelineSlider::SetValueColor(const QColor &c) { mValueColor = c; update(); }
void tbTimelineSlider::SetVisualTracking(bool on) { m_VisualTracking = on; update(); }

QString tbTimelineSlider::StyleName(int index)
{
    static const char *const names[] = {"IndieDark",     "Soft",         "AquaRound",
                                        "GraphiteRound", "AquaPoint",    "GraphitePoint",
                                        "LightHandles",  "ModernDark",   "BlueSky"};
    // The index is checked against StyleCount() and not against the array, so the list must hold
    // at least that many names.
    if (index < 0 || index >= StyleCount())
        return QString();
    return QString::fromLatin1(names[index]);
}

void tbTimelineSlider::ShowTooltip()
{
    QString text;
    if (mType == Single)
        text = Format(double(mValue), QStringLiteral("###")) + QStringLiteral("%");
    else
        text = Format(double(mValueLow), QStringLiteral("###")) + QStringLiteral("% - ")
            + Format(double(mValueHigh), QStringLiteral("###")) + QStringLiteral("%");
    // The tip follows the pointer along the slider and sits at its far edge: below a horizontal
    // one, to the right of a vertical one. QToolTip wants global coordinates, hence the mapping
    // there and back.
    const QPoint local = mapFromGlobal(QCursor::pos());
    QPoint at;
    if (ControlHorizontal())
        at = mapToGlobal(QPoint(local.x(), height()));
    else
        at = mapToGlobal(QPoint(width(), local.y()));
    QToolTip::showText(at, text, this);
}

// ---------------------------------------------------------------- pointer

double tbTimelineSlider::BufferPointOfPointer(double x) const
{
    // Undoes the squeeze of paintEvent, which draws the full-width buffer between margins of 5
    // points. For a width of 210, x = 5 maps to 0, 105 to 105 and 205 to 210. Positions in the
    // margins come out below 0 or above the width.
    const double w = width();
    // At a width of 10 the margins leave nothing and the division below would be by zero, so
    // narrow controls pass x through unchanged.
    if (w <= 10)
        return x;
    return (x - 5.0) * w / (w - 10.0);
}

// Decides whether a buffer position means one of the track's ends rather than a mark. The start is
// tested first, so it wins on a track too short to tell the two apart.
tbTimelineSlider::Ends tbTimelineSlider::EndAt(double bufferX) const
{
    // The first mark lies on pixel 0 and "right of the pointer" would skip
    // it; the last lies on the track's width, past its last pixel. On a long
    // day a pixel spans minutes, so either end would land minutes inside.
    const double pointWidth = BufferPixelOfPointer(1) - BufferPixelOfPointer(0);
    if (bufferX < 1)
        return Ends::First;
    // The last pointer step before the edge counts as the end. With a track 400 pixels wide and
    // 2.1 pixels per step, positions above 396.9 mean the last capture.
    if (bufferX + pointWidth > GraphicsWidth - 1)
        return Ends::Last;
    return Ends::None;
}

void tbTimelineSlider::FindValue(double bufferX)
{
    // There has to be a track width to scale by and at least one capture after entry 0; otherwise
    // the value stays as it is.
    if (GraphicsWidth == 0 || !Images || Images->size() < 2)
        return;
    const double span = double(mMaximum - mMinimum);
    const Ends end = EndAt(bufferX);
    // Starting from the last capture covers two cases at once: the Last end, and a pointer that no
    // mark lies right of.
    qint64 result = Images->back().Minute();
    if (end == Ends::First) {
        result = (*Images)[1].Minute();
    } else if (end == Ends::None) {
        // The first capture, in list order, whose mark lies right of the
        // pointer; past the last mark the pointer means the day's last capture.
        for (size_t i = 1; i < Images->size(); ++i) {
            const qint64 m = (*Images)[i].Minute();
            // Truncated just as DrawTrack_IndieDark places its marks, so picking agrees with what
            // is seen. With 720 pixels for minutes 0 to 1440, minute 601 is at 300.5 and its mark
            // at 300: a pointer at 299.5 chooses it, one at 300 goes on to the next capture.
            const double mark = std::trunc(GraphicsWidth / span * double(m - mMinimum));
            if (bufferX < mark) {
                result = m;
                break;
            }
        }
    }
    SettleOn(result, end);
}

// The common last step of a pick with a single knob, reached from FindValue and from a click on a
// knob resting at an end. It sets the value and reports when the range cut it.
void tbTimelineSlider::SettleOn(qint64 minute, Ends end)
{
    // At an end the capture shown may be another one of the same minute.
    if (minute == mValue && end == Ends::None)
        return;
    // Compared with what the setter stores, not with Value afterwards: the
    // owner answers ValueChange by moving Value to the capture it shows,
    // which lies before second 0 of the minute as a rule.
    const qint64 stored = ClampedValue(minute);
    {
        // Visible to whoever handles ValueChange during SetValue, so the owner can tell a chosen
        // end from an ordinary minute. The guard takes it back when the block ends, so later
        // changes of the value do not look like picks of an end.
        m_chosenEnd = end;
        const ScopeGuard chosen([this] { m_chosenEnd = Ends::None; });
        SetValue(minute);
    }
    // For example, choosing minute 1500 with a maximum of 1440 stores 1440 and logs a difference
    // of -60.
    if (stored != minute && Log)
        Log(QStringLiteral("Timeline scrubbing: value drifted from %1 to %2 = %3 difference")
                .arg(minute)
                .arg(stored)
                .arg(stored - minute));
}

std::optional<Date> tbTimelineSlider::CaptureUnder(int x, int y) const
{
    // The answer is empty where no capture can be named: no track width yet, no captures after
    // entry 0, or a vertical slider, on which no marks are drawn.
    if (GraphicsWidth == 0 || !Images || Images->size() < 2 || !ControlHorizontal())
        return std::nullopt;
    const double bufferX = BufferPixelOfPointer(double(x));
    // Over a single knob the end found by Repaint decides, since the knob hides the track below it
    // and a click there means that end. Elsewhere the position itself is tested.
    const Ends end = mType == Single && OnKnob(x, y) ? m_knobEnd : EndAt(bufferX);
    switch (end) {
    case Ends::First: return (*Images)[1].Time();
    case Ends::Last: return Images->back().Time();
    case Ends::None: break;
    }
    const double span = double(mMaximum - mMinimum);
    // The minute a click would choose (as FindValue), then the last capture
    // at or before it, as the browser shows for that minute.
    qint64 minute = Images->back().Minute();
    for (size_t i = 1; i < Images->size(); ++i) {
        const qint64 m = (*Images)[i].Minute();
        // This must stay in step with the mark computed in FindValue, or the tooltip would name
        // another capture than a click selects. A span of 0 puts every mark at 0 instead of
        // dividing by it.
        const double mark = span > 0 ? std::trunc(GraphicsWidth / span * double(m - mMinimum)) : 0;
        if (bufferX < mark) {
            minute = m;
            break;
        }
    }
    // Compared to the second as the browser does: a capture later in the
    // minute comes after second 0 of it and is not the one shown.
    std::optional<Date> found;
    for (size_t i = 1; i < Images->size(); ++i) {
        // With minute 600 chosen, a capture at 600.5 ends the search and the one before it is
        // returned. Stopping at the first later capture relies on the list being in time order.
        if (CaptureTime::FractionalMinute((*Images)[i].Seconds) > double(minute))
            break;
        // An entry without a time is passed over and the earlier find kept. If nothing was found,
        // the result is empty.
        if ((*Images)[i].Time())
            found = (*Images)[i].Time();
    }
    return found;
}

QString tbTimelineSlider::CaptureTooltip(int x, int y) const
{
    const std::optional<Date> when = CaptureUnder(x, y);
    // An empty string is the sign for event() to hide the tip.
    return when ? when->SQLDateTime() : QString();
}

bool tbTimelineSlider::event(QEvent *event)
{
    // Tooltip requests are answered here and reported as handled, so QWidget's own tooltip
    // handling does not run. The text depends on the pointer position, which one fixed tooltip
    // could not offer.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = CaptureTooltip(help->pos().x(), help->pos().y());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void tbTimelineSlider::MouseEnter()
{
    // Drags and repeated steps act while this flag is set. During a press mouseMoveEvent keeps it
    // current as well.
    m_isMouseOver = true;
}

void tbTimelineSlider::MouseExit()
{
    m_isMouseOver = false;
    QToolTip::hideText();
}

bool tbTimelineSlider::OnKnob(int x, int y) const
{
    // Knob rectangles are in buffer points; the pointer is brought there.
    const double bx = BufferPointOfPointer(x);
    // Both edges count as inside. The height needs no mapping because paintEvent stretches the
    // buffer over the full height and leaves margins at the sides alone. Repaint has already
    // divided the rectangle by the scale factor.
    return SliderX <= bx && bx <= SliderX + SliderW && SliderY <= y && y <= SliderY + SliderH;
}

bool tbTimelineSlider::MouseDown(int x, int y, bool contextual)
{
    m_pressed = true;
    m_pointerX = x;
    m_pointerY = y;
    m_knobDragged = false;
    // A contextual press takes hold of neither knob.
    if (!contextual) {
        const double bx = BufferPointOfPointer(x);
        // The low knob is tested first, so it is the one taken where the two knobs of a range
        // overlap.
        if (OnKnob(x, y))
            m_mouseOnKnob = true;
        else if (mType == Range && SliderXHigh <= bx && bx <= SliderXHigh + SliderW
                 && SliderYHigh <= y && y <= SliderYHigh + SliderH)
            m_mouseOnKnobHigh = true;
    }
    if (!m_mouseOnKnob && !m_mouseOnKnobHigh) {
        // Integer arithmetic gives 10000 / 60 = 166, plus 1 is 167 ms before the first step.
        // RepeatStep then shortens the interval.
        m_repeat.setInterval(10 * 1000 / 60 + 1);
        m_repeat.start();
    }
    return true;
}

// Follows a pressed pointer. The position is recorded even when no knob is held, because
// RepeatStep steers by it while the track is pressed.
void tbTimelineSlider::MouseDrag(int x, int y)
{
    // Left of the control counts as its left edge.
    if (x < 0)
        x = 0;
    m_pointerX = x;
    m_pointerY = y;
    if (m_isMouseOver && (m_mouseOnKnob || m_mouseOnKnobHigh)) {
        // A move event at the same spot would set the same value and emit ValueChange again.
        if (x == m_lastDragX && y == m_lastDragY)
            return;
        if (mType == Single) {
            // A single knob does not slide freely: it jumps to captures, through the same search
            // as a click in the track.
            FindValue(BufferPixelOfPointer(x));
        } else {
            const double span = double(mMaximum - mMinimum);
            qint64 v;
            // With a width of 200 and a range of 0 to 100, x = 50 gives 25. A vertical slider
            // grows upwards, so the share is taken off the maximum: y = 0 gives the maximum and y
            // = height the minimum.
            if (ControlHorizontal())
                v = qint64(std::trunc(double(x) / width() * span + mMinimum));
            else
                v = qint64(std::trunc(double(mMaximum + mMinimum)
                                      - (double(y) / height() * span + mMinimum)));
            // The setters clamp, so a dragged bound stops at the other bound instead of crossing
            // it.
            if (m_mouseOnKnobHigh)
                SetValueHigh(v);
            else
                SetValueLow(v);
        }
        m_lastDragX = x;
        m_lastDragY = y;
        // Tells MouseUp that this press was a drag, so releasing a knob at an end is not taken for
        // a click on it.
        m_knobDragged = true;
    }
}

// One tick of a press held in the track. The timer stops itself here once the press is over or
// turns out to hold a knob.
void tbTimelineSlider::RepeatStep()
{
    if (!m_pressed || m_mouseOnKnob || m_mouseOnKnobHigh) {
        m_repeat.stop();
        return;
    }
    m_repeat.setInterval(100);
    // Leaving the control pauses the steps but keeps the timer running, so they go on when the
    // pointer returns with the button still down.
    if (!m_isMouseOver)
        return;
    // Uses the latest pointer position, so moving a held press along the track takes the value
    // with it.
    if (mType == Single)
        FindValue(BufferPixelOfPointer(m_pointerX));
    else if (mType == Range)
        StepRange(m_pointerX, m_pointerY, mSmallChange);
    // Paints at once instead of waiting for the event loop: StepRange compares the pointer with
    // the knob positions of the last paint, and the next tick needs the new ones.
    repaint();
    // The held press has done its work, so MouseUp must not add a click step on top.
    m_didSmallChange = true;
}

void tbTimelineSlider::MouseUp(int x, int y)
{
    m_repeat.stop();
    // A short click in the track takes effect here, on release. It moves a range by mClickChange,
    // where held steps use mSmallChange.
    if (!m_mouseOnKnob && !m_mouseOnKnobHigh && !m_didSmallChange) {
        if (mType == Single)
            FindValue(BufferPixelOfPointer(x));
        else if (mType == Range)
            StepRange(x, y, mClickChange);
        update();
    } else if (m_mouseOnKnob && !m_knobDragged && mType == Single && rect().contains(x, y)
        && m_knobEnd != Ends::None && Images && Images->size() > 1) {
        // The knob at an end covers that end of the track: a click on it
        // means the end, as a click beside it would.
        SettleOn(m_knobEnd == Ends::First ? (*Images)[1].Minute() : Images->back().Minute(), m_knobEnd);
    }
    // Cleared last, since the branches above still read these flags to tell a click from a drag or
    // a held press.
    m_pressed = false;
    m_didSmallChange = false;
    m_mouseOnKnob = false;
    m_mouseOnKnobHigh = false;
}

// Moves one bound of a range by a step, depending on where the pointer lies among the knobs:
// outside them the range widens, between them the nearer bound moves inwards.
void tbTimelineSlider::StepRange(int x, int y, qint64 step)
{
    if (ControlHorizontal()) {
        // With knobs at 40 and 100, each 16 wide, the middle is 70. A pointer at 120 raises the
        // high bound, 80 lowers it, 60 raises the low bound and 30 lowers it. The order of the
        // tests matters, because 120 is also right of the middle; exactly 70 moves nothing.
        const double m = SliderX + (SliderXHigh - SliderX) / 2.0;
        if (x > SliderXHigh + SliderW)
            SetValueHigh(mValueHigh + step);
        else if (x > m)
            SetValueHigh(mValueHigh - step);
        else if (x < SliderX)
            SetValueLow(mValueLow - step);
        else if (x < m)
            SetValueLow(mValueLow + step);
    } else {
        // Values grow upwards here, so the high knob has the smaller y. With the high knob at 20
        // and the low one at 80 the middle is 20 + 30 = 50; above 20 the high bound rises, and
        // between 20 and 50 it falls.
        const double n = SliderYHigh - (SliderYHigh - SliderY) / 2.0;
        if (y < SliderYHigh)
            SetValueHigh(mValueHigh + step);
        else if (y < n)
            SetValueHigh(mValueHigh - step);
        else if (y < SliderY && y > SliderYHigh + (SliderYHigh - SliderY) / 2.0)
            SetValueLow(mValueLow + step);
        else if (y > SliderY + SliderH)
            SetValueLow(mValueLow - step);
    }
}

void tbTimelineSlider::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseDown(p.x(), p.y(), event->button() == Qt::RightButton);
    event->accept();
}

void tbTimelineSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so the flag is
    // worked out below from the position, before MouseDrag reads it.
    if (!m_pressed)
        return;
    const QPoint p = event->position().toPoint();
    // The pointer is over the control while it lies inside it.
    m_isMouseOver = rect().contains(p);
    MouseDrag(p.x(), p.y());
}

void tbTimelineSlider::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseUp(p.x(), p.y());
}

void tbTimelineSlider::enterEvent(QEnterEvent *)
{
    MouseEnter();
}

void tbTimelineSlider::leaveEvent(QEvent *)
{
    MouseExit();
}

// ---------------------------------------------------------------- painting

double tbTimelineSlider::ScaleFactor() const
{
    // A positive override replaces the screen's ratio everywhere: in the buffer size, in the looks
    // and in the conversion back to points.
    if (m_scaleOverride > 0)
        return m_scaleOverride;
    return devicePixelRatioF();
}

bool tbTimelineSlider::BufferHorizontal() const
{
    // A square buffer counts as vertical, as does having no buffer. Repaint and the looks compare
    // H < W in the same way, and the two must agree.
    return picBuffer && picBuffer->Height() < picBuffer->Width();
}

// Renders the slider at device resolution. The buffer is kept between paints and replaced when its
// size changes, for instance when the window moves to a screen with another ratio.
QImage tbTimelineSlider::RenderBuffer()
{
    const double sf = ScaleFactor();
    const int w = Trunc(width() * sf);
    const int h = Trunc(height() * sf);
    if (!picBuffer || picBuffer->Width() != w || picBuffer->Height() != h)
        picBuffer = MaskedPicture::New(w, h, MaskedPicture::Kind::Masked, QStringLiteral("buffer"));
    // MaskedPicture::New gives nothing for an empty or oversized control. The null image returned
    // then makes paintEvent draw no slider.
    if (!picBuffer)
        return QImage();
    Repaint();
    return picBuffer->Composite();
}

void tbTimelineSlider::paintEvent(QPaintEvent *)
{
    // Without any captures the control stays blank and the knob rectangles keep their former
    // values.
    if (!Images || Images->empty())
        return;
    // The control is transparent: what lies behind it shows around the
    // track and the knob.
    QPainter painter(this);
    // Names the stage reached, for the log line below: 130 while rendering, 140 while drawing the
    // result, 160 for the tracking frame. The numbers are labels and do not follow the lines of
    // this file.
    int marker = 130;
    try {
        const QImage shown = RenderBuffer();
        marker = 140;
        if (!shown.isNull()) {
            // The buffer is as wide as the control but shown 10 points narrower, so it is scaled
            // even on a plain screen; smoothing keeps marks from dropping out.
            // BufferPointOfPointer must use the same margins.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(5, 0, width() - 10, height()), shown,
                              QRectF(0, 0, shown.width(), shown.height()));
        }
        marker = 160;
        if (m_VisualTracking) {
            painter.setPen(QColor(0xFF, 0, 0));
            // A one-pixel pen draws a rectangle one pixel larger than its size, hence the - 1 to
            // frame the area of the knob.
            painter.drawRect(SliderX, SliderY, SliderW - 1, SliderH - 1);
        }
    } catch (const std::exception &error) {
        // The exception ends here, as it must not travel on into Qt's event handling.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        if (second != g_lastPaintErrorSecond) {
            g_lastPaintErrorSecond = second;
            if (Log)
                Log(QStringLiteral("TimeLine Paint error at line %1: %2")
                        .arg(marker)
                        .arg(QString::fromUtf8(error.what())));
        }
    }
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider()
{
    // A style without a case gives no picture, which Repaint turns into an exception because it
    // needs the knob's size.
    switch (mStyle) {
    case IndieDark: return DrawSlider_IndieDark();
    case Soft: return DrawSlider_Soft();
    case AquaRound: return DrawSlider_AquaRound();
    case GraphiteRound: return DrawSlider_GraphiteRound();
    case AquaPoint: return DrawSlider_AquaPoint();
    case GraphitePoint: return DrawSlider_GraphitePoint();
    case LightHandles: return DrawSlider_LightHandles();
    case ModernDark: return DrawSlider_ModernDark();
    case BlueSky: return DrawSlider_BlueSky();
    default: return nullptr;
    }
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack()
{
    // LightHandles has a knob of its own but borrows the GraphitePoint track. Unlike a missing
    // knob, a missing track is accepted: Repaint then shows the knob alone.
    switch (Style()) {
    case IndieDark: return DrawTrack_IndieDark();
    case Soft: return DrawTrack_Soft();
    case AquaRound: return DrawTrack_AquaRound();
    case GraphiteRound: return DrawTrack_GraphiteRound();
    case AquaPoint: return DrawTrack_AquaPoint();
    case GraphitePoint:
    case LightHandles: return DrawTrack_GraphitePoint();
    case ModernDark: return DrawTrack_ModernDark();
    case BlueSky: return DrawTrack_BlueSky();
    default: return nullptr;
    }
}

// Builds the whole picture in a fixed order: clear, knob and its position, track, knob again,
// conversion to points. The track looks read the knob rectangles to know how far to fill, so the
// knob has to be placed before DrawTrack runs. Throws if there is no buffer or no knob picture.
void tbTimelineSlider::Repaint()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    MaskedPicture &buffer = *picBuffer;
    const int W = buffer.Width();
    const int H = buffer.Height();
    const bool horizontal = H < W;
    {
        // Whitening the mask is enough to clear the buffer: the old pixels remain, but nothing of
        // them shows until a knob or track darkens the mask there again.
        auto mask = buffer.MaskGraphics();
        mask->SetForeColor(kWhite);
        mask->FillRect(0, 0, W, H);
    }
    const std::shared_ptr<MaskedPicture> knob = DrawSlider();
    if (!knob)
        throw NilObjectException(QStringLiteral("no knob picture for style %1").arg(mStyle));
    // From here to the end of the function the Slider members hold buffer pixels, not points. The
    // fresh size also undoes the division made by the previous paint.
    SliderH = knob->Height();
    SliderW = knob->Width();
    const int cx = Trunc(W / 2.0 - SliderW / 2.0);
    const int cy = Trunc(H / 2.0 - SliderH / 2.0);
    const double span = double(mMaximum - mMinimum);
    auto position = [&](qint64 v) {
        // Maps a value to the knob's left or top edge, leaving room for the knob itself. With W =
        // 416 and a knob 16 wide, the middle of the range lands on 400 * 0.5 = 200, and the
        // maximum on 400, flush with the right edge.
        const double f = double(v - mMinimum) / span;
        if (horizontal)
            return Trunc((W - SliderW) * f);
        // Counted from the bottom: with H = 216 and a knob 16 high, a quarter of the range gives
        // 216 - 50 - 16 = 150. The two tests after it keep the knob inside the buffer when a value
        // lies outside the range.
        int p = H - Trunc((H - SliderH) * f) - SliderH;
        if (H < p + SliderH)
            p = H - SliderH;
        if (p < 0)
            p = 0;
        return p;
    };
    QVector<QPoint> places;
    m_knobEnd = Ends::None;
    if (mType == Single) {
        const int p = position(mValue);
        // Compared in pixels, not values. With 400 pixels of travel for 1440 minutes, the values 0
        // to 3 all draw the knob at pixel 0 and all count as the first end, which is what the user
        // sees.
        if (p == position(mMinimum))
            m_knobEnd = Ends::First;
        else if (p == position(mMaximum))
            m_knobEnd = Ends::Last;
        places << (horizontal ? QPoint(p, cy) : QPoint(cx, p));
        SliderX = places[0].x();
        SliderY = places[0].y();
    } else if (mType == Range) {
        const int low = position(mValueLow);
        const int high = position(mValueHigh);
        if (horizontal) {
            places << QPoint(low, cy) << QPoint(high, cy);
            // Both knobs of a range lie on the same centre line, so just the coordinate along the
            // slider differs.
            SliderY = SliderYHigh = cy;
            SliderX = low;
            SliderXHigh = high;
        } else {
            places << QPoint(cx, low) << QPoint(cx, high);
            SliderY = low;
            SliderYHigh = high;
            SliderX = SliderXHigh = cx;
        }
    }
    // Worked out once, since the knob is drawn twice and a range has two of them.
    const QImage knobShown = knob->Composite();
    // Masked by its own grey, the knob's shape darkens the buffer's mask where the knob is opaque
    // and leaves the mask around its outline alone.
    const QImage knobArea = MaskedPicture::MaskedMask(knob->OpaqueArea());
    auto drawKnobs = [&]() {
        auto pixels = buffer.Graphics();
        auto mask = buffer.MaskGraphics();
        for (const QPoint &at : places) {
            pixels->DrawPicture(knobShown, at.x(), at.y());
            mask->DrawPicture(knobArea, at.x(), at.y());
        }
    };
    // The knob is drawn before and after the track. Where it stands out beyond the track, its soft
    // edge is laid down twice and gets firmer: by ordinary blending, a mask grey of 128 on white
    // comes out near 192 after one pass and near 160 after two.
    drawKnobs();
    if (const std::shared_ptr<MaskedPicture> track = DrawTrack()) {
        // Centres the track: 6 pixels in a height of 30 start at 12. Along the slider the track is
        // as long as the buffer and starts at 0, so knob positions hold for both.
        const int tx = Trunc(W / 2.0 - track->Width() / 2.0);
        const int ty = Trunc(H / 2.0 - track->Height() / 2.0);
        auto pixels = buffer.Graphics();
        pixels->DrawPicture(track->Composite(), tx, ty);
        // Inside the track's rectangle the buffer's mask becomes the track's.
        QPainter maskPainter(&buffer.Mask());
        // Source mode copies instead of blending, so the track's white corners replace what the
        // first knob pass left in the mask. The second pass then puts the knob back on top.
        maskPainter.setCompositionMode(QPainter::CompositionMode_Source);
        maskPainter.drawImage(tx, ty, track->OpaqueArea());
    }
    drawKnobs();
    const double sf = ScaleFactor();
    // Back to points for OnKnob, MouseDown and StepRange, rounding towards zero: at a scale of 2,
    // 201 becomes 100. Everything that needs buffer pixels has to run before this.
    SliderX = Trunc(SliderX / sf);
    SliderY = Trunc(SliderY / sf);
    SliderW = Trunc(SliderW / sf);
    SliderH = Trunc(SliderH / sf);
    if (mType == Range) {
        SliderXHigh = Trunc(SliderXHigh / sf);
        SliderYHigh = Trunc(SliderYHigh / sf);
    }
}

// ---------------------------------------------------------------- primitives

QColor tbTimelineSlider::Channels(double r, double g, double b)
{
    // Drops the fraction and limits the result to 0 to 255: 187.9 gives 187, 270 gives 255 and -10
    // gives 0. The colour arithmetic below can therefore overshoot freely.
    auto channel = [](double v) {
        const double t = std::trunc(v);
        return t < 0 ? 0 : (t > 255 ? 255 : int(t));
    };
    return QColor(channel(r), channel(g), channel(b));
}

QColor tbTimelineSlider::Darken(const QColor &c, int amount)
{
    // Darkening 0x8ABBEE by 100 gives 38, 87, 138. A channel that reaches 0 stays there, so strong
    // changes also shift the hue.
    return Channels(c.red() - amount, c.green() - amount, c.blue() - amount);
}

QColor tbTimelineSlider::Lighten(const QColor &c, int amount)
{
    // Lightening 0x8ABBEE by 60 gives 198, 247, 255, with blue held at its limit.
    return Channels(c.red() + amount, c.green() + amount, c.blue() + amount);
}

// Fills the surface line by line with a blend of two colours. Mind the direction: first belongs to
// the bottom or right edge, second to the top or left. vertical means that the colour changes from
// top to bottom. The surface keeps the last colour used.
void tbTimelineSlider::DrawGradient(GraphicsSurface &g, const QColor &first, const QColor &second,
                                    bool vertical)
{
    const int H = g.Height();
    const int W = g.Width();
    const int length = vertical ? H : W;
    if (length <= 0)
        return;
    for (int n = length; n >= 0; --n) {
        // At n = length the weights are 0 and 1, at half the length 0.5 each, and at n = 0 second
        // stands alone.
        const double a = double(length - n) / length;
        const double b = double(n) / length;
        g.SetForeColor(Channels(second.red() * a + first.red() * b,
                                second.green() * a + first.green() * b,
                                second.blue() * a + first.blue() * b));
        if (vertical)
            g.DrawLine(0, n, W, n);
        else
            g.DrawLine(n, 0, n, H);
    }
}

void tbTimelineSlider::DrawOvalGradient(GraphicsSurface &g, const QColor &first,
                                        const QColor &second, double x, double y, bool fill)
{
    const int W = g.Width();
    const int H = g.Height();
    if (H <= 0)
        return;
    if (fill) {
        g.SetForeColor(second);
        g.FillRect(0, 0, W, H);
    }
    // Paints ovals from the outside in, each one pixel smaller on every side and covering the
    // middle of the one before. The surface's height sets the number of rings.
    for (int i = 0; i <= H / 2.0; ++i) {
        // The weights do not add up to 1. With H = 20 the outer ring has 1 and 0, the innermost
        // 0.5 and 1, so the centre is brighter than either colour and Channels caps it.
        const double a = double(H - i) / H;
        const double b = i / (H / 2.0);
        g.SetForeColor(Channels(second.red() * a + first.red() * b,
                                second.green() * a + first.green() * b,
                                second.blue() * a + first.blue() * b));
        g.FillOval(x + i, y + i, W - 2 * i, H - 2 * i);
    }
}

// Colours the part of the track that stands for the value. The Slider members are still buffer
// pixels at this point, and they fit the track's own coordinates because it is as long as the
// buffer.
void tbTimelineSlider::FillTrack(GraphicsSurface &g)
{
    const double W = g.Width();
    const double H = g.Height();
    if (H < W) {
        // A single value fills from the start to the knob's centre: a knob at 100, 16 wide, gives
        // 108. A range runs from the low knob's centre to the right edge of the high knob.
        if (mType == Single)
            g.FillRect(0, 0, SliderX + SliderW / 2.0, H);
        else if (mType == Range)
            g.FillRect(SliderX + SliderW / 2.0, 0, (SliderXHigh - SliderX) + SliderW / 2.0, H);
    } else {
        // A vertical track fills from the knob downwards. The rectangle reaches past the surface,
        // and what lies outside is cut off.
        if (mType == Single)
            g.FillRect(0, SliderY + SliderH / 2.0, W, H);
        else if (mType == Range)
            g.FillRect(0, SliderYHigh + SliderH / 2.0, W, (SliderY - SliderYHigh) + SliderH / 2.0);
    }
}

// Like FillTrack, but with a gradient: the stretch is built as a picture of its own, so that the
// colours run across just that piece, and is then drawn at its place.
void tbTimelineSlider::FillTrackWithGradiant(GraphicsSurface &g, const QColor &first,
                                             const QColor &second)
{
    const int W = g.Width();
    const int H = g.Height();
    const bool horizontal = H < W;
    int pw, ph;
    double px, py;
    if (mType == Single) {
        if (horizontal) {
            pw = Trunc(SliderX + SliderW / 2.0);
            ph = H;
            px = 0;
            py = 0;
        } else {
            pw = W;
            // The height is what lies below the knob's centre, and py is derived from the
            // truncated height, so the piece ends exactly at the bottom.
            ph = Trunc(H - (SliderY + SliderH / 2.0));
            px = 0;
            py = H - ph;
        }
    } else if (horizontal) {
        pw = SliderXHigh - SliderX;
        ph = H;
        px = SliderX + SliderW / 2.0;
        py = 0;
    } else {
        pw = W;
        ph = Trunc(SliderY - SliderYHigh + SliderH / 2.0);
        px = 0;
        py = SliderYHigh + SliderH / 2.0;
    }
    const auto picture = MaskedPicture::New(pw, ph, MaskedPicture::Kind::Masked,
                                            QStringLiteral("valueStretch"));
    // Happens when the stretch has no extent, as with both bounds of a range on the same pixel;
    // then there is nothing to fill.
    if (!picture)
        return;
    {
        auto pg = picture->Graphics();
        // The gradient runs across the track's thickness, not along it, hence the orientation as
        // the vertical argument.
        DrawGradient(*pg, first, second, horizontal);
    }
    g.DrawPicture(picture->Composite(), px, py);
}

void tbTimelineSlider::FillDiamond(GraphicsSurface &g)
{
    const int W = g.Width();
    const int H = g.Height();
    // Integer halves keep the corners on whole pixels: a width of 17 puts the top and bottom
    // corners at 8.
    const int halfW = W / 2;
    const int halfH = H / 2;
    g.FillPolygon({QPointF(halfW, 0), QPointF(0, halfH), QPointF(halfW, H), QPointF(W, halfH)});
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::Draw_Border_Shadow(int width)
{
    auto picture = MaskedPicture::New(width, 3, MaskedPicture::Kind::Masked, QStringLiteral("shadow"));
    if (!picture)
        return nullptr;
    {
        auto g = picture->Graphics();
        g->SetForeColor(Hex(0x4B4B4B));
        g->FillRect(0, 0, width, 3);
    }
    auto m = picture->MaskGraphics();
    // The picture has one flat colour and the mask makes the fade: the greys 100, 150 and 200 give
    // alpha 155, 105 and 55, weaker with every row.
    const unsigned greys[] = {0x646464, 0x969696, 0xC8C8C8};
    for (int row = 0; row < 3; ++row) {
        m->SetForeColor(Hex(greys[row]));
        m->DrawLine(0, row, picture->Width(), row);
    }
    return picture;
}

// ---------------------------------------------------------------- point looks

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_AquaPoint()
{
    return PointKnob(Hex(0x8ABBEE), Hex(0xE6F0FC));
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_GraphitePoint()
{
    return PointKnob(Hex(0x969696), Hex(0x969696));
}

// Builds the pointed knob: two gradient halves, then the border lines, and last the mask that cuts
// out the shape. b1 and b2 are lightened or darkened to give the shading.
std::shared_ptr<MaskedPicture> tbTimelineSlider::PointKnob(const QColor &b1, const QColor &b2)
{
    const double sf = ScaleFactor();
    const bool horizontal = ControlHorizontal();
    // 16 by 18 points for a horizontal slider, swapped for a vertical one. The border and mask
    // functions repeat these sizes and have to change with them.
    const int kw = horizontal ? Trunc(16 * sf) : Trunc(18 * sf);
    const int kh = horizontal ? Trunc(18 * sf) : Trunc(16 * sf);
    auto knob = MaskedPicture::New(kw, kh, MaskedPicture::Kind::Masked, QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const int W = knob->Width(), H = knob->Height();
    auto half = horizontal
        ? MaskedPicture::New(W, Trunc(H / 2.0), MaskedPicture::Kind::Masked, QStringLiteral("half"))
        : MaskedPicture::New(Trunc(W / 2.0), H, MaskedPicture::Kind::Masked, QStringLiteral("half"));
    // One picture serves both halves: it is filled and drawn as the lower or right half, then
    // filled again for the other. The inner blocks end each surface on it before the picture is
    // read. If it could not be made, the knob still gets its border and mask.
    if (half) {
        {
            auto hg = half->Graphics();
            DrawGradient(*hg, Lighten(b1, 60), Darken(b2, 60), horizontal);
        }
        {
            auto kg = knob->Graphics();
            if (horizontal)
                kg->DrawPicture(half->Composite(), 0, H / 2.0);
            else
                kg->DrawPicture(half->Composite(), W / 2.0, 0);
        }
        {
            auto hg = half->Graphics();
            // With both colours at grey 150 on a horizontal slider, the upper half runs from 255
            // at the top to 90 in the middle, and the lower half from 90 to 210 at the bottom, so
            // the halves meet in the same shade.
            DrawGradient(*hg, Darken(b1, 60), Lighten(b2, 110), horizontal);
        }
        auto kg = knob->Graphics();
        kg->DrawPicture(half->Composite(), 0, 0);
    }
    if (auto border = DrawSlider_AquaPoint_Border()) {
        auto kg = knob->Graphics();
        kg->DrawPicture(border->Composite(), 0, 0);
    }
    if (auto mask = DrawSlider_AquaPoint_Mask())
        knob->SetMask(*mask);
    return knob;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_AquaPoint_Border()
{
    const double sf = ScaleFactor();
    const bool horizontal = ControlHorizontal();
    auto border = MaskedPicture::New(horizontal ? Trunc(16 * sf) : Trunc(18 * sf),
                                     horizontal ? Trunc(18 * sf) : Trunc(16 * sf),
                                     MaskedPicture::Kind::Masked, QStringLiteral("border"));
    if (!border)
        return nullptr;
    const double W = border->Width(), H = border->Height();
    const double arc = 4 * sf / 2.0;
    {
        auto g = border->Graphics();
        // The border is black all over; its mask alone decides where lines appear. Grey 100 there
        // gives a strong line, grey 200 a faint one just inside it.
        g->SetForeColor(kBlack);
        g->FillRect(0, 0, W, H);
    }
    auto m = border->MaskGraphics();
    m->SetForeColor(kWhite);
    m->FillRect(-1, -1, W + 2, H + 2);
    m->SetForeColor(kGrey200);
    m->DrawRoundRect(1, 1, W - 2, H - 2, arc, arc);
    m->SetForeColor(kGrey100);
    m->DrawRoundRect(0, 0, W, H, arc, arc);
    if (horizontal) {
        m->SetForeColor(kWhite);
        // Wipes the lower half of the rounded outline and replaces it with two slanting lines that
        // meet at the bottom centre. With H = 18 the wipe starts at row 10, just below the level
        // where the slants begin.
        m->FillRect(0, H / 2 + 1, W, H / 2);
        m->SetForeColor(kGrey100);
        m->DrawLine(0, H / 2, W / 2, H);
        m->DrawLine(W / 2, H, W - 1, H / 2);
    } else {
        m->SetForeColor(kWhite);
        // The same for a vertical slider, with the point at the right.
        m->FillRect(W / 2 + 1, 0, W / 2, H);
        m->SetForeColor(kGrey100);
        m->DrawLine(W / 2, 0, W, H / 2);
        m->DrawLine(W, H / 2, W / 2, H - 1);
    }
    return border;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_AquaPoint_Mask()
{
    const double sf = ScaleFactor();
    const bool horizontal = ControlHorizontal();
    auto mask = MaskedPicture::New(horizontal ? Trunc(16 * sf) : Trunc(18 * sf),
                                   horizontal ? Trunc(18 * sf) : Trunc(16 * sf),
                                   MaskedPicture::Kind::Masked, QStringLiteral("shape"));
    if (!mask)
        return nullptr;
    const double W = mask->Width(), H = mask->Height();
    const double arc = 4 * sf / 2.0;
    // The shape goes into the pixels, not into this picture's own mask, because SetMask takes the
    // pixels.
    auto g = mask->Graphics();
    g->SetForeColor(kWhite);
    g->FillRect(-1, -1, W + 2, H + 2);
    g->SetForeColor(kBlack);
    // The diamond supplies the point, and the rounded rectangle over the upper or left half fills
    // in its two corners there. Together they match the lines of the border.
    FillDiamond(*g);
    if (horizontal)
        g->FillRoundRect(0, 0, W, H / 2, arc, arc);
    else
        g->FillRoundRect(0, 0, W / 2, H, arc, arc);
    return mask;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack_AquaPoint()
{
    return PointTrack(Hex(0x8ABBEE));
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack_GraphitePoint()
{
    return PointTrack(Hex(0x969696));
}

void tbTimelineSlider::DrawOutlineLayer(MaskedPicture &track, const QColor &light,
                                        const QColor &dark, double arc)
{
    const int W = track.Width(), H = track.Height();
    auto layer = MaskedPicture::New(W, H, MaskedPicture::Kind::Masked, QStringLiteral("outline"));
    if (!layer)
        return;
    {
        auto g = layer->Graphics();
        DrawGradient(*g, light, dark, H < W);
    }
    {
        // Everything but the rounded line is transparent, so drawing the layer puts a shaded
        // outline on the track and leaves the inside as it was.
        auto m = layer->MaskGraphics();
        m->SetForeColor(kWhite);
        m->FillRect(0, 0, W, H);
        m->SetForeColor(kBlack);
        // arc is a diameter and is halved here. Callers pass 5 or 15 to match the radii of 2.5 and
        // 7.5 in their track masks; a mismatch would let the outline stray from the corners.
        m->DrawRoundRect(0, 0, W, H, arc / 2.0, arc / 2.0);
    }
    auto g = track.Graphics();
    g->DrawPicture(layer->Composite(), 0, 0);
}

// Makes a white track as long as the buffer, with rounded ends in its mask. It reads picBuffer
// without a test, so callers check it first.
std::shared_ptr<MaskedPicture> tbTimelineSlider::NewTrack(int thickness)
{
    auto track = BufferHorizontal()
        ? MaskedPicture::New(picBuffer->Width(), thickness, MaskedPicture::Kind::Masked, QStringLiteral("track"))
        : MaskedPicture::New(thickness, picBuffer->Height(), MaskedPicture::Kind::Masked, QStringLiteral("track"));
    if (!track)
        return nullptr;
    const int W = track->Width(), H = track->Height();
    auto m = track->MaskGraphics();
    m->SetForeColor(kWhite);
    m->FillRect(0, 0, W, H);
    m->SetForeColor(kBlack);
    m->FillRoundRect(0, 0, W, H, 2.5, 2.5);
    return track;
}

void tbTimelineSlider::DrawTrackOutline(MaskedPicture &track, double arc)
{
    // The lighter colour comes first and so lands on the bottom or right side, the darker one on
    // the top or left.
    if (mUseDefaultColors)
        DrawOutlineLayer(track, Hex(0xFFFFFF), Hex(0x7D7D7D), arc);
    else
        DrawOutlineLayer(track, Lighten(mTrackBorderColor, 25), Darken(mTrackBorderColor, 25), arc);
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::PointTrack(const QColor &defaultValue)
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    auto track = NewTrack(Trunc(6 * ScaleFactor()));
    if (!track)
        return nullptr;
    const double W = track->Width(), H = track->Height();
    {
        auto g = track->Graphics();
        g->SetForeColor(mUseDefaultColors ? Hex(0xC8C8C8) : mTrackBGColor);
        g->FillRect(0, 0, W, H);
        // The value colour goes over the background and the outline over both; in another order
        // the square fill would cover the outline.
        g->SetForeColor(mUseDefaultColors ? defaultValue : mValueColor);
        FillTrack(*g);
    }
    DrawTrackOutline(*track, 5);
    return track;
}

// ---------------------------------------------------------------- round looks

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_AquaRound()
{
    // The round looks differ in their default colours; with custom colours this one and
    // GraphiteRound give the same knob.
    if (mUseDefaultColors)
        return RoundKnob(Hex(0x8ABBEE), Hex(0xE6F0FC), Hex(0xCAF5FC), Hex(0x8ABBEE), Hex(0x000000));
    return RoundKnob(Lighten(mSliderBGColor, 35), mSliderBGColor, mSliderBGColor,
                     Lighten(mSliderBGColor, 25), mSliderBorderColor);
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_GraphiteRound()
{
    if (mUseDefaultColors)
        return RoundKnob(Hex(0x969696), Hex(0xC8C8C8), Hex(0x646464), Hex(0x7D7D7D), Hex(0x646464));
    return RoundKnob(Lighten(mSliderBGColor, 35), mSliderBGColor, mSliderBGColor,
                     Lighten(mSliderBGColor, 25), mSliderBorderColor);
}

// A round knob from two gradients. As DrawGradient puts its first colour at the bottom, k2 is the
// top of the upper half and k1 its lower edge, while k4 begins the lower half and k3 ends it. k5
// is the outline.
std::shared_ptr<MaskedPicture> tbTimelineSlider::RoundKnob(const QColor &k1, const QColor &k2,
                                                           const QColor &k3, const QColor &k4,
                                                           const QColor &k5)
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    const int bw = picBuffer->Width(), bh = picBuffer->Height();
    // Leaves 6 buffer pixels beside the knob, whatever the scale: a short side of 30 gives 24. At
    // 6 or less no knob can be made, and Repaint throws.
    const int s = (bh < bw ? bh : bw) - 6;
    auto knob = MaskedPicture::New(s, s, MaskedPicture::Kind::Masked, QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const int h = s / 2;
    auto upper = MaskedPicture::New(s, h, MaskedPicture::Kind::Masked, QStringLiteral("upper"));
    auto lower = MaskedPicture::New(s, h, MaskedPicture::Kind::Masked, QStringLiteral("lower"));
    if (upper) {
        auto g = upper->Graphics();
        DrawGradient(*g, k1, k2, true);
    }
    if (lower) {
        auto g = lower->Graphics();
        DrawGradient(*g, k3, k4, true);
    }
    {
        auto g = knob->Graphics();
        if (upper)
            g->DrawPicture(upper->Composite(), 0, 0);
        if (lower)
            g->DrawPicture(lower->Composite(), 0, h);
        // The white ring one pixel inside comes first, so the outline stays whole where the two
        // touch.
        g->SetForeColor(kWhite);
        g->DrawOval(1, 1, s - 2, s - 2);
        g->SetForeColor(k5);
        g->DrawOval(0, 0, s, s);
    }
    auto m = knob->MaskGraphics();
    m->SetForeColor(kWhite);
    m->FillRect(0, 0, s, s);
    m->SetForeColor(kBlack);
    m->FillOval(0, 0, s, s);
    // Half-grey rings over the black oval make its rim partly transparent, which softens the edge
    // against the background.
    m->SetForeColor(kHalf);
    m->DrawOval(0, 0, s, s);
    m->DrawOval(1, 1, s - 2, s - 2);
    return knob;
}

// ---------------------------------------------------------------- BlueSky and Soft

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_BlueSky()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    const double sf = ScaleFactor();
    const int bw = picBuffer->Width(), bh = picBuffer->Height();
    // Here the margin grows with the scale: a short side of 60 at scale 2 leaves 48.
    const int s = Trunc((bh < bw ? bh : bw) - 6 * sf);
    auto knob = MaskedPicture::New(s, s, MaskedPicture::Kind::Masked, QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const QColor body = mUseDefaultColors ? Hex(0x8ABBEE) : mSliderBGColor;
    const QColor lowerTop = mUseDefaultColors ? Hex(0x8ABBEE) : Lighten(mSliderBGColor, 25);
    const QColor lowerBottom = mUseDefaultColors ? Hex(0xCAF5FC) : mSliderBGColor;
    const QColor outline = mUseDefaultColors ? Darken(Hex(0x8ABBEE), 100) : mSliderBorderColor;
    {
        auto g = knob->Graphics();
        g->SetForeColor(body);
        g->FillRect(0, 0, s, s);
    }
    if (auto lower = MaskedPicture::New(s, s / 2, MaskedPicture::Kind::Masked, QStringLiteral("lower"))) {
        {
            auto lg = lower->Graphics();
            DrawGradient(*lg, lowerBottom, lowerTop, true);
        }
        auto g = knob->Graphics();
        g->DrawPicture(lower->Composite(), 0, s / 2.0);
    }
    const bool lying = ControlHorizontal();
    // The gloss is half as long again as the knob, 36 for a knob of 24, so that its curve passes
    // over the knob flatter than the knob's own.
    const int longSide = Trunc(s + s / 2.0);
    auto gloss = lying ? MaskedPicture::New(longSide, s, MaskedPicture::Kind::Masked, QStringLiteral("gloss"))
                       : MaskedPicture::New(s, longSide, MaskedPicture::Kind::Masked, QStringLiteral("gloss"));
    if (gloss) {
        {
            auto gg = gloss->Graphics();
            gg->SetForeColor(kWhite);
            if (lying)
                gg->DrawOval(0, 0, s, s);
            else
                gg->FillRect(0, 0, s, s);
        }
        {
            auto gm = gloss->MaskGraphics();
            gm->SetForeColor(kWhite);
            gm->FillRect(0, 0, s, s);
            // The rim gets grey 136, an alpha of 119, and towards the centre the grey rises to
            // white, which is transparent. The highlight is therefore strongest at its outer edge.
            DrawOvalGradient(*gm, Hex(0xEDEDED), Hex(0x888888), 0, 0, false);
        }
        auto g = knob->Graphics();
        // For a knob of 24 the offsets are -6 and -12: the gloss is centred across the knob and
        // half of it lies above, so its lower half covers the knob's upper half. A vertical slider
        // has the highlight on the left instead.
        if (lying)
            g->DrawPicture(gloss->Composite(), -s / 4.0, -s / 2.0);
        else
            g->DrawPicture(gloss->Composite(), -s / 2.0, -s / 4.0);
    }
    {
        auto g = knob->Graphics();
        // Drawn after the gloss, which would otherwise lighten the outline.
        g->SetForeColor(outline);
        g->DrawOval(0, 0, s, s);
    }
    auto m = knob->MaskGraphics();
    m->SetForeColor(kWhite);
    m->FillRect(0, 0, s, s);
    m->SetForeColor(kBlack);
    m->FillOval(0, 0, s, s);
    m->SetForeColor(kHalf);
    m->DrawOval(0, 0, s, s);
    m->DrawOval(sf, sf, s - 2 * sf, s - 2 * sf);
    return knob;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_Soft()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    const double sf = ScaleFactor();
    const bool horizontal = BufferHorizontal();
    // The knob is 32 points long and nearly as thick as the buffer, one pixel less, since the Soft
    // track fills the buffer completely.
    const int kw = horizontal ? Trunc(32 * sf) : picBuffer->Width() - 1;
    const int kh = horizontal ? picBuffer->Height() - 1 : Trunc(32 * sf);
    auto knob = MaskedPicture::New(kw, kh, MaskedPicture::Kind::Masked, QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const double W = knob->Width(), H = knob->Height();
    const double r = 15 * sf / 2.0;
    {
        auto m = knob->MaskGraphics();
        m->SetForeColor(kWhite);
        m->FillRect(0, 0, W, H);
        m->SetForeColor(kBlack);
        m->FillRoundRect(0, 0, W, H, r, r);
    }
    auto g = knob->Graphics();
    // The gradient runs from top to bottom in both orientations, with the first and darker colour
    // at the bottom.
    if (mUseDefaultColors)
        DrawGradient(*g, Hex(0x64646E), Hex(0xC8C8D2), true);
    else
        DrawGradient(*g, Darken(mSliderBGColor, 25), Lighten(mSliderBGColor, 25), true);
    g->SetForeColor(Hex(0x969696));
    // A lighter line one row lower goes first; the outline drawn next leaves it visible as a
    // bright edge below the top.
    g->DrawRoundRect(0, 1, W, H - 1, r, r);
    g->SetForeColor(mUseDefaultColors ? Hex(0x505050) : mSliderBorderColor);
    g->DrawRoundRect(0, 0, W, H, r, r);
    return knob;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack_BlueSky()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    auto track = NewTrack(Trunc(10 * ScaleFactor()));
    if (!track)
        return nullptr;
    const int W = track->Width(), H = track->Height();
    const QColor v = mUseDefaultColors ? Hex(0x3A90D9) : mValueColor;
    {
        auto g = track->Graphics();
        g->SetForeColor(mUseDefaultColors ? Hex(0x8ABBEE) : mTrackBGColor);
        g->FillRect(0, 0, W, H);
        g->SetForeColor(v);
        FillTrackWithGradiant(*g, Darken(v, 25), Lighten(v, 25));
        const bool lying = H < W;
        // A white veil over the upper or left third. It is an alpha picture because its opacity
        // comes from the colour it is filled with: 55 of 255, a little over a fifth. A track under
        // 3 pixels thick gives no picture, and the veil is left out.
        auto sheen = lying
            ? MaskedPicture::New(W, H / 3, MaskedPicture::Kind::Alpha, QStringLiteral("sheen"))
            : MaskedPicture::New(W / 3, H, MaskedPicture::Kind::Alpha, QStringLiteral("sheen"));
        if (sheen) {
            {
                auto sg = sheen->Graphics();
                sg->SetForeColor(QColor(255, 255, 255, 255 - 200));
                sg->FillRect(0, 0, sheen->Width(), sheen->Height());
            }
            g->DrawPicture(sheen->Composite(), 0, 0);
        }
    }
    DrawTrackOutline(*track, 5);
    return track;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack_Soft()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    // This track has the buffer's full size, so in Repaint its mask replaces the buffer's mask
    // everywhere, not just in a strip.
    auto track = MaskedPicture::New(picBuffer->Width(), picBuffer->Height(),
                                    MaskedPicture::Kind::Masked, QStringLiteral("track"));
    if (!track)
        return nullptr;
    const int W = track->Width(), H = track->Height();
    {
        auto m = track->MaskGraphics();
        m->SetForeColor(kWhite);
        m->FillRect(0, 0, W, H);
        m->SetForeColor(kBlack);
        m->FillRoundRect(0, 0, W, H, 7.5, 7.5);
    }
    const QColor v = mUseDefaultColors ? Hex(0xE1E1E1) : mValueColor;
    {
        auto g = track->Graphics();
        if (mUseDefaultColors)
            DrawGradient(*g, Hex(0xC8C8C8), Hex(0xE1E1E1), H < W);
        else
            DrawGradient(*g, Lighten(mTrackBGColor, 25), Darken(mTrackBGColor, 25), H < W);
        // The stretch has square corners, but the track's mask trims them when the track is
        // composited.
        FillTrackWithGradiant(*g, Lighten(v, 25), Darken(v, 25));
    }
    DrawTrackOutline(*track, 15);
    return track;
}

// ---------------------------------------------------------------- IndieDark, ModernDark, LightHandles

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_IndieDark()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    const double s = ScaleFactor();
    const bool horizontal = BufferHorizontal();
    // A small knob, 8 by 10 points on a horizontal slider and turned for a vertical one, with the
    // corner radius growing with the scale.
    auto knob = horizontal
        ? MaskedPicture::New(Trunc(8 * s), Trunc(10 * s), MaskedPicture::Kind::Masked, QStringLiteral("knob"))
        : MaskedPicture::New(Trunc(10 * s), Trunc(8 * s), MaskedPicture::Kind::Masked, QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const double W = knob->Width(), H = knob->Height();
    const double r = 4 * s / 2.0;
    {
        auto m = knob->MaskGraphics();
        m->SetForeColor(kWhite);
        m->FillRect(0, 0, W, H);
        m->SetForeColor(kBlack);
        m->FillRoundRect(0, 0, W, H, r, r);
    }
    auto g = knob->Graphics();
    if (mUseDefaultColors)
        DrawGradient(*g, Hex(0x191919), Hex(0x4B4B4B), true);
    else
        DrawGradient(*g, Darken(mSliderBGColor, 25), Lighten(mSliderBGColor, 25), true);
    // The outline follows the same rounded rectangle as the mask, so the two must keep the same
    // radius.
    g->SetForeColor(mUseDefaultColors ? Hex(0x000000) : mSliderBorderColor);
    g->DrawRoundRect(0, 0, W, H, r, r);
    return knob;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_LightHandles()
{
    const double s = ScaleFactor();
    // An alpha picture starts transparent and takes its shape from what is drawn, so no mask is
    // needed; Repaint gets the outline from OpaqueArea as 255 - alpha. The size comes from the
    // scale alone, so this look does not need the buffer.
    auto knob = MaskedPicture::New(Trunc(18 * s), Trunc(18 * s), MaskedPicture::Kind::Alpha,
                                   QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const double W = knob->Width(), H = knob->Height();
    const double r = 3 * s / 2.0;
    const QColor face = mUseDefaultColors ? Hex(0xE1E1E1) : mSliderBGColor;
    const QColor outline = mUseDefaultColors ? Hex(0x323232) : mSliderBorderColor;
    const QColor dark = mUseDefaultColors ? Hex(0x969696) : Lighten(mSliderBorderColor, 100);
    const QColor light = mUseDefaultColors ? Hex(0xFAFAFA) : Lighten(mSliderBorderColor, 200);
    auto g = knob->Graphics();
    g->SetForeColor(face);
    g->FillRoundRect(0, 0, W, H, r, r);
    g->SetForeColor(outline);
    g->DrawRoundRect(0, 0, W, H, r, r);
    const bool horizontal = ControlHorizontal();
    // Draws two lines across the direction of travel, kept 3 points away from the knob's edges.
    auto grooves = [&](const QColor &colour, double first, double second) {
        g->SetForeColor(colour);
        for (double at : {first, second}) {
            if (horizontal)
                g->DrawLine(at, 3 * s, at, H - 3 * s);
            else
                g->DrawLine(3 * s, at, W - 3 * s, at);
        }
    };
    // Dark lines at 7 and 11 points with light ones a point further on make the two grooves look
    // cut in.
    grooves(dark, 7 * s, 11 * s);
    grooves(light, 8 * s, 12 * s);
    return knob;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawSlider_ModernDark()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    const int thickness = BufferHorizontal() ? picBuffer->Height() : picBuffer->Width();
    // Takes 6 pixels off the slider's thickness; a buffer of 6 or less gives no knob, and Repaint
    // throws.
    auto knob = MaskedPicture::New(thickness - 6, thickness - 6, MaskedPicture::Kind::Masked,
                                   QStringLiteral("knob"));
    if (!knob)
        return nullptr;
    const int W = knob->Width(), H = knob->Height();
    const QColor base = mUseDefaultColors ? Hex(0x565656) : mSliderBGColor;
    const QColor highlight = mUseDefaultColors ? Hex(0x9A9A9A) : Lighten(mSliderBorderColor, 50);
    const QColor shadow = mUseDefaultColors ? Hex(0x323232) : Darken(mSliderBorderColor, 50);
    {
        auto g = knob->Graphics();
        DrawGradient(*g, Darken(base, 25), Lighten(base, 25), true);
        // The inner disc starts a quarter in: a knob of 24 gives a disc of 12 at 6, 6.
        const int X = W / 4, Y = H / 4;
        g->SetForeColor(highlight);
        g->FillOval(X, Y, W - 2 * X, H - 2 * Y);
        // The highlight reaches one row lower than the shadow drawn after it, so a light edge
        // remains along the bottom. The inner disc gets its edge in the same way.
        g->DrawOval(0, 1, W, H + 1);
        g->SetForeColor(shadow);
        g->DrawOval(X, Y, W - 2 * X, H - 2 * Y - 1);
        g->DrawOval(0, 0, W, H);
    }
    // The mask cuts the square gradient down to a disc, and with it the parts of the highlight
    // outside that disc.
    auto m = knob->MaskGraphics();
    m->SetForeColor(kWhite);
    m->FillRect(0, 0, W, H);
    m->SetForeColor(kBlack);
    m->FillOval(0, 0, W, H);
    return knob;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack_IndieDark()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    const bool horizontal = BufferHorizontal();
    auto track = NewTrack(Trunc(6 * ScaleFactor()));
    if (!track)
        return nullptr;
    const int W = track->Width(), H = track->Height();
    {
        auto g = track->Graphics();
        g->SetForeColor(mUseDefaultColors ? Hex(0xC8C8C8) : mTrackBGColor);
        g->FillRect(0, 0, W, H);
    }
    DrawTrackOutline(*track, 5);
    // The scale by which FindValue, EndAt and CaptureUnder turn minutes into positions. It is in
    // buffer pixels, like the marks below.
    GraphicsWidth = W;
    // Marks are drawn along horizontal tracks, over the finished outline.
    if (horizontal && Images) {
        auto g = track->Graphics();
        // The pixels one minute takes up: 720 pixels for 1440 minutes give 0.5, so a mark can be
        // narrower than a pixel.
        const double slot = double(W) / double(mMaximum - mMinimum);
        qint64 last = 0;
        for (size_t i = 1; i < Images->size(); ++i) {
            const double m = CaptureTime::FractionalMinute((*Images)[i].Seconds);
            // Skips a capture that is not later than the start of the minute marked last, and one
            // at exactly 0, since last begins there. Written as a negation, the test also skips a
            // time that is not a number.
            if (!(m > double(last)))
                continue;
            last = qint64(std::trunc(m));
            // The mark of the current minute is white, the others cyan, so the track has to be
            // drawn again when the value changes; SetValue asks for that.
            g->SetForeColor(last == mValue ? Hex(0xFFFFFF) : Hex(0x00FFFF));
            // Keep this rounding equal to the one in FindValue, or a pointer beside a mark could
            // choose a different capture.
            const double x = std::trunc(double(last - mMinimum) * slot);
            // Leaves one row free at the top and bottom, where the outline runs.
            g->FillRect(x, 1, slot, H - 2);
        }
    }
    return track;
}

std::shared_ptr<MaskedPicture> tbTimelineSlider::DrawTrack_ModernDark()
{
    if (!picBuffer)
        throw NilObjectException(QStringLiteral("no drawing buffer"));
    auto track = NewTrack(Trunc(10 * ScaleFactor()));
    if (!track)
        return nullptr;
    const int W = track->Width(), H = track->Height();
    const QColor base = mUseDefaultColors ? Hex(0x3A90D9) : mValueColor;
    {
        auto g = track->Graphics();
        g->SetForeColor(mUseDefaultColors ? Hex(0xC8C8C8) : mTrackBGColor);
        g->FillRect(0, 0, W, H);
        // The value stretch is dark at the bottom or right and lighter opposite. It has to be in
        // place before the outline is drawn over its edges.
        FillTrackWithGradiant(*g, Darken(base, 25), Lighten(base, 25));
    }
    DrawTrackOutline(*track, 5);
    return track;
}
