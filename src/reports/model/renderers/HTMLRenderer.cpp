/*
 * Turns a report page into HTML text by collecting strings in m_arsHTML and saving them when the
 * page ends. BeginPage registers the page's style and clears that list, the item methods append
 * absolutely placed elements, and EndPage puts the head in front, closes the body and writes the
 * file. The head is built last because texts and groups still register classes in dictStyles while
 * they are drawn. Item templates carry places such as ^X or ^BC that are filled by plain text
 * replacement, so the order of replacements can matter.
 */
#include "reports/model/renderers/HTMLRenderer.h"

#include "platform/CheckedSaveFile.h"
#include "platform/Barcode.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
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
#include "reports/model/TextItem.h"
#include "reports/model/View.h"
#include "reports/model/mStrings.h"

#include <QBuffer>
#include <QFile>

#include <cmath>

namespace QMR_Zadaru {

namespace {

// Serves both as the key of the page's entry in dictStyles and as the selector written to the
// style block, which is why GetStylesCSS puts no dot before it.
const QString kPageRule = QStringLiteral("body, p, td");
const QLatin1Char kLF('\n');
// The alpha byte counts transparency, not opacity: CSSColor writes "transparent" for 0xFF, so a
// zero alpha is a solid colour.
constexpr quint32 kOpaqueBlack = 0x00000000;
constexpr quint32 kTransparent = 0xFF000000;
// Barcode pictures are drawn at four pixels per point, within this many pixels.
constexpr double kMaxBarcodePixels = double(1 << 24);

// Each channel is padded to two digits, so red 10, green 0, blue 255 gives "0A00FF". Alpha is left
// out.
QString Hex6(const ::Color &c)
{
    return QStringLiteral("%1%2%3")
        .arg(c.Red(), 2, 16, QLatin1Char('0'))
        .arg(c.Green(), 2, 16, QLatin1Char('0'))
        .arg(c.Blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// "#RRGGBB" or "transparent" where a template has "#^X".
QString CSSColor(const ::Color &c)
{
    // Only a full 0xFF counts as transparent. A partly transparent colour, say alpha 0x80, is
    // written as its solid "#RRGGBB".
    return c.Alpha() == 0xFF ? QStringLiteral("transparent") : QLatin1Char('#') + Hex6(c);
}

// Plain decimal: whole values without a point, others with their fraction.
QString Decimal(double v)
{
    // Infinity and NaN have no CSS notation, so they become "0".
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // The bound keeps the cast to qint64 within range. Larger whole values take the path below and
    // lose their zero fraction there.
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString text = QString::number(v, 'f', 6);
    // The decimal point stops this loop, so zeros of the whole part survive: 2.5 goes from
    // "2.500000" to "2.5", and a tiny 0.0000001 from "0.000000" over "0." to "0".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString Int(qint64 v)
{
    return QString::number(v);
}

// Fills "#^BC"-style colour places: the "#" goes with a transparent colour.
void PutColor(QString &html, const QString &placeholder, const ::Color &color)
{
    html.replace(QLatin1Char('#') + placeholder, CSSColor(color));
}

QString Escaped(const QString &text)
{
    QString s = text;
    // The ampersand has to go first. Done later, it would hit the entities made below and turn
    // "&lt;" into "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // CRLF is folded to LF before single CRs are, so that a Windows line end gives one break and
    // not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), kLF);
    s.replace(kLF, QStringLiteral("<br />"));
    return s;
}

}  // namespace

HTMLRenderer::HTMLRenderer(const QString &file) : m_fOut(file) {}

QString HTMLRenderer::HTMLColor(const ::Color &color)
{
    return color.Alpha() == 0xFF ? QStringLiteral("transparent") : Hex6(color);
}

QString HTMLRenderer::SafeFontName(const QString &name)
{
    // Characters are dropped, not escaped, so "A;B" becomes "AB". Commas and inner spaces stay,
    // which lets a list of families through. The result can be empty, and both callers then write
    // no font-family at all.
    static const QString banned = QStringLiteral("<>{};\"'\\");
    QString safe;
    for (const QChar c : name)
        if (!banned.contains(c) && c.category() != QChar::Other_Control && c != QChar(0x2028) && c != QChar(0x2029))
            safe += c;
    return safe.trimmed();
}

// Encodes the picture in memory and cuts the Base64 text into lines: 100 characters give one line
// of 76 and one of 24, with no LF after the last. A null picture cannot be saved and ends in the
// NilObjectException.
QString HTMLRenderer::PictureData(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw NilObjectException(QStringLiteral("The picture gives no PNG data"));
    const QByteArray base64 = png.toBase64();
    QString lines;
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        if (i > 0)
            lines += kLF;
        lines += QString::fromLatin1(base64.mid(i, 76));
    }
    return lines;
}

// Returns the name under which a declaration text is known, adding it when it is new. The text is
// the identity, compared without regard to case, so texts with the same look share one class. The
// name returned can be kPageRule when a text's look equals the page's, and PlainText has to allow
// for that.
QString HTMLRenderer::Register(const QString &text, bool page)
{
    for (const auto &entry : dictStyles)
        if (entry.second.compare(text, Qt::CaseInsensitive) == 0)
            return entry.first;
    if (page) {
        // At most one page rule is kept: a new page text replaces the old one in place, leaving
        // the other entries and their names alone.
        for (auto &entry : dictStyles)
            if (entry.first == kPageRule) {
                entry.second = text;
                return kPageRule;
            }
        dictStyles.emplace_back(kPageRule, text);
        return kPageRule;
    }
    // Entries are not removed, so the current size gives an unused number. The page rule is
    // counted too: if it is the sole entry, the first class is "Style1".
    const QString name = QStringLiteral("Style") + QString::number(dictStyles.size());
    dictStyles.emplace_back(name, text);
    return name;
}

void HTMLRenderer::AddStyle(const StyleSetRef &set, bool page, const View &view)
{
    // Pushed before the null test, so that the PopStyle in EndPage has its matching push even when
    // the page has no set.
    PushStyle(set);
    if (!set)
        return;
    QStringList lines;
    auto has = [&](const char *key) { return set->HasStyle(QString::fromLatin1(key)); };
    auto value = [&](const char *key) { return set->Value(QString::fromLatin1(key)); };
    // An exception leaves the whole block: declarations gathered before it are kept, and
    // properties tested after it are not reached.
    try {
        if (has("TextFont")) {
            const QString font = SafeFontName(value("TextFont").StringValue());
            if (!font.isEmpty())
                lines << QStringLiteral("font-family: ") + font + QLatin1Char(';');
        }
        // The fraction is cut off here, while GetStyle rounds: scale 1.5 and size 7 make 10.5,
        // which gives 10pt here and 11pt there. A size that does not convert to an integer writes
        // no declaration.
        if (has("TextSize"))
            if (const auto size = TryToInt64(std::trunc(view.Scale * value("TextSize").DoubleValue())))
                lines << QStringLiteral("font-size: ") + Int(*size) + QStringLiteral("pt;");
        if (has("TextColor"))
            lines << QStringLiteral("color: ") + CSSColor(value("TextColor").ColorValue()) + QLatin1Char(';');
        // Only these four words reach the style block. Another stored value is dropped, not passed
        // on as CSS.
        if (has("TextAlign")) {
            const QString align = value("TextAlign").StringValue().toLower();
            if (align == QLatin1String("left") || align == QLatin1String("center") || align == QLatin1String("right")
                || align == QLatin1String("justify"))
                lines << QStringLiteral("text-align:") + align + QLatin1Char(';');
        }
        // A stored false writes nothing here, unlike in GetStyle, which spells out "normal".
        if (has("TextBold") && value("TextBold").BooleanValue())
            lines << QStringLiteral("font-weight: bold;");
        if (has("TextItalic") && value("TextItalic").BooleanValue())
            lines << QStringLiteral("font-style: italic; ");
        if (has("TextUnderline") && value("TextUnderline").BooleanValue())
            lines << QStringLiteral("text-decoration: underline; ");
        // Border values are kept out of the page's entry because its selector would put a border
        // on the body and on every paragraph and table cell.
        if (!page && has("LineColor"))
            lines << QStringLiteral("border-style:solid;")
                  << QStringLiteral("border-color: ") + CSSColor(value("LineColor").ColorValue()) + QLatin1Char(';');
        if (!page && has("LineWidth"))
            lines << QStringLiteral("border-style:solid;")
                  << QStringLiteral("border-width: ") + Decimal(value("LineWidth").DoubleValue()) + QStringLiteral("pt;");
    } catch (const TypeMismatchException &) {
        // A stored value of the wrong kind gives no declaration of its own.
    } catch (const OutOfBoundsException &) {
    }
    // A set without usable values adds neither a class nor a page rule.
    if (lines.isEmpty())
        return;
    // The stored text carries its own closing brace; GetStylesCSS supplies just the selector and
    // the opening one. Register compares texts with the brace included, so GetStyle must end its
    // text in the same way.
    lines << QStringLiteral("}");
    Register(lines.join(kLF), page);
}

// Works from resolved values, not from the set's own entries as AddStyle does, and registers the
// result as a class that PlainText puts on its element. Weight, slant and colour are written even
// at their defaults, since the element would otherwise inherit them from the body rule.
QString HTMLRenderer::GetStyle(const StyleSetRef &set, const View &view)
{
    const TextLayout::Font font = ResolveFont(set);
    const ::Color color = ResolveColor(set, QStringLiteral("TextColor"), kOpaqueBlack);
    QStringList lines;
    const QString family = SafeFontName(font.Family);
    if (!family.isEmpty())
        lines << QStringLiteral("font-family: ") + family + QLatin1Char(';');
    // Rounds to the nearest whole point, halves upwards. A size of zero or less is left out, and
    // the text then takes the inherited size.
    if (const auto size = TryToInt64(std::floor(view.Scale * font.Size + 0.5)); size && *size > 0)
        lines << QStringLiteral("font-size: ") + Int(*size) + QStringLiteral("pt;");
    lines << QStringLiteral("color: ") + CSSColor(color) + QLatin1Char(';');
    lines << (font.Bold ? QStringLiteral("font-weight: bold;") : QStringLiteral("font-weight:normal;"));
    lines << (font.Italic ? QStringLiteral("font-style: italic; ") : QStringLiteral("font-style:normal;"));
    if (font.Underline)
        lines << QStringLiteral("text-decoration: underline; ");
    lines << QStringLiteral("}");
    return Register(lines.join(kLF), false);
}

QString HTMLRenderer::GetStylesCSS() const
{
    QStringList lines;
    for (const auto &entry : dictStyles) {
        lines << (entry.first == kPageRule ? entry.first + QStringLiteral(" {")
                                           : QLatin1Char('.') + entry.first + QStringLiteral(" {"));
        lines << entry.second;
    }
    return QStringLiteral("<style>") + kLF + lines.join(kLF) + QStringLiteral("</style>");
}

// Builds everything that stands before the items, from the doctype to the page box. It reads
// dictStyles as it is at the call, so it must run after the last item has registered its class.
QString HTMLRenderer::GetHeader(IPage &page, const View &view) const
{
    const QString doctype = QStringList{
        QStringLiteral("  <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\""),
        QStringLiteral("  \"http://www.w3.org/TR/html4/loose.dtd\">"),
        QStringLiteral("  <html>"),
        QStringLiteral("  <head>"),
        QStringLiteral("    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"),
    }.join(QLatin1Char('\r'));
    // The near edges are rounded down and the far ones up, so the box covers the whole page: edges
    // at 0.5 and 100.2 give a left of 0 and a width of 101. If a far edge does not convert, it
    // falls back to the near one and the size is 0.
    const qint64 x = TryToInt64(std::floor(view.ViewXFromX(0))).value_or(0);
    const qint64 y = TryToInt64(std::floor(view.ViewYFromY(0))).value_or(0);
    const qint64 w = TryToInt64(std::ceil(view.ViewXFromX(page.Width()))).value_or(x) - x;
    const qint64 h = TryToInt64(std::ceil(view.ViewYFromY(page.Height()))).value_or(y) - y;
    // One white pixel is enough, because the WIDTH and HEIGHT of the element stretch it to the
    // page's size.
    QImage white(1, 1, QImage::Format_ARGB32);
    white.fill(Qt::white);
    QString image = QStringLiteral(
        "<IMG STYLE=\"position:absolute; TOP:^Ypt; LEFT:^Xpt; WIDTH:^Wpt; HEIGHT:^Hpt; border:1pt solid "
        "black;background-repeat:no-repeat;box-shadow: 10pt 10pt 5pt #888888;\" SRC=\"data:image/png;base64,^1\" alt=\"\">");
    image.replace(QStringLiteral("^Y"), Int(y));
    image.replace(QStringLiteral("^X"), Int(x));
    image.replace(QStringLiteral("^W"), Int(w));
    image.replace(QStringLiteral("^H"), Int(h));
    image.replace(QStringLiteral("^1"), PictureData(white));
    return QStringList{doctype,
                       QStringLiteral("<title> Report </title>"),
                       GetStylesCSS(),
                       QStringLiteral("</head>"),
                       QStringLiteral("<body bgcolor=\"#CCCCCC\">"),
                       image}
        .join(kLF);
}

// Reads the file back from disk, so it gives the state after EndPage and not the lines gathered so
// far.
QString HTMLRenderer::GetHTML() const
{
    QFile file(m_fOut);
    if (m_fOut.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void HTMLRenderer::BeginDocument(Document &document, const View &)
{
    // Group offsets are running sums, so they are set to zero at both ends of a document; a
    // leftover sum would shift the lines of the next one.
    ResetGroupOffset();
    PushStyle(document.Style());
}

void HTMLRenderer::EndDocument(Document &document, const View &)
{
    ResetGroupOffset();
    PopStyle(document.Style());
}

void HTMLRenderer::BeginPage(IPage &page, const View &view)
{
    AddStyle(page.Style(), true, view);
    InitHTML();
}

// Completes the list and writes it in one go. The list is not cleared afterwards, so Lines() still
// gives the finished page until the next InitHTML.
void HTMLRenderer::EndPage(IPage &page, const View &view)
{
    // Popped before anything below can throw, so a failed write leaves the style stack balanced.
    PopStyle(page.Style());
    m_arsHTML.prepend(GetHeader(page, view));
    m_arsHTML << QStringLiteral("</body>") << QStringLiteral("</html>");
    const QByteArray bytes = m_arsHTML.join(kLF).toUtf8();
    // Does not return: both failures, a missing file name and a failed write, leave through this
    // one exception.
    auto fail = [this](const QString &reason) { throw IOException(mStrings::File_not_written().arg(m_fOut, reason)); };
    if (m_fOut.isEmpty())
        fail(QStringLiteral("no file"));
    QString reason;
    if (!CheckedSaveFile::WriteWhole(m_fOut, bytes, &reason))
        fail(reason);
}

void HTMLRenderer::BeginGroup(GroupItem &group, const View &view)
{
    // Nested groups add up: a group at 10 holding a group at 5 puts the inner origin at 15. Line
    // adds these sums to its end points itself.
    m_dGroupX += group.Left();
    m_dGroupY += group.Top();
    AddStyle(group.Style(), false, view);
}

void HTMLRenderer::EndGroup(GroupItem &group, const View &)
{
    LeaveGroup(group);
}

// Fills the places that rectangles, round rectangles and ovals have in common. The corner places,
// ^R, ^R1 and ^R2, are left standing for the caller to fill.
QString HTMLRenderer::BoxElement(const char *tmpl, Item &item, const Box &box, const View &view) const
{
    QString html = QString::fromLatin1(tmpl);
    html.replace(QStringLiteral("^X"), Int(box.x));
    html.replace(QStringLiteral("^Y"), Int(box.y));
    html.replace(QStringLiteral("^W"), Int(box.w));
    html.replace(QStringLiteral("^H"), Int(box.h));
    // Must come before ^B, which is the beginning of ^BC: with a width of 2 the other order would
    // turn "#^BC" into "#2C".
    PutColor(html, QStringLiteral("^BC"), ResolveColor(item.Style(), QStringLiteral("FillColor"), kTransparent));
    const double lineWidth = ResolveDouble(item.Style(), QStringLiteral("LineWidth"), 1);
    // Rounded up, so a thin line does not vanish: scale 1.5 with the default width of 1 gives 2pt.
    // A width of 0 stays 0, and one that does not convert becomes 0.
    html.replace(QStringLiteral("^B"), Int(TryToInt64(std::ceil(view.Scale * lineWidth)).value_or(0)));
    PutColor(html, QStringLiteral("^FC"), ResolveColor(item.Style(), QStringLiteral("LineColor"), kTransparent));
    return html;
}

void HTMLRenderer::Rect(RectItem &item, const View &view)
{
    const auto box = OutputBounds(view, item.Bounds());
    // No box or an empty one means that nothing is written for the item. The other box-based items
    // follow the same rule.
    if (!box || box->IsEmpty())
        return;
    m_arsHTML << BoxElement("<div style=\"position: absolute; top:^Ypt; left:^Xpt; background-color:#^BC; "
                            "width:^Wpt; height:^Hpt; border:^Bpt; border-style: solid; color:#^FC\"></div>",
                            item, *box, view);
}

void HTMLRenderer::RoundRect(RoundRectItem &item, const View &view)
{
    const auto box = OutputBounds(view, item.Bounds());
    if (!box || box->IsEmpty())
        return;
    QString html = BoxElement("<div style=\"position: absolute; top:^Ypt; left:^Xpt; background-color:#^BC; "
                              "width:^Wpt; height:^Hpt; border:^Bpt; border-style: solid; color:#^FC; "
                              "-moz-border-radius: ^Rpt; border-radius: ^Rpt;\"></div>",
                              item, *box, view);
    // The template has this place twice, and replace fills both.
    html.replace(QStringLiteral("^R"), Decimal(item.CornerWidth()));
    m_arsHTML << html;
}

void HTMLRenderer::Oval(OvalItem &item, const View &view)
{
    const auto box = OutputBounds(view, item.Bounds());
    if (!box || box->IsEmpty())
        return;
    QString html = BoxElement("<div style=\"position: absolute; top:^Ypt; left:^Xpt; background-color:#^BC; "
                              "width:^Wpt; height:^Hpt; border:^Bpt; border-style: solid; color:#^FC; "
                              "-moz-border-radius: ^R1pt / ^R2pt; border-radius: ^R1pt / ^R2pt; ;\"></div>",
                              item, *box, view);
    // Before the slash stands the horizontal radius, after it the vertical one: an item 80 wide
    // and 40 high gives "40pt / 20pt".
    html.replace(QStringLiteral("^R1"), Decimal(item.Width() / 2));
    html.replace(QStringLiteral("^R2"), Decimal(item.Height() / 2));
    m_arsHTML << html;
}

// Chooses between three forms: the fitted picture at its own size, the original picture with a
// fitted size set in the style, or the original picture stretched over the whole box.
void HTMLRenderer::Image(ImageItem &item, const View &view)
{
    auto box = OutputBounds(view, item.Bounds());
    if (!box || box->IsEmpty() || item.Image().isNull())
        return;
    QImage picture = item.Image();
    QString html;
    if (item.RetainAspectRatio()) {
        const QImage fitted = item.FittedImage(box->w, box->h);
        if (fitted.isNull()) {
            // Past the run's picture budget: the picture itself, shown at
            // the fitted size.
            const auto size = FittedSize(picture, box->w, box->h);
            if (!size)
                return;
            box->w = size->width();
            box->h = size->height();
            html = QStringLiteral("<IMG STYLE=\"position:absolute; TOP:^Ypt; LEFT:^Xpt; WIDTH:^Wpt; HEIGHT:^Hpt;\" "
                                  "SRC=\"data:image/png;base64,^1\" alt=\"\">");
        } else {
            picture = fitted;
            // This template names no width or height, so the ^W and ^H replacements below find
            // nothing to fill.
            html = QStringLiteral("<IMG STYLE=\"position:absolute; TOP:^Ypt; LEFT:^Xpt;\" SRC=\"data:image/png;base64,^1\" alt=\"\">");
        }
    } else {
        html = QStringLiteral("<IMG STYLE=\"position:absolute; TOP:^Ypt; LEFT:^Xpt; WIDTH:^Wpt; HEIGHT:^Hpt;\" "
                              "SRC=\"data:image/png;base64,^1\" alt=\"\">");
    }
    html.replace(QStringLiteral("^Y"), Int(box->y));
    html.replace(QStringLiteral("^X"), Int(box->x));
    html.replace(QStringLiteral("^W"), Int(box->w));
    html.replace(QStringLiteral("^H"), Int(box->h));
    html.replace(QStringLiteral("^1"), PictureData(picture));
    m_arsHTML << html;
}

void HTMLRenderer::Barcode(BarcodeItem &item, const View &view)
{
    const auto box = OutputBounds(view, item.Bounds());
    if (!box || box->IsEmpty())
        return;
    QString html;
    const auto code = EncodeBarcode(item);
    // The box is known to be non-empty here, so the division is sound. A 100 by 50 box gets the
    // full factor 4 and a 400 by 200 picture; a 2000 by 2000 box would pass the limit and gets
    // about 2.05, which is some 4096 pixels a side.
    const double factor = std::min(4.0, std::sqrt(kMaxBarcodePixels / (double(box->w) * double(box->h))));
    // The lower bound of 1 keeps a very narrow box from asking for a picture with a side of zero
    // pixels.
    const QImage picture = code ? code->ToImage(int(std::max(1.0, box->w * factor)), int(std::max(1.0, box->h * factor)))
                                : QImage();
    // Reached when the item cannot be encoded as well as when no picture results. A grey box then
    // keeps the barcode's place visible.
    if (picture.isNull()) {
        html = QStringLiteral("<div style=\"position: absolute; top:^Ypt; left:^Xpt; width:^Wpt; height:^Hpt; "
                              "background-color:#E0E0E0; border:1pt solid #A0A0A0; box-sizing:border-box;\"></div>");
    } else {
        html = QStringLiteral("<IMG STYLE=\"position:absolute; TOP:^Ypt; LEFT:^Xpt; WIDTH:^Wpt; HEIGHT:^Hpt;\" "
                              "SRC=\"data:image/png;base64,^1\" alt=\"\">");
        // May be filled before the coordinates, as Base64 text contains no caret.
        html.replace(QStringLiteral("^1"), PictureData(picture));
    }
    html.replace(QStringLiteral("^Y"), Int(box->y));
    html.replace(QStringLiteral("^X"), Int(box->x));
    html.replace(QStringLiteral("^W"), Int(box->w));
    html.replace(QStringLiteral("^H"), Int(box->h));
    m_arsHTML << html;
}

void HTMLRenderer::PlainText(TextItem &item, const View &view)
{
    const auto box = OutputBounds(view, item.Bounds());
    if (!box || box->IsEmpty())
        return;
    // The text is clipped at its box by the two overflow settings. Without wrapping, a long line
    // is cut at the right edge instead of running on.
    QString html = QStringLiteral("<DIV ^S style=\"position: absolute; top:^Ypt; left:^Xpt; width:^Wpt; height:^Hpt; "
                                  "text-align:^A;overflow-x:hidden ;overflow-y:hidden");
    html += item.WrapLines() ? QStringLiteral(";word-break:normal;white-space:pre-wrap;word-wrap:break-word")
                             : QStringLiteral(";white-space:nowrap");
    html += QStringLiteral("\">^1</DIV>");
    const QString name = GetStyle(item.Style(), view);
    // When Register answered with the page rule, there is no class to name: the look is the
    // body's, and the element inherits it.
    html.replace(QStringLiteral("^S"), name.isEmpty() || name == kPageRule ? QString()
                                                                           : QStringLiteral("class=\"") + name + QLatin1Char('"'));
    html.replace(QStringLiteral("^Y"), Int(box->y));
    html.replace(QStringLiteral("^X"), Int(box->x));
    html.replace(QStringLiteral("^W"), Int(box->w));
    html.replace(QStringLiteral("^H"), Int(box->h));
    const QString align = ResolveText(item.Style(), QStringLiteral("TextAlign"), QString()).toLower();
    const bool known = align == QLatin1String("right") || align == QLatin1String("center")
                       || align == QLatin1String("justify");
    // Anything but the three known words, an absent value included, is shown as left.
    html.replace(QStringLiteral("^A"), known ? align : QStringLiteral("left"));
    // Filled last, so that a text which itself contains "^X" or "^W" appears as typed and is not
    // mistaken for a place.
    html.replace(QStringLiteral("^1"), Escaped(item.Text()));
    m_arsHTML << html;
}

// Draws a line as a filled div, with separate cases for a point, a horizontal, a vertical and a
// slanted line. The end points may come in either order. If a coordinate or the thickness does not
// convert, the line is left out.
void HTMLRenderer::Line(LineItem &item, const View &view)
{
    const auto x1 = TryToInt64(std::floor(view.ViewXFromX(item.X1() + m_dGroupX)));
    const auto y1 = TryToInt64(std::floor(view.ViewYFromY(item.Y1() + m_dGroupY)));
    const auto x2 = TryToInt64(std::floor(view.ViewXFromX(item.X2() + m_dGroupX)));
    const auto y2 = TryToInt64(std::floor(view.ViewYFromY(item.Y2() + m_dGroupY)));
    const double lineWidth = ResolveDouble(item.Style(), QStringLiteral("LineWidth"), 1);
    const auto thickness = TryToInt64(std::ceil(view.Scale * lineWidth));
    if (!x1 || !y1 || !x2 || !y2 || !thickness)
        return;
    // A line width of 0 still shows as 1pt.
    const qint64 t = std::max<qint64>(1, *thickness);
    const qint64 half = t / 2;  // centred as the screen's pen
    // Subtracted as doubles because the difference of two far-apart qint64 values could overflow.
    const double dx = double(*x2) - double(*x1);
    const double dy = double(*y2) - double(*y1);
    QString left, top, width, height, turn;
    if (dx == 0 && dy == 0) {
        left = Int(*x1 - half);
        top = Int(*y1 - half);
        width = Int(t);
        height = Int(t);
    } else if (dy == 0) {
        left = Int(std::min(*x1, *x2));
        // Half the thickness lies above the line: at y 10 and thickness 3, half is 1 and the div
        // covers 9 to 12.
        top = Int(*y1 - half);
        width = Decimal(std::fabs(dx));
        height = Int(t);
    } else if (dx == 0) {
        left = Int(*x1 - half);
        top = Int(std::min(*y1, *y2));
        width = Int(t);
        height = Decimal(std::fabs(dy));
    } else {
        // Drawn along the x axis from the start, then turned about the start.
        left = Int(*x1);
        top = Int(*y1 - half);
        width = Decimal(std::hypot(dx, dy));
        height = Int(t);
        // The origin lies half the thickness down the left edge, which is the line's start point,
        // so the turn leaves the start in place. A line from 0,0 to 30,40 becomes a div 50 long,
        // turned by 53.130102 degrees; y grows downwards and CSS turns clockwise, so the angle
        // needs no change of sign.
        turn = QStringLiteral(" transform-origin: 0pt %1pt; transform: rotate(%2deg);")
                   .arg(Int(half), Decimal(std::atan2(dy, dx) * 180 / M_PI));
    }
    const ::Color color = ResolveColor(item.Style(), QStringLiteral("LineColor"), kOpaqueBlack);
    m_arsHTML << QStringLiteral("<div style=\"position: absolute; top:%1pt; left:%2pt; width:%3pt; height:%4pt; "
                                "background-color:%5;%6\"></div>")
                     .arg(top, left, width, height, CSSColor(color), turn);
}

}  // namespace QMR_Zadaru
