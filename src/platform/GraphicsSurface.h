#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <memory>

class Color;

// The one drawing surface of the system: the framework's graphics model
// (fore colour, pen size, rectangles covering exactly w x h pixels, round
// rectangles, ovals, lines, pictures, text, clipping with a moved origin)
// laid over QPainter. Every method is virtual so that RecordingSurface can
// note the calls for tests while still painting.
class GraphicsSurface {
public:
    // Draws on the device; the painter lives as long as the surface.
    explicit GraphicsSurface(QPaintDevice *device);
    // Draws with a painter someone else owns (a widget's paint event).
    explicit GraphicsSurface(QPainter *painter, int width, int height);
    virtual ~GraphicsSurface();

    GraphicsSurface(const GraphicsSurface &) = delete;
    GraphicsSurface &operator=(const GraphicsSurface &) = delete;

    virtual int Width() const;
    virtual int Height() const;

    virtual void SetForeColor(const QColor &color);
    // A stored colour, whose alpha counts transparency.
    void SetForeColor(const Color &color);
    QColor ForeColor() const { return m_foreColor; }
    // Whole pixels, at least one: what a screen can show.
    virtual void SetPenSize(int size);
    int PenSize() const { return int(std::ceil(m_penWidth)); }
    // Any width a scalable device (a PDF) keeps as given, 0.5 or 1.5 as
    // well; 0 asks for the thinnest line the device can draw. A negative or
    // non-finite width draws a pen of 1.
    virtual void SetPenWidth(double width);
    double PenWidth() const { return m_penWidth; }
    // Smoothing is off unless asked for, so shapes land on whole pixels.
    virtual void SetAntialias(bool on);

    // Fills the pixels x .. x+w-1, y .. y+h-1.
    virtual void FillRect(double x, double y, double w, double h);
    // Outlines inside the same w x h area.
    virtual void DrawRect(double x, double y, double w, double h);
    // Corner sizes are radii.
    virtual void FillRoundRect(double x, double y, double w, double h, double rx, double ry);
    virtual void DrawRoundRect(double x, double y, double w, double h, double rx, double ry);
    virtual void FillOval(double x, double y, double w, double h);
    virtual void DrawOval(double x, double y, double w, double h);
    virtual void DrawLine(double x1, double y1, double x2, double y2);
    virtual void FillPolygon(const QVector<QPointF> &points);
    // A picture at its natural size; its alpha applies.
    virtual void DrawPicture(const QImage &picture, double x, double y);
    // Part of a picture (source rectangle) scaled into a destination rectangle.
    virtual void DrawPicture(const QImage &picture, double dx, double dy, double dw, double dh,
                             double sx, double sy, double sw, double sh);
    virtual void SetFont(const QFont &font);
    QFont Font() const;
    // A report font: sized in pixels (points are pixels), hinting off so that
    // widths scale with the size and a line measured at one zoom fits at all.
    // Sizes below one pixel become one pixel.
    static QFont MakeFont(const QString &family, double pixelSize, bool bold = false,
                          bool italic = false, bool underline = false);

    // One line at the baseline; line-ending characters are not interpreted.
    virtual void DrawString(const QString &text, double x, double baselineY);
    // A line whose shapes TextMeasureCache::Shape keeps for the painter's
    // font and device (it was measured through it) is drawn from the kept
    // glyphs, in the same place: a device that shapes every text it is given
    // (a PDF) then shapes a measured text once, and a text the document
    // repeats not again. Other lines, and underlined, struck-out and
    // overlined fonts, are drawn as before.
    void SetDrawsKeptShapes(bool on) { m_keptShapes = on; }
    bool DrawsKeptShapes() const { return m_keptShapes; }
    // Lines drawn from kept glyphs so far.
    int KeptShapeDraws() const { return m_keptShapeDraws; }
    // A block: CR LF, CR and LF break lines, and a wrapWidth above 0 also
    // wraps at spaces; the first baseline is baselineY, the next ones follow
    // at the font's line height.
    virtual void DrawString(const QString &text, double x, double baselineY, double wrapWidth);

    // Measurements in the current coordinates (under a pushed scale they are
    // the unscaled sizes) at the current font.
    virtual double TextWidth(const QString &text) const;
    virtual double TextAscent() const;
    // Distance from one baseline of a block to the next.
    virtual double LineHeight() const;
    // Height of the block as DrawString with the same wrap width lays it out;
    // an empty text or a bare line ending takes one line.
    virtual double TextHeight(const QString &text, double wrapWidth = 0) const;
    // The lines a caller's wrapping rule (numbered by the caller, with its
    // width and limit) made of a text in the current font, kept beside the
    // text measures: a canvas wraps the same texts at every paint. nullptr
    // when none are kept; the pointer lives until the next measure.
    virtual const QStringList *KeptLines(int rule, int width, int limit, const QString &text) const;
    virtual void KeepLines(int rule, int width, int limit, const QString &text, const QStringList &lines) const;

    // Later drawing is clipped to the rectangle and its origin moves to the
    // rectangle's corner, until the matching PopClip. Sizes beyond the
    // integer range are clamped for Width and Height.
    virtual void PushClip(double x, double y, double w, double h);
    virtual void PopClip();
    // Later drawing is scaled by the factor about the current origin, until
    // the matching PopScale; pens and fonts scale with it.
    virtual void PushScale(double factor);
    virtual void PopScale();

protected:
    QPainter &Painter() { return *m_painter; }

private:
    void ApplyPen();
    void PushState(bool clip, double w, double h);
    void PopState(bool clip);

    struct Saved {
        bool clip;
        int width;
        int height;
    };

    std::unique_ptr<QPainter> m_ownedPainter;
    QPainter *m_painter = nullptr;
    int m_width = 0;
    int m_height = 0;
    QColor m_foreColor = Qt::black;
    double m_penWidth = 1;
    bool m_keptShapes = false;
    int m_keptShapeDraws = 0;
    QVector<Saved> m_saved;
};
