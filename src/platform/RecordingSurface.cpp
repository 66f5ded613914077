/*
 * Writes each drawing call down as a line of text, then passes it to GraphicsSurface, which paints
 * it. Note builds most lines and stays silent while m_nested is raised; calls whose line has
 * another shape append to m_calls themselves. Lines are added before the base call, so the list
 * keeps the order in which the calls came in. With fixed metrics on, the measuring methods answer
 * from constants and the store of wrapped lines is bypassed.
 */
#include "platform/RecordingSurface.h"

#include <cmath>

namespace {
std::unique_ptr<QImage> NewImage(int width, int height)
{
    // At least 1 by 1: QImage makes a null image from a zero size, and a painter cannot begin on
    // that.
    auto image = std::make_unique<QImage>(width > 0 ? width : 1, height > 0 ? height : 1,
                                          QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill a test would read random ones.
    image->fill(Qt::transparent);
    return image;
}
}  // namespace

RecordingSurface::RecordingSurface(int width, int height) : RecordingSurface(NewImage(width, height))
{
}

// The base takes the raw pointer before `owned` is moved into m_owned. m_image reads m_owned and
// so must stay declared after it.
RecordingSurface::RecordingSurface(std::unique_ptr<QImage> owned)
    : GraphicsSurface(owned.get()), m_owned(std::move(owned)), m_image(m_owned.get())
{
}

RecordingSurface::RecordingSurface(QImage *target) : GraphicsSurface(target), m_image(target) {}

// Members are destroyed before the base class, so without this call m_owned would free the image
// before the base's own destructor runs.
RecordingSurface::~RecordingSurface()
{
    // The painter must let go of the image before an owned image goes.
    Painter().end();
}

// Compares the whole first word, so asking for DrawPicture does not also return the
// DrawPictureScaled lines.
QStringList RecordingSurface::CallsOf(const QString &operation) const
{
    QStringList result;
    for (const QString &call : m_calls)
        if (call.section(QLatin1Char(' '), 0, 0) == operation)
            result << call;
    return result;
}

QString RecordingSurface::Num(double v)
{
    // 16.0 is written as 16 and 2.5 as 2.5. The limit keeps the cast within the range of long long
    // and sends infinity to the general form below.
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(static_cast<long long>(v));
    return QString::number(v, 'g', 10);
}

QString RecordingSurface::ColorText(const QColor &color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

void RecordingSurface::Note(const QString &operation, std::initializer_list<double> numbers,
                            bool withColor)
{
    if (m_nested > 0)
        return;
    QString line = operation;
    for (double n : numbers)
        line += QLatin1Char(' ') + Num(n);
    // The colour is the one in force at the time of the call: DrawLine from 0, 0 to 5, 2.5 in
    // opaque red gives "DrawLine 0 0 5 2.5 #ff0000".
    if (withColor)
        line += QLatin1Char(' ') + ColorText(ForeColor());
    m_calls << line;
}

// Adds no line of its own; a colour shows only at the end of the drawing lines that use it.
void RecordingSurface::SetForeColor(const QColor &color)
{
    GraphicsSurface::SetForeColor(color);
}

void RecordingSurface::SetPenSize(int size)
{
    Note(QStringLiteral("PenSize"), {double(size)}, false);
    GraphicsSurface::SetPenSize(size);
}

void RecordingSurface::SetPenWidth(double width)
{
    Note(QStringLiteral("PenWidth"), {width}, false);
    GraphicsSurface::SetPenWidth(width);
}

void RecordingSurface::FillRect(double x, double y, double w, double h)
{
    Note(QStringLiteral("FillRect"), {x, y, w, h});
    GraphicsSurface::FillRect(x, y, w, h);
}

void RecordingSurface::DrawRect(double x, double y, double w, double h)
{
    Note(QStringLiteral("DrawRect"), {x, y, w, h});
    // Raised only after DrawRect has noted itself; it must come down again after the base call, or
    // Note would drop every later line.
    ++m_nested;
    GraphicsSurface::DrawRect(x, y, w, h);
    --m_nested;
}

void RecordingSurface::FillRoundRect(double x, double y, double w, double h, double rx, double ry)
{
    Note(QStringLiteral("FillRoundRect"), {x, y, w, h, rx, ry});
    GraphicsSurface::FillRoundRect(x, y, w, h, rx, ry);
}

void RecordingSurface::DrawRoundRect(double x, double y, double w, double h, double rx, double ry)
{
    Note(QStringLiteral("DrawRoundRect"), {x, y, w, h, rx, ry});
    GraphicsSurface::DrawRoundRect(x, y, w, h, rx, ry);
}

void RecordingSurface::FillOval(double x, double y, double w, double h)
{
    Note(QStringLiteral("FillOval"), {x, y, w, h});
    GraphicsSurface::FillOval(x, y, w, h);
}

void RecordingSurface::DrawOval(double x, double y, double w, double h)
{
    Note(QStringLiteral("DrawOval"), {x, y, w, h});
    GraphicsSurface::DrawOval(x, y, w, h);
}

void RecordingSurface::DrawLine(double x1, double y1, double x2, double y2)
{
    Note(QStringLiteral("DrawLine"), {x1, y1, x2, y2});
    GraphicsSurface::DrawLine(x1, y1, x2, y2);
}

// Builds its line without Note because each point is a pair joined by a comma: "FillPolygon 0,0
// 4,0 4,3 #ff0000".
void RecordingSurface::FillPolygon(const QVector<QPointF> &points)
{
    QString line = QStringLiteral("FillPolygon");
    for (const QPointF &p : points)
        line += QLatin1Char(' ') + Num(p.x()) + QLatin1Char(',') + Num(p.y());
    m_calls << line + QLatin1Char(' ') + ColorText(ForeColor());
    GraphicsSurface::FillPolygon(points);
}

void RecordingSurface::DrawPicture(const QImage &picture, double x, double y)
{
    // The call carries no size, so the picture's own width and height are noted.
    Note(QStringLiteral("DrawPicture"), {x, y, double(picture.width()), double(picture.height())},
         false);
    GraphicsSurface::DrawPicture(picture, x, y);
}

void RecordingSurface::DrawPicture(const QImage &picture, double dx, double dy, double dw,
                                   double dh, double sx, double sy, double sw, double sh)
{
    Note(QStringLiteral("DrawPictureScaled"), {dx, dy, dw, dh, sx, sy, sw, sh}, false);
    GraphicsSurface::DrawPicture(picture, dx, dy, dw, dh, sx, sy, sw, sh);
}

void RecordingSurface::DrawString(const QString &text, double x, double baselineY)
{
    // The text comes last, so spaces in it cannot be taken for separators between the numbers.
    // Giving arg() all three strings at once keeps a "%1" inside the text as it stands.
    m_calls << QStringLiteral("DrawString %1 %2 %3").arg(Num(x), Num(baselineY), text);
    GraphicsSurface::DrawString(text, x, baselineY);
}

void RecordingSurface::PushClip(double x, double y, double w, double h)
{
    Note(QStringLiteral("PushClip"), {x, y, w, h}, false);
    GraphicsSurface::PushClip(x, y, w, h);
}

void RecordingSurface::PopClip()
{
    m_calls << QStringLiteral("PopClip");
    GraphicsSurface::PopClip();
}

void RecordingSurface::PushScale(double factor)
{
    Note(QStringLiteral("PushScale"), {factor}, false);
    GraphicsSurface::PushScale(factor);
}

void RecordingSurface::PopScale()
{
    m_calls << QStringLiteral("PopScale");
    GraphicsSurface::PopScale();
}

double RecordingSurface::TextWidth(const QString &text) const
{
    // size() counts UTF-16 units: "abc" is 30 wide, and a character outside the basic plane counts
    // twice, as 20.
    return m_fixedMetrics ? kFixedCharWidth * text.size() : GraphicsSurface::TextWidth(text);
}

double RecordingSurface::TextAscent() const
{
    return m_fixedMetrics ? kFixedAscent : GraphicsSurface::TextAscent();
}

double RecordingSurface::LineHeight() const
{
    return m_fixedMetrics ? kFixedLineHeight : GraphicsSurface::LineHeight();
}

const QStringList *RecordingSurface::KeptLines(int rule, int width, int limit, const QString &text) const
{
    // A null result makes no lines available from the store, even if real measures kept some for
    // the same text.
    return m_fixedMetrics ? nullptr : GraphicsSurface::KeptLines(rule, width, limit, text);
}

void RecordingSurface::KeepLines(int rule, int width, int limit, const QString &text, const QStringList &lines) const
{
    if (!m_fixedMetrics)
        GraphicsSurface::KeepLines(rule, width, limit, text, lines);
}
