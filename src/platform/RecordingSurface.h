#pragma once

#include "platform/GraphicsSurface.h"

#include <QImage>
#include <QStringList>

#include <memory>

// The recording twin of GraphicsSurface for tests: every drawing call is
// noted as one line of text ("FillRect 0 0 16 9 #8abbee") and still painted
// into its own image, so a test can check both the geometry asked for and
// the pixels that came out.
class RecordingSurface : public GraphicsSurface {
public:
    // Paints into an image of its own.
    RecordingSurface(int width, int height);
    // Paints into someone else's image.
    explicit RecordingSurface(QImage *target);
    ~RecordingSurface() override;

    const QStringList &Calls() const { return m_calls; }
    // The calls whose line starts with the given operation name.
    QStringList CallsOf(const QString &operation) const;
    const QImage &Image() const { return *m_image; }

    // Fixed metrics make measurements independent of the installed fonts:
    // every character is 10 wide, a line is 10 high with an ascent of 8.
    // Drawing still uses the real font.
    void SetFixedMetrics(bool on) { m_fixedMetrics = on; }
    static constexpr double kFixedCharWidth = 10;
    static constexpr double kFixedLineHeight = 10;
    static constexpr double kFixedAscent = 8;

    using GraphicsSurface::DrawString;
    using GraphicsSurface::SetForeColor;
    void SetForeColor(const QColor &color) override;
    void SetPenSize(int size) override;
    void SetPenWidth(double width) override;
    void FillRect(double x, double y, double w, double h) override;
    void DrawRect(double x, double y, double w, double h) override;
    void FillRoundRect(double x, double y, double w, double h, double rx, double ry) override;
    void DrawRoundRect(double x, double y, double w, double h, double rx, double ry) override;
    void FillOval(double x, double y, double w, double h) override;
    void DrawOval(double x, double y, double w, double h) override;
    void DrawLine(double x1, double y1, double x2, double y2) override;
    void FillPolygon(const QVector<QPointF> &points) override;
    void DrawPicture(const QImage &picture, double x, double y) override;
    void DrawPicture(const QImage &picture, double dx, double dy, double dw, double dh, double sx,
                     double sy, double sw, double sh) override;
    void DrawString(const QString &text, double x, double baselineY) override;
    void PushClip(double x, double y, double w, double h) override;
    void PopClip() override;
    void PushScale(double factor) override;
    void PopScale() override;
    double TextWidth(const QString &text) const override;
    double TextAscent() const override;
    double LineHeight() const override;
    // Lines wrapped with the fixed metrics are not the real font's: neither
    // kept nor taken from what real measures kept.
    const QStringList *KeptLines(int rule, int width, int limit, const QString &text) const override;
    void KeepLines(int rule, int width, int limit, const QString &text, const QStringList &lines) const override;

    // Numbers as the call lines write them: whole values without a point.
    static QString Num(double v);
    // Colours as the call lines write them: "#rrggbb" when opaque, else
    // "#aarrggbb" with Qt's alpha (255 opaque).
    static QString ColorText(const QColor &color);

private:
    RecordingSurface(std::unique_ptr<QImage> owned);
    void Note(const QString &operation, std::initializer_list<double> numbers, bool withColor = true);

    std::unique_ptr<QImage> m_owned;
    QImage *m_image;
    QStringList m_calls;
    bool m_fixedMetrics = false;
    // Inside a compound call (an outline made of fills) the parts are not
    // noted again.
    int m_nested = 0;
};
