#include "platform/GraphicsSurface.h"

#include <QPainterPath>
#include <QPolygonF>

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
    while (m_clipDepth > 0) {
        m_painter->restore();
        --m_clipDepth;
    }
}

int GraphicsSurface::Width() const { return m_width; }
int GraphicsSurface::Height() const { return m_height; }

void GraphicsSurface::ApplyPen()
{
    QPen pen(m_foreColor);
    pen.setWidth(m_penSize);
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

void GraphicsSurface::SetPenSize(int size)
{
    m_penSize = size < 1 ? 1 : size;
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
    const double p = m_penSize;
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
    const double half = m_penSize / 2.0;
    m_painter->drawRoundedRect(QRectF(x + half, y + half, w - m_penSize, h - m_penSize), rx, ry);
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
    const double half = m_penSize / 2.0;
    m_painter->drawEllipse(QRectF(x + half, y + half, w - m_penSize, h - m_penSize));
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

void GraphicsSurface::DrawString(const QString &text, double x, double baselineY)
{
    m_painter->drawText(QPointF(x, baselineY), text);
}

void GraphicsSurface::PushClip(double x, double y, double w, double h)
{
    m_painter->save();
    ++m_clipDepth;
    m_painter->setClipRect(QRectF(x, y, w, h), Qt::IntersectClip);
    m_painter->translate(x, y);
    m_sizeStack.append({m_width, m_height});
    m_width = static_cast<int>(w);
    m_height = static_cast<int>(h);
}

void GraphicsSurface::PopClip()
{
    if (m_clipDepth == 0)
        return;
    m_painter->restore();
    --m_clipDepth;
    const auto size = m_sizeStack.takeLast();
    m_width = size.first;
    m_height = size.second;
    ApplyPen();
}
