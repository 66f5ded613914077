#include "platform/GraphicsSurface.h"

#include "platform/Color.h"
#include "platform/Text.h"
#include "platform/TextMeasureCache.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>

#include <climits>
#include <cmath>

namespace {

// Hard lines (CR LF, CR, LF) each wrapped greedily at spaces; a word wider
// than the width stays whole on a line of its own.
QStringList BlockLines(const GraphicsSurface &surface, const QString &text, double wrapWidth)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList hard = normal.split(QLatin1Char('\n'));
    if (!(wrapWidth > 0))
        return hard;
    QStringList lines;
    for (const QString &line : hard) {
        QString current;
        bool any = false;
        for (const QString &word : line.split(QLatin1Char(' '))) {
            const QString candidate = any ? current + QLatin1Char(' ') + word : word;
            if (any && surface.TextWidth(candidate) > wrapWidth) {
                lines << current;
                current = word;
            } else {
                current = candidate;
            }
            any = true;
        }
        lines << current;
    }
    return lines;
}

int ClampedInt(double v)
{
    if (const auto i = TryToInt32(v))
        return *i;
    return v > 0 ? INT_MAX : (v < 0 ? INT_MIN : 0);
}

}  // namespace

GraphicsSurface::GraphicsSurface(QPaintDevice *device)
    : m_ownedPainter(std::make_unique<QPainter>(device)), m_painter(m_ownedPainter.get()),
      m_width(device->width()), m_height(device->height())
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    ApplyPen();
}

GraphicsSurface::GraphicsSurface(QPainter *painter, int width, int height)
    : m_painter(painter), m_width(width), m_height(height)
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    ApplyPen();
}

GraphicsSurface::~GraphicsSurface()
{
    for (qsizetype i = 0; i < m_saved.size(); ++i)
        m_painter->restore();
}

int GraphicsSurface::Width() const { return m_width; }
int GraphicsSurface::Height() const { return m_height; }

void GraphicsSurface::ApplyPen()
{
    QPen pen(m_foreColor);
    pen.setWidthF(m_penWidth);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
}

void GraphicsSurface::SetForeColor(const QColor &color)
{
    m_foreColor = color;
    ApplyPen();
}

void GraphicsSurface::SetForeColor(const Color &color)
{
    SetForeColor(color.ToQColor());
}

void GraphicsSurface::SetPenSize(int size)
{
    m_penWidth = size < 1 ? 1 : size;
    ApplyPen();
}

void GraphicsSurface::SetPenWidth(double width)
{
    m_penWidth = std::isfinite(width) && width >= 0 ? width : 1;
    ApplyPen();
}

void GraphicsSurface::SetAntialias(bool on)
{
    m_painter->setRenderHint(QPainter::Antialiasing, on);
}

void GraphicsSurface::FillRect(double x, double y, double w, double h)
{
    if (w <= 0 || h <= 0)
        return;
    m_painter->fillRect(QRectF(x, y, w, h), m_foreColor);
}

void GraphicsSurface::DrawRect(double x, double y, double w, double h)
{
    if (w <= 0 || h <= 0)
        return;
    const double p = m_penWidth;
    if (p == 0) {
        // A hairline has no inside to cover: it traces the area's edge.
        m_painter->drawRect(QRectF(x, y, w, h));
        return;
    }
    // An outline of pen size p covers the outermost p pixels of the area.
    FillRect(x, y, w, p);
    FillRect(x, y + h - p, w, p);
    FillRect(x, y, p, h);
    FillRect(x + w - p, y, p, h);
}

void GraphicsSurface::FillRoundRect(double x, double y, double w, double h, double rx, double ry)
{
    if (w <= 0 || h <= 0)
        return;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(m_foreColor);
    m_painter->drawRoundedRect(QRectF(x, y, w, h), rx, ry);
    ApplyPen();
}

void GraphicsSurface::DrawRoundRect(double x, double y, double w, double h, double rx, double ry)
{
    if (w <= 0 || h <= 0)
        return;
    const double half = m_penWidth / 2.0;
    m_painter->drawRoundedRect(QRectF(x + half, y + half, w - m_penWidth, h - m_penWidth), rx, ry);
}

void GraphicsSurface::FillOval(double x, double y, double w, double h)
{
    if (w <= 0 || h <= 0)
        return;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(m_foreColor);
    m_painter->drawEllipse(QRectF(x, y, w, h));
    ApplyPen();
}

void GraphicsSurface::DrawOval(double x, double y, double w, double h)
{
    if (w <= 0 || h <= 0)
        return;
    const double half = m_penWidth / 2.0;
    m_painter->drawEllipse(QRectF(x + half, y + half, w - m_penWidth, h - m_penWidth));
}

void GraphicsSurface::DrawLine(double x1, double y1, double x2, double y2)
{
    m_painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void GraphicsSurface::FillPolygon(const QVector<QPointF> &points)
{
    if (points.size() < 3)
        return;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(m_foreColor);
    m_painter->drawPolygon(QPolygonF(points));
    ApplyPen();
}

void GraphicsSurface::DrawPicture(const QImage &picture, double x, double y)
{
    if (picture.isNull())
        return;
    m_painter->drawImage(QPointF(x, y), picture);
}

void GraphicsSurface::DrawPicture(const QImage &picture, double dx, double dy, double dw,
                                  double dh, double sx, double sy, double sw, double sh)
{
    if (picture.isNull() || dw <= 0 || dh <= 0)
        return;
    m_painter->drawImage(QRectF(dx, dy, dw, dh), picture, QRectF(sx, sy, sw, sh));
}

void GraphicsSurface::SetFont(const QFont &font)
{
    m_painter->setFont(font);
}

QFont GraphicsSurface::Font() const
{
    return m_painter->font();
}

QFont GraphicsSurface::MakeFont(const QString &family, double pixelSize, bool bold, bool italic,
                                bool underline)
{
    QFont font(family);
    const long rounded = std::isfinite(pixelSize) ? std::lround(std::fmin(pixelSize, 1e6)) : 1;
    font.setPixelSize(rounded < 1 ? 1 : int(rounded));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// Kept per font: a canvas measures the same texts at every paint.
double GraphicsSurface::TextWidth(const QString &text) const
{
    return TextMeasureCache::ThisThread().Width(m_painter->font(), m_painter->device(), text);
}

double GraphicsSurface::TextAscent() const
{
    return TextMeasureCache::ThisThread().Ascent(m_painter->font(), m_painter->device());
}

double GraphicsSurface::LineHeight() const
{
    return TextMeasureCache::ThisThread().LineSpacing(m_painter->font(), m_painter->device());
}

const QStringList *GraphicsSurface::KeptLines(int rule, int width, int limit, const QString &text) const
{
    return TextMeasureCache::ThisThread().Lines(m_painter->font(), m_painter->device(), rule, width, limit, text);
}

void GraphicsSurface::KeepLines(int rule, int width, int limit, const QString &text, const QStringList &lines) const
{
    TextMeasureCache::ThisThread().KeepLines(m_painter->font(), m_painter->device(), rule, width, limit, text, lines);
}

double GraphicsSurface::TextHeight(const QString &text, double wrapWidth) const
{
    return BlockLines(*this, text, wrapWidth).size() * LineHeight();
}

void GraphicsSurface::DrawString(const QString &text, double x, double baselineY)
{
    if (m_keptShapes) {
        const QFont &font = m_painter->font();
        if (!font.underline() && !font.strikeOut() && !font.overline()) {
            const TextMeasureCache::Shaped *shaped =
                TextMeasureCache::ThisThread().KeptShape(font, m_painter->device(), text);
            if (shaped && shaped->drawable) {
                ++m_keptShapeDraws;
                for (const QGlyphRun &run : shaped->runs)
                    m_painter->drawGlyphRun(QPointF(x, baselineY), run);
                return;
            }
        }
    }
    if (!text.contains(QLatin1Char('\t'))) {
        m_painter->drawText(QPointF(x, baselineY), text);
        return;
    }
    // Qt spaces tabs by the resolution of the device (80 pixels at 96 dpi):
    // a printer at 300 dpi spread them four times as wide as the screen did,
    // and the screen wider than the layout and the PDF, which measure at
    // 72 dpi. Every device puts them where the layout measured them.
    constexpr double stop = 80.0 * 72 / 96;
    const QFontMetricsF metrics(m_painter->font(), m_painter->device());
    double at = 0;
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            at = (std::floor(at / stop) + 1) * stop;
        if (!parts[i].isEmpty())
            m_painter->drawText(QPointF(x + at, baselineY), parts[i]);
        at += metrics.horizontalAdvance(parts[i]);
    }
}

void GraphicsSurface::DrawString(const QString &text, double x, double baselineY, double wrapWidth)
{
    const double step = LineHeight();
    double y = baselineY;
    for (const QString &line : BlockLines(*this, text, wrapWidth)) {
        DrawString(line, x, y);
        y += step;
    }
}

void GraphicsSurface::PushState(bool clip, double w, double h)
{
    m_painter->save();
    m_saved.append({clip, m_width, m_height});
    m_width = ClampedInt(w);
    m_height = ClampedInt(h);
}

void GraphicsSurface::PopState(bool clip)
{
    // A pop of the other kind would undo someone else's state.
    if (m_saved.isEmpty() || m_saved.last().clip != clip)
        return;
    m_painter->restore();
    const Saved saved = m_saved.takeLast();
    m_width = saved.width;
    m_height = saved.height;
    ApplyPen();
}

void GraphicsSurface::PushClip(double x, double y, double w, double h)
{
    PushState(true, w, h);
    m_painter->setClipRect(QRectF(x, y, w, h), Qt::IntersectClip);
    m_painter->translate(x, y);
}

void GraphicsSurface::PopClip()
{
    PopState(true);
}

void GraphicsSurface::PushScale(double factor)
{
    PushState(false, m_width / factor, m_height / factor);
    m_painter->scale(factor, factor);
}

void GraphicsSurface::PopScale()
{
    PopState(false);
}
