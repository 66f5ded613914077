/*
 * Turns a style record into its other forms and back: dictionary or JSON in, JSON, output style
 * set, font or preview picture out. Both converting constructors start from the in-class defaults
 * and overwrite only the properties their source supplies. The JSON one works through the small
 * read helpers, which leave their target untouched for a missing or unreadable value and raise for
 * a wrong JSON type. The preview runs from FontPixelSize through PreviewFont into Draw, which
 * first measures the name on the caller's surface and then paints it on a picture of its own.
 */
#include "reports/definition/PrintStyle.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "reports/definition/items/PrintKitFunctions.h"
#include "reports/model/StyleSet.h"

#include <QPainter>

#include <cmath>

namespace DEZ_PrintKit {

namespace {

// The member's value when it is there and not null; nil otherwise.
Variant member(const JSONItem &json, const QString &name)
{
    return json.Lookup(name, Variant());
}

// Being marked as never returning, it ends the branch that calls it, so in readNumber the code
// after the type tests is reached only with a number in d.
[[noreturn]] void wrongType(const QString &name, const char *expected)
{
    throw TypeMismatchException(QStringLiteral("Style member \"%1\" must be %2").arg(name, QString::fromLatin1(expected)));
}

// Members that are empty text keep the new-record value, as missing ones do.
bool isEmptyText(const Variant &v)
{
    return v.IsText() && v.StringValue().isEmpty();
}

// The text is stored as it stands, without trimming. A number or Boolean member raises instead of
// being converted to text.
void readText(const JSONItem &json, const QString &name, QString &target)
{
    const Variant v = member(json, name);
    if (v.IsNil() || isEmptyText(v))
        return;
    if (!v.IsText())
        wrongType(name, "text");
    target = v.StringValue();
}

// Text is trimmed before the comparison, so " true " reads as True. Other words, such as "yes",
// match neither test and leave the target alone, while a JSON number raises.
void readBoolean(const JSONItem &json, const QString &name, bool &target)
{
    const Variant v = member(json, name);
    if (v.IsNil() || isEmptyText(v))
        return;
    if (v.GetType() == Variant::Type::Boolean) {
        target = v.BooleanValue();
        return;
    }
    if (!v.IsText())
        wrongType(name, "\"True\" or \"False\"");
    const QString text = Trim(v.StringValue());
    if (TextEquals(text, QStringLiteral("True")))
        target = true;
    else if (TextEquals(text, QStringLiteral("False")))
        target = false;
}

// The number a member holds, or nothing when its text does not read as one.
// NaN and infinities do not read: nothing downstream could use them.
std::optional<double> readNumber(const JSONItem &json, const QString &name)
{
    // Two kinds of failure are kept apart here: text that is no number gives nothing, so the
    // caller keeps its default, but a JSON Boolean or other non-number type raises.
    const Variant v = member(json, name);
    if (v.IsNil() || isEmptyText(v))
        return std::nullopt;
    double d = 0;
    if (v.IsNumber())
        d = v.DoubleValue();
    else if (v.IsText() && IsNumeric(v.StringValue()))
        d = Val(v.StringValue());
    else if (v.IsText())
        return std::nullopt;
    else
        wrongType(name, "a number");
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

void readDouble(const JSONItem &json, const QString &name, double &target)
{
    if (const auto d = readNumber(json, name))
        target = *d;
}

void readInt64(const JSONItem &json, const QString &name, qint64 &target)
{
    // Integers are taken directly because a double holds whole numbers exactly only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992. Everything else, nil included, goes
    // through readNumber.
    const Variant v = member(json, name);
    if (v.GetType() == Variant::Type::Int32 || v.GetType() == Variant::Type::Int64) {
        target = v.Int64Value();
        return;
    }
    const auto d = readNumber(json, name);
    if (!d)
        return;
    // A finite number can still be too large for 64 bits, such as 1e30. That raises, unlike
    // unreadable text, which has already returned above.
    const auto whole = TryToInt64(*d);
    if (!whole)
        throw OutOfBoundsException(QStringLiteral("Style member \"%1\" is out of range").arg(name));
    target = *whole;
}

void readColor(const JSONItem &json, const QString &name, Color &target)
{
    const Variant v = member(json, name);
    if (v.IsNil() || isEmptyText(v))
        return;
    if (v.IsText()) {
        if (const auto c = Color::FromText(v.StringValue()))
            target = *c;
        return;
    }
    if (!v.IsNumber())
        wrongType(name, "a colour text");
    // The framework's integer form of a colour, &hAARRGGBB.
    const auto whole = TryToInt64(v.DoubleValue());
    // The range is tested before the narrowing cast, which would otherwise wrap: 4294967296 would
    // become 0 and pass as a valid colour.
    if (!whole || *whole < 0 || *whole > 0xFFFFFFFFLL)
        throw OutOfBoundsException(QStringLiteral("Style member \"%1\" is out of range").arg(name));
    target = Color::FromInteger(quint32(*whole));
}

QString booleanText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

PrintStyle::PrintStyle() = default;

// Unlike the JSON reader, this one has no rule for empty text: a key that is present is applied
// even when its value is empty, so an empty "TextFont" replaces "Arial".
PrintStyle::PrintStyle(const DictionaryRef &values)
{
    if (!values)
        throw NilObjectException(QStringLiteral("No style dictionary"));
    const Dictionary &d = *values;
    auto has = [&](const char *key) { return d.HasKey(QString::fromLatin1(key)); };
    auto get = [&](const char *key) { return d.Value(QString::fromLatin1(key)); };
    if (has("Bold"))
        Bold = get("Bold").BooleanValue();
    if (has("CornerHeight"))
        CornerHeight = get("CornerHeight").DoubleValue();
    if (has("CornerWidth"))
        CornerWidth = get("CornerWidth").DoubleValue();
    if (has("FillColor"))
        FillColor = get("FillColor").ColorValue();
    if (has("Italic"))
        Italic = get("Italic").BooleanValue();
    if (has("LineColor"))
        LineColor = get("LineColor").ColorValue();
    if (has("LineWidth"))
        LineWidth = get("LineWidth").DoubleValue();
    // Dictionary keys ignore case, so "Name" and an older "name" are one key.
    if (has("Name"))
        Name = get("Name").StringValue();
    if (has("TextAlign"))
        TextAlign = get("TextAlign").StringValue();
    if (has("TextColor"))
        TextColor = get("TextColor").ColorValue();
    if (has("TextFont"))
        TextFont = get("TextFont").StringValue();
    if (has("TextSize"))
        TextSize = get("TextSize").Int64Value();
    if (has("Type"))
        Type = get("Type").StringValue();
    if (has("Underline"))
        Underline = get("Underline").BooleanValue();
}

PrintStyle::PrintStyle(const JSONItemRef &json)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No style JSON object"));
    if (json->IsArray())
        throw TypeMismatchException(QStringLiteral("A style must be a JSON object"));
    // An exception from any of these reads leaves the constructor, so a caller never gets a
    // half-read style.
    const JSONItem &j = *json;
    readBoolean(j, QStringLiteral("Bold"), Bold);
    readDouble(j, QStringLiteral("CornerHeight"), CornerHeight);
    readDouble(j, QStringLiteral("CornerWidth"), CornerWidth);
    readColor(j, QStringLiteral("FillColor"), FillColor);
    readBoolean(j, QStringLiteral("Italic"), Italic);
    readColor(j, QStringLiteral("LineColor"), LineColor);
    readDouble(j, QStringLiteral("LineWidth"), LineWidth);
    readText(j, QStringLiteral("Name"), Name);
    readText(j, QStringLiteral("TextAlign"), TextAlign);
    readColor(j, QStringLiteral("TextColor"), TextColor);
    readText(j, QStringLiteral("TextFont"), TextFont);
    readInt64(j, QStringLiteral("TextSize"), TextSize);
    readText(j, QStringLiteral("Type"), Type);
    readBoolean(j, QStringLiteral("Underline"), Underline);
    // Older files name the style in lower case; that spelling wins.
    readText(j, QStringLiteral("name"), Name);
}

bool PrintStyle::CompareAllButName(const PrintStyle *other) const
{
    if (!other)
        throw NilObjectException(QStringLiteral("No style to compare with"));
    const PrintStyle &o = *other;
    // The doubles are compared exactly, without tolerance, so a line width of 1.0 differs from
    // 1.01, and a NaN makes a style unequal even to itself.
    return Bold == o.Bold && CornerHeight == o.CornerHeight && CornerWidth == o.CornerWidth
        && FillColor == o.FillColor && Italic == o.Italic && LineColor == o.LineColor && LineWidth == o.LineWidth
        && TextEquals(TextAlign, o.TextAlign) && TextColor == o.TextColor && TextEquals(TextFont, o.TextFont)
        && TextSize == o.TextSize && Underline == o.Underline && TextEquals(Type, o.Type);
}

QMR_Zadaru::StyleSetRef PrintStyle::ZadaruStyleSet() const
{
    using QMR_Zadaru::TextAlignment;
    auto set = std::make_shared<QMR_Zadaru::StyleSet>();
    set->SetTextBold(Bold);
    set->SetTextColor(TextColor);
    set->SetTextFont(TextFont);
    set->SetTextItalic(Italic);
    set->SetTextSize(double(TextSize));
    set->SetTextUnderline(Underline);
    // A TextAlign that matches none of these words leaves the set's alignment as it was
    // constructed.
    const std::pair<const char *, TextAlignment> alignments[] = {
        {"Default", TextAlignment::Default}, {"Left", TextAlignment::Left}, {"Center", TextAlignment::Center},
        {"Right", TextAlignment::Right},     {"Justify", TextAlignment::Justify},
    };
    for (const auto &[text, alignment] : alignments) {
        if (TextEquals(TextAlign, QString::fromLatin1(text))) {
            set->SetTextAlign(alignment);
            break;
        }
    }
    return set;
}

// Each value is written as text, which the JSON constructor accepts. Since that reader skips empty
// text, an empty TextAlign or TextFont comes back as "Left" or "Arial".
JSONItemRef PrintStyle::SerializeJSON(const PrintStyle &s)
{
    JSONItemRef j = JSONItem::NewObject();
    j->SetValue(QStringLiteral("Bold"), booleanText(s.Bold));
    j->SetValue(QStringLiteral("CornerHeight"), NumberText(s.CornerHeight));
    j->SetValue(QStringLiteral("CornerWidth"), NumberText(s.CornerWidth));
    j->SetValue(QStringLiteral("FillColor"), s.FillColor.ToHText());
    j->SetValue(QStringLiteral("Italic"), booleanText(s.Italic));
    j->SetValue(QStringLiteral("LineColor"), s.LineColor.ToHText());
    j->SetValue(QStringLiteral("LineWidth"), NumberText(s.LineWidth));
    j->SetValue(QStringLiteral("Name"), s.Name);
    j->SetValue(QStringLiteral("TextAlign"), s.TextAlign);
    j->SetValue(QStringLiteral("TextColor"), s.TextColor.ToHText());
    j->SetValue(QStringLiteral("TextFont"), s.TextFont);
    j->SetValue(QStringLiteral("TextSize"), QString::number(s.TextSize));
    j->SetValue(QStringLiteral("Type"), s.Type);
    j->SetValue(QStringLiteral("Underline"), booleanText(s.Underline));
    return j;
}

JSONItemRef PrintStyle::SerializeJSON(const PrintStyleRef &style)
{
    if (!style)
        throw NilObjectException(QStringLiteral("No style to write"));
    return SerializeJSON(*style);
}

QFont PrintStyle::PreviewFont() const
{
    // A result of 0 selects the second path, which sets the emphasis but no size.
    const int pixels = FontPixelSize(TextSize);
    if (pixels > 0)
        return GraphicsSurface::MakeFont(TextFont, pixels, Bold, Italic, Underline);
    QFont font(TextFont);
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    return font;
}

QImage PrintStyle::Draw(GraphicsSurface *measuring) const
{
    if (!measuring)
        throw NilObjectException(QStringLiteral("There is no surface to measure the style on"));
    // Tested before any measuring, so an overlong name costs nothing and leaves the caller's
    // surface unchanged.
    if (Name.size() > MaxPreviewNameLength)
        return QImage();
    const QFont font = PreviewFont();
    measuring->SetFont(font);
    measuring->SetForeColor(TextColor);
    const double width = measuring->TextWidth(Name);
    const double height = measuring->TextHeight(Name, 1000);
    // Written as a negated comparison so that a NaN measurement is refused too.
    if (!(width > 0) || !(height > 0))
        return QImage();
    const auto w = TryToInt32(width);
    const auto h = TryToInt32(height);
    // Both limits are needed: 32767 by 488 is 15990296 pixels and passes, while 32767 by 489 is
    // 16023063 and is refused though each side is allowed.
    if (!w || !h || *w <= 0 || *h <= 0 || *w > MaxPictureSide || *h > MaxPictureSide
        || qint64(*w) * qint64(*h) > MaxPicturePixels)
        return QImage();
    QImage picture(*w, *h, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, so this must come before painting.
    if (picture.isNull())
        return QImage();
    // A new QImage holds uninitialised pixels; without this fill they would show around the
    // letters.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the surface's life before the picture it paints on is returned.
        GraphicsSurface g(&picture);
        if (FillColor != Color(255, 255, 255, 0) && FillColor != Color(255, 255, 255, 255)) {
            g.SetForeColor(FillColor);
            g.FillRect(0, 0, *w, *h);
        }
        g.SetFont(font);
        g.SetForeColor(TextColor);
        // The ascent comes from the measuring surface, which must therefore still have the font
        // set on it above.
        g.DrawString(Name, 0, measuring->TextAscent());
    }
    return picture;
}

QImage PrintStyle::Draw() const
{
    // The scratch surface may not exist yet; the null test in the other Draw turns that into the
    // exception.
    return Draw(ScratchGraphics());
}

int PrintStyle::FontPixelSize(qint64 textSize)
{
    if (textSize <= 0)
        return 0;
    // Clamping happens in 64 bits, before the cast: 40000 gives 32767, and 4294967297 does too
    // instead of wrapping to 1.
    return int(std::min<qint64>(textSize, MaxPictureSide));
}

}  // namespace DEZ_PrintKit
