/*
 * Turns text into a barcode through the zint library and paints the result. Encode runs zint, then
 * copies its vector shapes into a Barcode, so drawing needs neither zint nor the text again. Draw
 * maps those shapes from the symbol's own units into the target box, painting in a fixed order
 * because later shapes cover earlier ones. ToImage runs the same Draw on a fresh picture.
 */
#include "platform/Barcode.h"

#include "platform/GraphicsSurface.h"

#include <QColor>

#include <cmath>
#include <zint.h>

namespace {

// Frees the zint symbol on every way out of Encode, the early failures included. The vector lists
// belong to the symbol and go with it.
struct SymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

}  // namespace

std::unique_ptr<Barcode> Barcode::Encode(int symbology, const QString &text, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<Barcode>();
    };
    if (!ZBarcode_ValidID(symbology))
        return fail(QStringLiteral("unknown symbology %1").arg(symbology));
    const QByteArray data = text.toUtf8();
    if (data.isEmpty())
        return fail(QStringLiteral("no data"));
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return fail(QStringLiteral("out of memory"));
    symbol->symbology = symbology;
    // The bytes come from toUtf8(), and this mode makes zint read them as UTF-8.
    symbol->input_mode = UNICODE_MODE;
    int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                 int(data.size()));
    // A warning that the library changed an option means it drew something
    // other than what was asked for.
    if (result >= ZINT_ERROR || result == ZINT_WARN_INVALID_OPTION || symbol->symbology != symbology)
        return fail(QString::fromUtf8(symbol->errtxt));
    // Codes below ZINT_ERROR are warnings and let the symbol through.
    result = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (result >= ZINT_ERROR || !symbol->vector)
        return fail(QString::fromUtf8(symbol->errtxt));

    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<Barcode> code(new Barcode);
    code->m_symbology = symbology;
    code->m_fixedRatio = ZBarcode_Cap(symbology, ZINT_CAP_FIXED_RATIO) != 0;
    const zint_vector *v = symbol->vector;
    code->m_size = QSizeF(v->width, v->height);
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next) {
        // Colour 8 is white: the gaps some symbols cut into their bars.
        (r->colour == 8 ? code->m_gaps : code->m_bars) << QRectF(r->x, r->y, r->width, r->height);
    }
    for (const zint_vector_hexagon *h = v->hexagons; h; h = h->next)
        code->m_hexagons.append({QPointF(h->x, h->y), h->diameter, h->rotation});
    for (const zint_vector_circle *c = v->circles; c; c = c->next)
        code->m_rings.append({QPointF(c->x, c->y), c->diameter, c->width, c->colour != 0});
    for (const zint_vector_string *s = v->strings; s; s = s->next)
        code->m_texts.append({QPointF(s->x, s->y), s->fsize, s->halign,
                              QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length)});
    // Draw divides by both sizes. Written as a negated comparison, the test also refuses NaN.
    if (!(code->m_size.width() > 0) || !(code->m_size.height() > 0))
        return fail(QStringLiteral("empty symbol"));
    return code;
}

void Barcode::Draw(GraphicsSurface &g, double x, double y, double w, double h) const
{
    if (!(w > 0) || !(h > 0))
        return;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    g.SetForeColor(white);
    g.FillRect(x, y, w, h);

    // Box units per symbol unit. A 100 x 50 symbol in a 300 x 300 box gets sx = 3 and sy = 6; with
    // a fixed ratio both become 3, and the 150 units of height left over put oy 75 below y.
    double sx = w / m_size.width();
    double sy = h / m_size.height();
    double ox = x;
    double oy = y;
    if (m_fixedRatio) {
        sx = sy = std::min(sx, sy);
        ox = x + (w - m_size.width() * sx) / 2;
        oy = y + (h - m_size.height() * sy) / 2;
    }
    auto map = [&](const QRectF &r) {
        return QRectF(ox + r.x() * sx, oy + r.y() * sy, r.width() * sx, r.height() * sy);
    };
    g.SetForeColor(black);
    for (const QRectF &bar : m_bars) {
        const QRectF r = map(bar);
        g.FillRect(r.x(), r.y(), r.width(), r.height());
    }
    for (const Hexagon &hex : m_hexagons) {
        QVector<QPointF> corners;
        const double radius = hex.diameter / 2;
        // Corners lie 60 degrees apart, the first straight up when rotation is 0. The sine is
        // subtracted because y grows downwards.
        for (int i = 0; i < 6; ++i) {
            const double angle = (90 + hex.rotation + 60 * i) * M_PI / 180;
            corners << QPointF(ox + (hex.centre.x() + radius * std::cos(angle)) * sx,
                               oy + (hex.centre.y() - radius * std::sin(angle)) * sy);
        }
        g.FillPolygon(corners);
    }
    // The diameter runs along the middle of the line: diameter 10 and width 2 give a black disc of
    // 12 with a white one of 8 on top. That white disc covers whatever was painted inside it, so
    // the list's order matters.
    for (const Ring &ring : m_rings) {
        g.SetForeColor(ring.background ? white : black);
        const double outer = ring.diameter + ring.width;
        const QPointF c(ox + ring.centre.x() * sx, oy + ring.centre.y() * sy);
        g.FillOval(c.x() - outer * sx / 2, c.y() - outer * sy / 2, outer * sx, outer * sy);
        if (ring.width > 0) {
            const double inner = ring.diameter - ring.width;
            g.SetForeColor(white);
            g.FillOval(c.x() - inner * sx / 2, c.y() - inner * sy / 2, inner * sx, inner * sy);
        }
    }
    // Gaps must follow the bars they cut into, or the bars would paint them over.
    g.SetForeColor(white);
    for (const QRectF &gap : m_gaps) {
        const QRectF r = map(gap);
        g.FillRect(r.x(), r.y(), r.width(), r.height());
    }
    g.SetForeColor(black);
    for (const Text &text : m_texts) {
        // The smaller scale keeps letters from outgrowing a box stretched in one direction; text
        // under size 1 is left out.
        const double size = text.size * std::min(sx, sy);
        if (!(size >= 1))
            continue;
        g.SetFont(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), size));
        const double width = g.TextWidth(text.text);
        // The baseline point is an anchor: at 100 with text 40 wide, left becomes 80 centred, 100
        // left-aligned and 60 right-aligned.
        double left = ox + text.baseline.x() * sx;
        if (text.align == 0)
            left -= width / 2;
        else if (text.align == 2)
            left -= width;
        g.DrawString(text.text, left, oy + text.baseline.y() * sy);
    }
}

QImage Barcode::ToImage(int w, int h) const
{
    if (w < 1 || h < 1)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the surface's life before the image it paints on is returned.
        GraphicsSurface g(&image);
        Draw(g, 0, 0, w, h);
    }
    return image;
}
