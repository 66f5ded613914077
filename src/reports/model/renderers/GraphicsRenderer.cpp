#include "reports/model/renderers/GraphicsRenderer.h"

#include "platform/Barcode.h"
#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/TextMeasureCache.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/IPage.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextFitBound.h"
#include "reports/model/TextItem.h"
#include "reports/model/View.h"

#include <QFontMetricsF>

#include <cmath>

namespace QMR_Zadaru {

namespace {

constexpr quint32 kOpaqueBlack = 0x00000000;
constexpr quint32 kNoFill = 0xFF000000;

bool FitsSurface(qint64 v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Text widths per font, kept per thread: a viewer paints the same page
// again and again, and each measure shapes its text anew (most of a dense
// page's paint went to measuring). Measured on the renderer's 72-dpi device.
double CachedAdvance(const QFont &font, const QString &text)
{
    return TextMeasureCache::ThisThread().Width(font, GraphicsRenderer::MeasuringDevice(), text);
}

QStringList HardLines(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

}  // namespace

GraphicsRenderer::GraphicsRenderer(GraphicsSurface *surface) : g(surface) {}

std::optional<RendererBase::Box> GraphicsRenderer::DrawableBox(const View &view, const QMR_Zadaru::Rect &bounds) const
{
    const auto box = OutputBounds(view, bounds);
    if (!box || box->IsEmpty())
        return std::nullopt;
    if (!FitsSurface(box->x) || !FitsSurface(box->y) || !FitsSurface(box->w) || !FitsSurface(box->h))
        return std::nullopt;
    return box;
}

void GraphicsRenderer::BeginDocument(Document &document, const View &)
{
    m_looks.clear();
    ResetGroupOffset();
    PushStyle(document.Style());
}

void GraphicsRenderer::EndDocument(Document &document, const View &)
{
    ResetGroupOffset();
    PopStyle(document.Style());
}

void GraphicsRenderer::BeginGroup(GroupItem &group, const View &)
{
    EnterGroup(group);
}

void GraphicsRenderer::EndGroup(GroupItem &group, const View &)
{
    LeaveGroup(group);
}

void GraphicsRenderer::BeginPage(IPage &page, const View &view)
{
    const auto x0 = TryToInt64(std::floor(view.ViewXFromX(0)));
    const auto y0 = TryToInt64(std::floor(view.ViewYFromY(0)));
    const auto x1 = TryToInt64(std::ceil(view.ViewXFromX(page.Width())));
    const auto y1 = TryToInt64(std::ceil(view.ViewYFromY(page.Height())));
    if (x0 && y0 && x1 && y1) {
        g->SetForeColor(QColor(Qt::white));
        g->FillRect(double(*x0), double(*y0), double(*x1) - double(*x0), double(*y1) - double(*y0));
    }
    m_looks.clear();
    PushStyle(page.Style());
}

const GraphicsRenderer::TextLook &GraphicsRenderer::LookOf(const StyleSetRef &own)
{
    if (m_looksEdits != StyleSet::Edits()) {
        m_looks.clear();
        m_looksEdits = StyleSet::Edits();
    }
    m_around.clear();
    for (const StyleSetRef &set : m_aroStyle)
        if (set && !set->IsEmpty())
            m_around.push_back(&set);
    const auto same = [&](const TextLook &look) {
        if (look.own != own || look.around.size() != m_around.size())
            return false;
        for (size_t i = 0; i < m_around.size(); ++i)
            if (look.around[i] != *m_around[i])
                return false;
        return true;
    };
    for (const TextLook &look : m_looks)
        if (same(look))
            return look;
    // A page of many kinds of items starts over rather than searching long.
    if (m_looks.size() >= 32)
        m_looks.clear();
    TextLook look;
    look.own = own;
    for (const StyleSetRef *set : m_around)
        look.around.push_back(*set);
    look.font = ResolveFont(own);
    look.qfont = TextLayout::MakeFont(look.font);
    look.color = ResolveColor(own, QStringLiteral("TextColor"), kOpaqueBlack);
    look.align = ResolveText(own, QStringLiteral("TextAlign"), QString()).toLower();
    m_looks.push_back(std::move(look));
    return m_looks.back();
}

void GraphicsRenderer::EndPage(IPage &page, const View &)
{
    PopStyle(page.Style());
}

void GraphicsRenderer::ApplyLineStyle(const View &view, const StyleSetRef &style)
{
    g->SetForeColor(ResolveColor(style, QStringLiteral("LineColor"), kOpaqueBlack));
    const double w = ResolveDouble(style, QStringLiteral("LineWidth"), 1);
    if (m_exactPens) {
        // Scalable output keeps the width as given (0 is the device's
        // hairline); one out of every surface's range draws a pen of 1.
        const double width = view.Scale * w;
        g->SetPenWidth(width >= 0 && width <= double(INT32_MAX) ? width : 1);
        return;
    }
    // A width too large (or NaN) for a pen draws the thinnest one.
    const int pen = TryToInt32(std::ceil(view.Scale * w)).value_or(1);
    g->SetPenSize(pen == 0 ? 1 : pen);
}

void GraphicsRenderer::DrawShape(Shape shape, Item &item, const QMR_Zadaru::Rect &bounds, double cornerWidth,
                                 double cornerHeight, const View &view)
{
    const auto box = DrawableBox(view, bounds);
    if (!box)
        return;
    const double x = double(box->x), y = double(box->y), w = double(box->w), h = double(box->h);
    // Halves round up.
    const double cw = std::floor(view.ViewWFromWidth(cornerWidth) + 0.5);
    const double ch = std::floor(view.ViewHFromHeight(cornerHeight) + 0.5);
    const ::Color fill = ResolveColor(item.Style(), QStringLiteral("FillColor"), kNoFill);
    if (fill.Alpha() != 0xFF) {
        g->SetForeColor(fill);
        switch (shape) {
        case Shape::Rect: g->FillRect(x, y, w, h); break;
        case Shape::Oval: g->FillOval(x, y, w, h); break;
        case Shape::RoundRect: g->FillRoundRect(x, y, w, h, cw, ch); break;
        }
    }
    ApplyLineStyle(view, item.Style());
    switch (shape) {
    case Shape::Rect: g->DrawRect(x, y, w, h); break;
    case Shape::Oval: g->DrawOval(x, y, w, h); break;
    case Shape::RoundRect: g->DrawRoundRect(x, y, w, h, cw, ch); break;
    }
}

void GraphicsRenderer::Rect(RectItem &item, const View &view)
{
    DrawShape(Shape::Rect, item, item.Bounds(), 0, 0, view);
}

void GraphicsRenderer::Oval(OvalItem &item, const View &view)
{
    DrawShape(Shape::Oval, item, item.Bounds(), 0, 0, view);
}

void GraphicsRenderer::RoundRect(RoundRectItem &item, const View &view)
{
    DrawShape(Shape::RoundRect, item, item.Bounds(), item.CornerWidth(), item.CornerHeight(), view);
}

void GraphicsRenderer::Line(LineItem &item, const View &view)
{
    const auto x1 = TryToInt32(std::floor(view.ViewXFromX(item.X1() + m_dGroupX)));
    const auto y1 = TryToInt32(std::floor(view.ViewYFromY(item.Y1() + m_dGroupY)));
    const auto x2 = TryToInt32(std::floor(view.ViewXFromX(item.X2() + m_dGroupX)));
    const auto y2 = TryToInt32(std::floor(view.ViewYFromY(item.Y2() + m_dGroupY)));
    if (!x1 || !y1 || !x2 || !y2)
        return;
    ApplyLineStyle(view, item.Style());
    g->DrawLine(*x1, *y1, *x2, *y2);
}

void GraphicsRenderer::Image(ImageItem &item, const View &view)
{
    const auto box = DrawableBox(view, item.Bounds());
    if (!box)
        return;
    const QImage &picture = item.Image();
    if (picture.isNull())
        return;
    if (item.RetainAspectRatio()) {
        // One scaled copy per picture and size serves every row; past the
        // run's picture budget the picture is scaled on the way instead.
        const QImage fitted = item.FittedImage(box->w, box->h);
        if (!fitted.isNull())
            g->DrawPicture(fitted, double(box->x), double(box->y));
        else if (const auto size = FittedSize(picture, box->w, box->h))
            g->DrawPicture(picture, double(box->x), double(box->y), size->width(), size->height(), 0, 0,
                           picture.width(), picture.height());
        return;
    }
    g->DrawPicture(picture, double(box->x), double(box->y), double(box->w), double(box->h), 0, 0,
                   picture.width(), picture.height());
}

void GraphicsRenderer::Barcode(BarcodeItem &item, const View &view)
{
    const auto box = DrawableBox(view, item.Bounds());
    if (!box)
        return;
    const double x = double(box->x), y = double(box->y), w = double(box->w), h = double(box->h);
    if (const auto code = EncodeBarcode(item))
        code->Draw(*g, x, y, w, h);
    else
        DrawRefusedBarcode(*g, x, y, w, h);
}

QStringList GraphicsRenderer::FitTextToWidth(const TextLayout::Font &font, const QString &text, double width)
{
    return FitTextToWidth(QFontMetricsF(TextLayout::MakeFont(font), MeasuringDevice()), text, width);
}

QPaintDevice *GraphicsRenderer::MeasuringDevice()
{
    thread_local QImage device = TextLayout::MeasuringPicture();
    return &device;
}

QStringList GraphicsRenderer::FitTextToWidth(const QFontMetricsF &fm, const QString &text, double width)
{
    if (!(width >= 0))
        width = 0;
    QStringList kept;
    for (const QString &line : HardLines(text)) {
        const double w = fm.horizontalAdvance(line);
        if (w <= width) {
            kept << line;
            continue;
        }
        const qsizetype length = line.size();
        // A first guess from the average character width, then one
        // character at a time.
        qsizetype n = qsizetype(std::clamp(std::floor(width / (w / double(length))), 0.0, double(length)));
        if (fm.horizontalAdvance(line.left(n)) > width) {
            while (n > 0 && fm.horizontalAdvance(line.left(n)) > width)
                --n;
        } else {
            while (n < length && fm.horizontalAdvance(line.left(n + 1)) <= width)
                ++n;
        }
        QString prefix = line.left(n);
        for (qsizetype i = prefix.size() - 1; i >= 0; --i) {
            const QChar c = prefix.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('-')) {
                prefix.truncate(i + 1);
                break;
            }
        }
        kept << prefix;
    }
    return kept;
}

void GraphicsRenderer::TextJustify(GraphicsSurface &g, const QFontMetricsF &, const QString &line, double x,
                                   double baseline, double width)
{
    const QStringList words = line.split(QLatin1Char(' '));
    QList<double> widths;
    double sum = 0;
    const QFont font = g.Font();
    for (const QString &word : words) {
        widths << CachedAdvance(font, word);
        sum += widths.last();
    }
    const double gap = (width - sum) / double(words.size() - 1);
    if (gap < 0) {
        SystemLog::Write(QStringLiteral("Not enough space to draw the string \"%1\" in %2 points.")
                             .arg(line, QString::number(gap)));
        g.DrawString(line, x, baseline);
        return;
    }
    double pos = x;
    for (qsizetype i = 0; i < words.size(); ++i) {
        g.DrawString(words[i], pos, baseline);
        pos += widths[i] + gap;
    }
}

void GraphicsRenderer::PlainText(TextItem &item, const View &view)
{
    const auto box = DrawableBox(view, item.Bounds());
    if (!box)
        return;
    const TextLook &look = LookOf(item.Style());
    const TextLayout::Font &font = look.font;
    const double scale = view.Scale;
    if (!(font.Size * scale >= 1))
        return;
    const ::Color &color = look.color;
    const QString &align = look.align;
    const QString &text = item.Text();
    const double width = item.Width();
    const QFont &qfont = look.qfont;
    // Measured as the layout routine measures: same font, same 72-dpi
    // device. The widths are kept per thread: a viewer measures the same
    // texts at every paint, and a document repeats most of its texts (dates,
    // amounts, names) row after row.
    TextMeasureCache &measures = TextMeasureCache::ThisThread();
    QPaintDevice *const device = MeasuringDevice();
    const auto advance = [&](const QString &t) { return measures.Width(qfont, device, t); };
    // A one-line text is most often drawn as it stands: where the surface
    // draws kept shapes, the shaping that measures it also gives the glyphs
    // drawn.
    const bool shapes = g->DrawsKeptShapes();
    const auto drawnAdvance = [&](const QString &t) {
        return shapes ? measures.Shape(qfont, device, t).width : advance(t);
    };

    QStringList lines;
    QList<double> widths;
    bool block = false;
    double blockWidth = 0;
    // The lines drawn are cut to the box's width: their own widths, not the
    // block's, tell whether they stay inside it.
    bool cut = false;
    const bool oneLine = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
    const bool wraps = m_alwaysWrap || item.WrapLines();
    std::shared_ptr<const TextLayout::Result> layout;
    double fullWidth = 0;
    // A wrapping text shown to fit its line without measuring (as the run
    // found it) needs its width only to be placed right or centred, or where
    // the bound reaches past its box; the shaping that draws it gives it.
    const std::optional<double> bound = wraps && oneLine ? TextFitBound::FittingBound(font, width, text) : std::nullopt;
    if (bound) {
        const bool placedByWidth = align == QLatin1String("right") || align == QLatin1String("center");
        fullWidth = !placedByWidth && *bound * scale <= double(box->w) ? *bound : drawnAdvance(text);
    } else if (wraps && oneLine) {
        // The run laid a wrapping text out already for its height, with the
        // same font and measures: a text that stayed one whole line has its
        // width there, and is not shaped again for it.
        layout = TextLayout::Layout(font, width, text);
        const bool whole = layout->Lines.size() == 1 && layout->Lines.front().size() == text.size();
        fullWidth = whole ? layout->Widths.front() : advance(text);
    } else {
        fullWidth = oneLine ? drawnAdvance(text) : advance(text);
    }
    if (wraps && fullWidth > width) {
        if (!layout)
            layout = TextLayout::Layout(font, width, text);
        lines = layout->Lines;
        widths = layout->Widths;
    } else if (oneLine && fullWidth <= width) {
        // The common cell: one line that fits, measured once.
        block = true;
        blockWidth = fullWidth;
        lines = QStringList{text};
    } else {
        block = true;
        cut = true;
        // Aligned by the uncut text, as one block.
        for (const QString &line : HardLines(text))
            blockWidth = std::max(blockWidth, advance(line));
        lines = FitTextToWidth(QFontMetricsF(qfont, device), text, width);
    }
    const double lineHeight = measures.LineSpacing(qfont, device);
    const double ascent = measures.Ascent(qfont, device);

    const double boxW = double(box->w);
    const double boxH = double(box->h);
    // Lines below the box are not drawn; a text whose drawn lines all lie
    // inside the box needs no clip (a clip costs a save and restore per item,
    // and a clipping path in a PDF).
    const double fitting = std::ceil(boxH / (lineHeight * scale));
    const qsizetype shown = fitting >= double(lines.size()) || !(fitting >= 0) ? lines.size() : qsizetype(fitting);
    bool fits = double(shown) * lineHeight * scale <= boxH;
    // Each line's width: the block's, the layout's, or measured.
    const auto lineWidth = [&](qsizetype i) {
        return block ? blockWidth : i < widths.size() ? widths[i] : advance(lines[i]);
    };
    for (qsizetype i = 0; fits && i < shown; ++i)
        fits = (cut ? advance(lines[i]) : lineWidth(i)) * scale <= boxW;
    if (g->Font() != qfont)
        g->SetFont(qfont);
    g->SetForeColor(color);
    double ox = 0, oy = 0;
    if (fits) {
        ox = double(box->x) / scale;
        oy = double(box->y) / scale;
    } else {
        g->PushClip(double(box->x), double(box->y), boxW, boxH);
    }
    if (scale != 1)
        g->PushScale(scale);
    for (qsizetype i = 0; i < shown; ++i) {
        const double top = double(i) * lineHeight;
        const QString &line = lines[i];
        const double lw = lineWidth(i);
        double lx = 0;
        if (align == QLatin1String("right"))
            lx = boxW - std::ceil(lw * scale);
        else if (align == QLatin1String("center"))
            lx = std::round(boxW / 2 - lw * scale / 2);
        lx = std::max(lx, 0.0) / scale;
        const double baseline = oy + top + ascent;
        const bool justify = align == QLatin1String("justify")
                             && (block || (i + 1 < lines.size() && !lines[i + 1].trimmed().isEmpty()));
        if (justify)
            TextJustify(*g, QFontMetricsF(qfont, device), line, ox + lx, baseline, boxW / scale);
        else
            g->DrawString(line, ox + lx, baseline);
    }
    if (scale != 1)
        g->PopScale();
    if (!fits)
        g->PopClip();
}

}  // namespace QMR_Zadaru
