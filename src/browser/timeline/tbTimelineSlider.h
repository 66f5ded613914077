#pragma once

#include "platform/Date.h"

#include <optional>

#include "browser/screenshots/ImageSetList.h"
#include "browser/timeline/MaskedPicture.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class GraphicsSurface;

// The timeline slider: a custom-drawn slider over a day's capture minutes,
// with one knob (Type 0) or two (Type 1), in one of nine looks. It paints
// into an off-screen buffer at device pixels and squeezes that buffer into
// the control 5 points in from each side. With one knob every pointer action
// settles on a capture of the owner's list (FindValue).
class tbTimelineSlider : public QWidget {
    Q_OBJECT
public:
    enum Styles {
        IndieDark = 0,
        Soft = 1,
        AquaRound = 2,
        GraphiteRound = 3,
        AquaPoint = 4,
        GraphitePoint = 5,
        LightHandles = 6,
        ModernDark = 7,
        BlueSky = 8,
    };
    enum Types { Single = 0, Range = 1 };

    explicit tbTimelineSlider(QWidget *parent = nullptr);
    ~tbTimelineSlider() override;

    // ---- values; the value setters raise ValueChange on every run ----
    qint64 Minimum() const { return mMinimum; }
    void SetMinimum(qint64 v);
    qint64 Maximum() const { return mMaximum; }
    void SetMaximum(qint64 v);
    qint64 Value() const { return mValue; }
    void SetValue(qint64 v);
    qint64 ValueLow() const { return mValueLow; }
    void SetValueLow(qint64 v);
    qint64 ValueHigh() const { return mValueHigh; }
    void SetValueHigh(qint64 v);
    qint64 LargeChange() const { return mClickChange; }
    void SetLargeChange(qint64 v) { mClickChange = v; }
    qint64 SmallChange() const { return mSmallChange; }
    void SetSmallChange(qint64 v) { mSmallChange = v; }
    int Style() const { return mStyle; }
    void SetStyle(int style);
    int Type() const { return mType; }
    void SetType(int type);

    // ---- colours (used while UseDefaultColors is off) ----
    bool UseDefaultColors() const { return mUseDefaultColors; }
    void SetUseDefaultColors(bool on);
    QColor SliderBGColor() const { return mSliderBGColor; }
    void SetSliderBGColor(const QColor &c);
    QColor SliderBorderColor() const { return mSliderBorderColor; }
    void SetSliderBorderColor(const QColor &c);
    QColor TrackBGColor() const { return mTrackBGColor; }
    void SetTrackBGColor(const QColor &c);
    QColor TrackBorderColor() const { return mTrackBorderColor; }
    void SetTrackBorderColor(const QColor &c);
    QColor ValueColor() const { return mValueColor; }
    void SetValueColor(const QColor &c);
    bool VisualTracking() const { return m_VisualTracking; }
    void SetVisualTracking(bool on);

    bool ShowValueInTooltip = false;
    // The owner's capture list, shared, never changed here.
    SharedImageSetList Images;
    // Width in pixels of the track picture the capture marks are spread over;
    // written by the IndieDark track, 0 until it is first drawn.
    int GraphicsWidth = 0;

    // Knob geometry of the last paint, in buffer points.
    int SliderX = 0, SliderY = 0, SliderW = 0, SliderH = 0;
    int SliderXHigh = 0, SliderYHigh = 0;

    static int StyleCount() { return 9; }
    static QString StyleName(int index);

    // Moves Value to the first capture whose mark lies to the right of the
    // buffer pixel x, or to the last capture when none does. On the track's
    // first or last pixel it chooses the day's first or last capture (see
    // ChosenEnd) and tells the owner even when the minute stays the same.
    virtual void FindValue(double bufferX);

    // The end of the day that the pointer action now raising ValueChange
    // chose: its first or last capture itself, which need not have been
    // taken at second 0 of the minute Value names. None for every other
    // change, and for all values that code sets.
    enum class Ends { None, First, Last };
    Ends ChosenEnd() const { return m_chosenEnd; }

    // The buffer pixel of a pointer x in points: the buffer is drawn 5 points
    // in and squeezed by 10 points, at ScaleFactor pixels per point.
    double BufferPointOfPointer(double x) const;
    double BufferPixelOfPointer(double x) const { return BufferPointOfPointer(x) * ScaleFactor(); }

    // ---- pointer handling (Qt's events call these with points) ----
    void MouseEnter();
    void MouseExit();
    bool MouseDown(int x, int y, bool contextual = false);
    void MouseDrag(int x, int y);
    void MouseUp(int x, int y);
    // One repeat step of a held press in the track; the repeat timer runs it.
    void RepeatStep();
    QTimer &RepeatTimer() { return m_repeat; }
    bool MouseOnKnob() const { return m_mouseOnKnob; }
    bool MouseOnKnobHigh() const { return m_mouseOnKnobHigh; }

    // ---- painting ----
    // Device pixels per point; a test may fix it (0 follows the screen).
    double ScaleFactor() const;
    void SetScaleFactor(double factor) { m_scaleOverride = factor; }
    // Makes the buffer at the control's size in pixels when missing or of
    // another size, rebuilds it and returns what the control shows.
    QImage RenderBuffer();
    const std::shared_ptr<MaskedPicture> &Buffer() const { return picBuffer; }
    void Repaint();
    std::shared_ptr<MaskedPicture> DrawSlider();
    std::shared_ptr<MaskedPicture> DrawTrack();

    // ---- the looks ----
    std::shared_ptr<MaskedPicture> DrawSlider_IndieDark();
    std::shared_ptr<MaskedPicture> DrawSlider_Soft();
    std::shared_ptr<MaskedPicture> DrawSlider_AquaRound();
    std::shared_ptr<MaskedPicture> DrawSlider_GraphiteRound();
    std::shared_ptr<MaskedPicture> DrawSlider_AquaPoint();
    std::shared_ptr<MaskedPicture> DrawSlider_GraphitePoint();
    std::shared_ptr<MaskedPicture> DrawSlider_LightHandles();
    std::shared_ptr<MaskedPicture> DrawSlider_ModernDark();
    std::shared_ptr<MaskedPicture> DrawSlider_BlueSky();
    std::shared_ptr<MaskedPicture> DrawSlider_AquaPoint_Border();
    std::shared_ptr<MaskedPicture> DrawSlider_AquaPoint_Mask();
    std::shared_ptr<MaskedPicture> DrawTrack_IndieDark();
    std::shared_ptr<MaskedPicture> DrawTrack_Soft();
    std::shared_ptr<MaskedPicture> DrawTrack_AquaRound() { return DrawTrack_AquaPoint(); }
    std::shared_ptr<MaskedPicture> DrawTrack_GraphiteRound() { return DrawTrack_GraphitePoint(); }
    std::shared_ptr<MaskedPicture> DrawTrack_AquaPoint();
    std::shared_ptr<MaskedPicture> DrawTrack_GraphitePoint();
    std::shared_ptr<MaskedPicture> DrawTrack_ModernDark();
    std::shared_ptr<MaskedPicture> DrawTrack_BlueSky();

    // ---- drawing primitives ----
    // Channel arithmetic, clamped to 0..255 before it becomes a colour.
    static QColor Darken(const QColor &c, int amount);
    static QColor Lighten(const QColor &c, int amount);
    static QColor Channels(double r, double g, double b);
    static void DrawGradient(GraphicsSurface &g, const QColor &first, const QColor &second,
                             bool vertical);
    static void DrawOvalGradient(GraphicsSurface &g, const QColor &first, const QColor &second,
                                 double x, double y, bool fill);
    void FillTrack(GraphicsSurface &g);
    void FillTrackWithGradiant(GraphicsSurface &g, const QColor &first, const QColor &second);
    static void FillDiamond(GraphicsSurface &g);
    static std::shared_ptr<MaskedPicture> Draw_Border_Shadow(int width);

    // The capture the pointer at (x, y) (the slider's own pixels) stands
    // over: the one a click there would show. Nothing without captures or a
    // drawn track.
    std::optional<Date> CaptureUnder(int x, int y) const;
    // The pointer's tooltip at (x, y): that capture's date and time, or "".
    QString CaptureTooltip(int x, int y) const;

    // Where the slider's diagnostics go; the application log by default.
    std::function<void(const QString &)> Log;

signals:
    void ValueChange();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The end a pointer at buffer pixel x stands on: the track's first or
    // last pixel (the whole point of the pointer counts), else None.
    Ends EndAt(double bufferX) const;
    // Whether a pointer at (x, y) in points lies on the knob (the low knob
    // of a range) as last painted.
    bool OnKnob(int x, int y) const;
    // A value as the setter stores it: within Minimum .. Maximum.
    qint64 ClampedValue(qint64 v) const;
    // Sets Value to a capture's minute that a pointer action chose, with
    // the end it chose, and logs a minute the range could not hold.
    void SettleOn(qint64 minute, Ends end);
    std::shared_ptr<MaskedPicture> PointKnob(const QColor &b1, const QColor &b2);
    std::shared_ptr<MaskedPicture> PointTrack(const QColor &defaultValue);
    std::shared_ptr<MaskedPicture> RoundKnob(const QColor &k1, const QColor &k2, const QColor &k3,
                                             const QColor &k4, const QColor &k5);
    void DrawOutlineLayer(MaskedPicture &track, const QColor &light, const QColor &dark, double arc);
    // A track along the buffer (which must exist), masked to a bar with rounded ends.
    std::shared_ptr<MaskedPicture> NewTrack(int thickness);
    // The track's edges in the border colour, or the default greys.
    void DrawTrackOutline(MaskedPicture &track, double arc);
    void StepRange(int x, int y, qint64 step);
    void ShowTooltip();
    bool BufferHorizontal() const;
    bool ControlHorizontal() const { return height() < width(); }

    qint64 mMinimum = 0, mMaximum = 100, mValue = 0, mValueLow = 0, mValueHigh = 0;
    qint64 mClickChange = 20, mSmallChange = 0;
    int mStyle = IndieDark, mType = Single;
    bool mUseDefaultColors = false;
    QColor mSliderBGColor = Qt::black, mSliderBorderColor = Qt::black, mTrackBGColor = Qt::black,
           mTrackBorderColor = Qt::black, mValueColor = Qt::black;
    bool m_VisualTracking = false;
    Ends m_chosenEnd = Ends::None;
    // The end of the track the last paint put the one knob at, if any.
    Ends m_knobEnd = Ends::None;

    std::shared_ptr<MaskedPicture> picBuffer;
    double m_scaleOverride = 0;

    bool m_isMouseOver = false;
    bool m_mouseOnKnob = false;
    bool m_mouseOnKnobHigh = false;
    bool m_pressed = false;
    bool m_didSmallChange = false;
    // A drag of the knob pressed now has moved it.
    bool m_knobDragged = false;
    int m_lastDragX = 0, m_lastDragY = 0;
    int m_pointerX = 0, m_pointerY = 0;
    QTimer m_repeat;
};
