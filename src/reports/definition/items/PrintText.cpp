/*
 * Implements a text item that wraps its data to the box width, measures the result and paints it
 * with an optional background and border. A style supplies font, size, alignment and colours, and
 * JSON carries only the style's name for them. The measuring methods and Draw set the item's font
 * on the surface before they call GetWrapLines, because wrapping depends on that font. Draw then
 * passes the wrapped lines to drawLines, inside a clip that it removes again even after an
 * exception. PrintField shares the JSON writing.
 */
#include "reports/definition/items/PrintText.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/GetWrapLines.h"
#include "reports/definition/items/ItemJSON.h"
#include "reports/definition/items/PrintField.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

namespace {

// The line colour of hatch(), which Draw uses in place of the text when an item is not visible.
const Color kHatchBlue(0xD0, 0xD7, 0xFF);

// White is skipped both when opaque and when fully transparent. Every other value counts as a
// background, including white that is partly transparent, such as 255, 255, 255, 128.
bool paintsBackground(const Color &fill)
{
    const bool opaqueWhite = fill == Color(255, 255, 255, 0);
    const bool invisible = fill == Color(255, 255, 255, 255);
    return !opaqueWhite && !invisible;
}

// Gives the numbers that Alignment holds. Any other word gives 0, which drawLines places at the
// left, just like 1.
qint32 alignmentOf(const QString &textAlign)
{
    if (TextEquals(textAlign, QStringLiteral("Left")))
        return 1;
    if (TextEquals(textAlign, QStringLiteral("Center")))
        return 2;
    if (TextEquals(textAlign, QStringLiteral("Right")))
        return 3;
    if (TextEquals(textAlign, QStringLiteral("Justify")))
        return 4;
    return 0;
}

}  // namespace

PrintText::PrintText(DesignCanvas *canvas) : PrintItem(canvas)
{
    ApplyStyle(*ItemJSON::StyleOrDefault(QStringLiteral("DefaultStyle")));
}

PrintText::PrintText(const JSONItemRef &json, DesignCanvas *canvas) : PrintItem(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read a text from"));
    readJSON(*json);
}

void PrintText::ApplyStyle(const PrintStyle &style)
{
    TextFont = style.TextFont;
    TextSize = style.TextSize;
    Bold = style.Bold;
    Italic = style.Italic;
    Underline = style.Underline;
    Alignment = alignmentOf(style.TextAlign);
    ForeColor = style.TextColor;
    FillColor = style.FillColor;
    ZadaruStyle = style.Name;
}

// Compares the values that ApplyStyle would set, apart from the name, so two styles with different
// names but equal values both match. A value added to ApplyStyle belongs here too.
bool PrintText::LooksAs(const PrintStyle &style) const
{
    return TextFont == style.TextFont && TextSize == style.TextSize && Bold == style.Bold
        && Italic == style.Italic && Underline == style.Underline && Alignment == alignmentOf(style.TextAlign)
        && ForeColor == style.TextColor && FillColor == style.FillColor;
}

void PrintText::readJSON(const JSONItem &json)
{
    Border = ItemJSON::ReadBoolean(json, QStringLiteral("Border"), false);
    CanGrow = ItemJSON::ReadBoolean(json, QStringLiteral("canGrow"), false);
    Data = ItemJSON::ReadString(json, QStringLiteral("data"));
    // The size counts UTF-16 units, and a text of exactly MaxDataLength is accepted.
    if (Data.size() > MaxDataLength)
        throw OutOfBoundsException(QStringLiteral("\"data\" holds %1 characters; a text item holds at most %2")
                                       .arg(Data.size())
                                       .arg(MaxDataLength));
    Format = ItemJSON::ReadString(json, QStringLiteral("Format"));
    Locked = ItemJSON::ReadBoolean(json, QStringLiteral("Locked"), false);
    Visible = ItemJSON::ReadBoolean(json, QStringLiteral("visible"), true);
    WrapLines = ItemJSON::ReadBoolean(json, QStringLiteral("WrapLines"), false);
    SetUID(ItemJSON::ReadString(json, QStringLiteral("uid")));
    // The only source of font, size, alignment and text colour while reading: no separate keys for
    // them are read here.
    ApplyStyle(*ItemJSON::StyleOrDefault(
        ItemJSON::ReadString(json, QStringLiteral("style"), QStringLiteral("DefaultStyle"))));
    BorderColor = ItemJSON::ReadColor(json, QStringLiteral("BorderColor"), Color(0, 0, 0, 0));
    BorderDouble = ItemJSON::ReadBoolean(json, QStringLiteral("BorderDouble"), false);
    BorderType = ItemJSON::ReadInt32(json, QStringLiteral("BorderType"), 0);
    BorderWeight = ItemJSON::ReadInt32(json, QStringLiteral("BorderWeight"), 1);
    ItemJSON::ReadBox(json, *this);
}

void PrintText::Clone(const PrintItem &other)
{
    PrintItem::Clone(other);
    // An item of another kind is accepted quietly: the base part has been copied by then and the
    // text part stays as it was. PrintLine and PrintShape throw in this case.
    const auto *text = dynamic_cast<const PrintText *>(&other);
    if (!text)
        return;
    Alignment = text->Alignment;
    Bold = text->Bold;
    Border = text->Border;
    BorderColor = text->BorderColor;
    BorderDouble = text->BorderDouble;
    BorderType = text->BorderType;
    BorderWeight = text->BorderWeight;
    CanGrow = text->CanGrow;
    Data = text->Data;
    Format = text->Format;
    Italic = text->Italic;
    MaxLines = text->MaxLines;
    ZadaruStyle = text->ZadaruStyle;
    TextFont = text->TextFont;
    TextSize = text->TextSize;
    Underline = text->Underline;
    WrapLines = text->WrapLines;
}

PrintItemRef PrintText::NewOfSameKind(DesignCanvas *canvas) const
{
    // Picks the constructor tagged NoStyle instead of the one taking just a canvas, which would
    // look up and apply DefaultStyle.
    return std::shared_ptr<PrintText>(new PrintText(canvas, NoStyle{}));
}

JSONItemRef PrintText::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    writeJSON(*json);
    return json;
}

void PrintText::writeJSON(JSONItem &json) const
{
    // A PrintField is also a PrintText and comes through here, so the real type of the object
    // decides the "type" key.
    const bool isField = dynamic_cast<const PrintField *>(this) != nullptr;
    json.SetValue(QStringLiteral("type"), isField ? QStringLiteral("field") : QStringLiteral("text"));
    json.SetValue(QStringLiteral("uid"), UID());
    json.SetValue(QStringLiteral("Border"), Border);
    json.SetValue(QStringLiteral("canGrow"), CanGrow);
    json.SetValue(QStringLiteral("data"), Data);
    json.SetValue(QStringLiteral("Format"), Format);
    json.SetValue(QStringLiteral("Locked"), Locked);
    json.SetValue(QStringLiteral("visible"), Visible);
    json.SetValue(QStringLiteral("WrapLines"), WrapLines);
    json.SetValue(QStringLiteral("BorderColor"), BorderColor.ToCText());
    json.SetValue(QStringLiteral("BorderDouble"), BorderDouble);
    json.SetValue(QStringLiteral("BorderType"), BorderType);
    json.SetValue(QStringLiteral("BorderWeight"), BorderWeight);
    // Stands for the whole look: readJSON derives font, size, alignment and colours again from the
    // style of this name.
    json.SetValue(QStringLiteral("style"), ZadaruStyle);
    ItemJSON::WritePosition(json, Left, Top(), Width, Height);
}

QFont PrintText::ItemFont(double size) const
{
    // NaN is not caught by the comparison with 0, hence the second test. The font is first made
    // with a size of 1 as a stopgap and then given the application font's point size.
    if (size <= 0 || !std::isfinite(size)) {
        QFont font = GraphicsSurface::MakeFont(TextFont, 1, Bold, Italic, Underline);
        font.setPointSizeF(QGuiApplication::font().pointSizeF());
        return font;
    }
    // The upper bound keeps an extreme zoom from asking for a font of unlimited size.
    return GraphicsSurface::MakeFont(TextFont, std::min(size, 100000.0), Bold, Italic, Underline);
}

void PrintText::SetUpFont(GraphicsSurface &g, double size) const { g.SetFont(ItemFont(size)); }

// CalcHeight and FittedHeight differ only in how Width becomes the wrap width. FittedHeight uses
// DrawnLength, as Draw does, so it wraps as Draw would at scale 1.
qint32 PrintText::CalcHeight(GraphicsSurface &g)
{
    return heightAt(g, WholeNumber(Width, "The width"));
}

qint32 PrintText::FittedHeight(GraphicsSurface &g)
{
    return heightAt(g, DrawnLength(Width, "The width"));
}

// Sets the unscaled font on the surface and leaves it there, so drawing at another scale has to
// set its own font afterwards.
qint32 PrintText::heightAt(GraphicsSurface &g, int wrapWidth)
{
    SetUpFont(g, double(TextSize));
    const QStringList lines = GetWrapLines(g, Data, wrapWidth);
    const double th = g.LineHeight();
    // MaxLines caps the lines that count: with 5 wrapped lines and MaxLines 3, the height is based
    // on 3.
    const double k = double(std::min<qint64>(lines.size(), MaxLines));
    // Take a line height of 12 and 3 lines. A growing item measures 36 whatever its Height, and
    // never less than one line. An item that cannot grow shrinks from 50 to 36, keeps a Height of
    // 30, and is raised from 5 to 12.
    if (CanGrow)
        return CheckedToInt32(std::max(th, th * k));
    if (Height > th * k)
        return CheckedToInt32(th * k);
    return CheckedToInt32(std::max(Height, th));
}

qint32 PrintText::CalcWidth(GraphicsSurface &g)
{
    SetUpFont(g, double(TextSize));
    const QStringList lines = GetWrapLines(g, Data, WholeNumber(Width, "The width"));
    if (lines.isEmpty())
        return -1;
    qint32 widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, CheckedToInt32(g.TextWidth(line)));
    return widest;
}

// The part of the canvas to the right of left: a canvas 800 wide gives 50 for left 750 and 0 for
// left 900. The cap is applied before the cast because converting a double beyond the range of int
// is undefined, and it also leaves hatch() room to add its step.
int PrintText::VisibleWidth(const GraphicsSurface &g, double left)
{
    const double visible = double(g.Width()) - left;
    return visible <= 0 ? 0 : int(std::min(visible, 1e9));
}

// Draws two sets of slanted lines that cross within each step. The step must be positive, or the
// loops would not end.
void PrintText::hatch(GraphicsSurface &c, int width, int height, int visibleWidth, int step)
{
    c.SetForeColor(kHatchBlue.ToQColor());
    // Lines wholly beyond the visible part paint nothing; a box far wider
    // than the canvas must not cost a line per step of its width.
    const int last = std::min(width, visibleWidth + step);
    for (int x = 0; x <= last - step; x += step)
        c.DrawLine(x, 0, x + step, height);
    for (int x = step; x <= last; x += step)
        c.DrawLine(x, 0, x - step, height);
}

void PrintText::drawBackground(GraphicsSurface &c, double zoom) const
{
    if (!paintsBackground(FillColor))
        return;
    c.SetForeColor(FillColor.ToQColor());
    c.FillRect(0, 0, c.Width() * zoom, c.Height() * zoom);
    // The fill used the surface's single drawing colour, so the text colour is put back for the
    // strings that follow.
    c.SetForeColor(ForeColor.ToQColor());
}

// Expects the font and text colour to be set already, and lines wrapped for that same font.
void PrintText::drawLines(GraphicsSurface &c, const QStringList &wrapped, double zoom, bool justifyRight) const
{
    const double th = c.LineHeight();
    // At least one line's height is assumed, so a box lower than its font still shows its first
    // line.
    double available = Height * zoom;
    if (th > available)
        available = th;
    // Only whole lines are drawn: Height 30 at zoom 2 gives 60, and a line height of 25 fits
    // twice, so 2 of 5 lines appear. A line height of 0 would make the division meaningless, and
    // then all lines count.
    const double fit = th > 0 ? std::trunc(available / th) : double(wrapped.size());
    const qsizetype k = fit < double(wrapped.size()) ? qsizetype(std::max(fit, 1.0)) : wrapped.size();
    drawBackground(c, zoom);
    // The distance from the top of a line to its baseline, which is the y that DrawString gets.
    // With line height 14.5 and ascent 11.6 it is 11, and the second line's y is trunc(14.5 + 11)
    // = 25.
    const double b = std::trunc(th - (th - c.TextAscent()));
    for (qsizetype j = 0; j < k; ++j) {
        const QString &full = wrapped.at(j);
        const double y = std::trunc(th * double(j) + b);
        const double measured = std::trunc(c.TextWidth(full));
        const QString line = ShortenFromStart(c, full, Width);
        const double s = measured > Width ? Width : measured;
        double x = 0;
        const bool right = Alignment == 3 || (Alignment != 0 && Alignment != 1 && Alignment != 2 && Alignment != 4) ||
                           (justifyRight && Alignment == 4);
        if (Alignment == 2)
            x = std::trunc(Width * zoom / 2 - s / 2);
        else if (right)
            x = std::trunc(Width * zoom - s);
        c.DrawString(line, x, y);
    }
}

void PrintText::Draw(GraphicsSurface &g, double scale)
{
    // Taken before the clip is pushed, while g still reports the width of the whole canvas; w and
    // h below are read inside the clip.
    const int visibleWidth = VisibleWidth(g, Left);
    g.PushClip(Left, Top(), Width, Height);
    try {
        const int w = g.Width();
        const int h = g.Height();
        if (!Visible) {
            hatch(g, w, h, visibleWidth, 10);
        } else {
            SetUpFont(g, double(TextSize) * scale);
            g.SetForeColor(ForeColor.ToQColor());
            // An item without data shows its uid instead, so it does not draw as an empty box.
            const QString text = Data.isEmpty() ? UID() : Data;
            const QStringList lines = GetWrapLines(g, text, DrawnLength(Width * scale, "The width"));
            drawLines(g, lines, scale, false);
        }
    } catch (...) {
        // Wrapping and measuring can throw, and the clip must not stay on the surface for whatever
        // is drawn next.
        g.PopClip();
        throw;
    }
    g.PopClip();
    // Drawn after the clip is gone, because the border lines lie outside the box and would be cut
    // off. Hidden items get no border.
    if (Visible && Border) {
        g.SetForeColor(BorderColor.ToQColor());
        g.SetPenSize(BorderWeight);
        const double l = Left, t = Top(), r = Left + Width, b = Top() + Height;
        switch (BorderType) {
        case 0:
            g.DrawLine(l, t - 1, r - 1, t - 1);
            // The second line of a double border lies 2 units further out, which leaves a gap of 1
            // with a pen of 1.
            if (BorderDouble)
                g.DrawLine(l, t - 3, r - 1, t - 3);
            break;
        case 1:
            g.DrawLine(l, b, r - 1, b);
            if (BorderDouble)
                g.DrawLine(l, b + 2, r - 1, b + 2);
            break;
        case 2:
            // The frame surrounds the box by 1 unit on each side: Left 10 and Width 50 give a
            // frame from 9 with width 52. The double frame starts at 7 with width 56.
            g.DrawRect(l - 1, t - 1, Width + 2, Height + 2);
            if (BorderDouble)
                g.DrawRect(l - 3, t - 3, Width + 6, Height + 6);
            break;
        // BorderType is stored without a range check, and a number outside 0 to 2 draws no border.
        default: break;
        }
    }
    PrintItem::Draw(g, scale);
}

// The keys are the BorderType numbers that the switch in Draw handles, so the two must change
// together. Each call builds a new dictionary, so changing one result does not affect another.
DictionaryRef PrintText::BorderTypes()
{
    auto types = std::make_shared<Dictionary>();
    types->SetValue(0, QStringLiteral("Top"));
    types->SetValue(1, QStringLiteral("Bottom"));
    types->SetValue(2, QStringLiteral("Square"));
    return types;
}

QStringList PrintText::PropertyNames() const
{
    return PrintItem::PropertyNames()
           << QStringLiteral("Alignment") << QStringLiteral("Bold") << QStringLiteral("Border")
           << QStringLiteral("BorderColor") << QStringLiteral("BorderDouble") << QStringLiteral("BorderType")
           << QStringLiteral("BorderWeight") << QStringLiteral("CanGrow") << QStringLiteral("Data")
           << QStringLiteral("Format") << QStringLiteral("Italic") << QStringLiteral("MaxLines")
           << QStringLiteral("ZadaruStyle") << QStringLiteral("TextFont") << QStringLiteral("TextSize")
           << QStringLiteral("Underline") << QStringLiteral("WrapLines");
}

// Knows the same names as PropertyNames and SetProperty; a new property has to be added in all
// three.
Variant PrintText::GetProperty(const QString &name) const
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Alignment"))
        return Alignment;
    if (is("Bold"))
        return Bold;
    if (is("Border"))
        return Border;
    if (is("BorderColor"))
        return BorderColor;
    if (is("BorderDouble"))
        return BorderDouble;
    if (is("BorderType"))
        return BorderType;
    if (is("BorderWeight"))
        return BorderWeight;
    if (is("CanGrow"))
        return CanGrow;
    if (is("Data"))
        return Data;
    if (is("Format"))
        return Format;
    if (is("Italic"))
        return Italic;
    if (is("MaxLines"))
        return MaxLines;
    if (is("ZadaruStyle"))
        return ZadaruStyle;
    if (is("TextFont"))
        return TextFont;
    if (is("TextSize"))
        return TextSize;
    if (is("Underline"))
        return Underline;
    if (is("WrapLines"))
        return WrapLines;
    return PrintItem::GetProperty(name);
}

// Values are only stored: nothing is measured or redrawn here, and a new ZadaruStyle does not
// apply the style of that name. The result for a name not listed here is the base's.
bool PrintText::SetProperty(const QString &name, const Variant &value)
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Alignment"))
        Alignment = value.IntegerValue();
    else if (is("Bold"))
        Bold = value.BooleanValue();
    else if (is("Border"))
        Border = value.BooleanValue();
    else if (is("BorderColor"))
        BorderColor = value.ColorValue();
    else if (is("BorderDouble"))
        BorderDouble = value.BooleanValue();
    else if (is("BorderType"))
        BorderType = value.IntegerValue();
    else if (is("BorderWeight"))
        BorderWeight = value.IntegerValue();
    else if (is("CanGrow"))
        CanGrow = value.BooleanValue();
    else if (is("Data"))
        Data = value.StringValue();
    else if (is("Format"))
        Format = value.StringValue();
    else if (is("Italic"))
        Italic = value.BooleanValue();
    else if (is("MaxLines"))
        MaxLines = value.IntegerValue();
    else if (is("ZadaruStyle"))
        ZadaruStyle = value.StringValue();
    else if (is("TextFont"))
        TextFont = value.StringValue();
    else if (is("TextSize"))
        TextSize = value.Int64Value();
    else if (is("Underline"))
        Underline = value.BooleanValue();
    else if (is("WrapLines"))
        WrapLines = value.BooleanValue();
    else
        return PrintItem::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
