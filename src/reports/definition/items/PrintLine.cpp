/*
 * Implements a straight line item that is held as two end points instead of a box. Left and Top
 * from the base are the first end, X2 and Y2 the second, and drawing, hit testing, moving and
 * saving all work on these four numbers. The constructor from JSON applies a style first and then
 * reads the line's own width and colour over it; SerializeJSON writes the same keys back.
 * Properties that the line does not know by name are passed on to PrintItem.
 */
#include "reports/definition/items/PrintLine.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/ItemJSON.h"

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

namespace {

// Half the side of the square around an end point in which a click counts as a hit.
constexpr double kEndTolerance = 3;

// The bounds are inclusive: with an end at x = 50, values from 47 to 53 match, and y must match in
// the same way.
bool nearPoint(double x, double y, double px, double py)
{
    return px - kEndTolerance <= x && x <= px + kEndTolerance && py - kEndTolerance <= y && y <= py + kEndTolerance;
}

}  // namespace

PrintLine::PrintLine(DesignCanvas *canvas) : PrintItem(canvas) {}

PrintLine::PrintLine(double x1, double y1, double x2, double y2, DesignCanvas *canvas) : PrintItem(canvas)
{
    Left = x1;
    SetTop(y1);
    X2 = x2;
    Y2 = y2;
}

PrintLine::PrintLine(const JSONItemRef &json, DesignCanvas *canvas) : PrintItem(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read a line from"));
    const JSONItem &j = *json;
    Locked = ItemJSON::ReadBoolean(j, QStringLiteral("Locked"), false);
    Visible = ItemJSON::ReadBoolean(j, QStringLiteral("visible"), true);
    SetUID(ItemJSON::ReadString(j, QStringLiteral("uid")));
    // The style comes first because ApplyStyle sets LineWidth and LineColor, which the reads at
    // the end then replace. Their fallbacks are the fixed values given there, not the style's.
    const QString style = ItemJSON::ReadString(j, QStringLiteral("style"), QStringLiteral("DefaultStyle"));
    ApplyStyle(*ItemJSON::StyleForLine(style));
    double ends[4];
    // The array has no initial values, so it may be used only when ReadPosition reports success.
    // Otherwise the ends stay as the base and the member defaults left them.
    if (ItemJSON::ReadPosition(j, ends)) {
        Left = ends[0];
        SetTop(ends[1]);
        X2 = ends[2];
        Y2 = ends[3];
    }
    LineWidth = ItemJSON::ReadDouble(j, QStringLiteral("LineWidth"), 1);
    LineColor = ItemJSON::ReadColor(j, QStringLiteral("LineColor"), Color(0, 0, 0, 0));
}

// ZadaruStyle records the name of the style actually passed in, and SerializeJSON later saves that
// name.
void PrintLine::ApplyStyle(const PrintStyle &style)
{
    LineColor = style.LineColor;
    LineWidth = style.LineWidth;
    FillColor = style.FillColor;
    ZadaruStyle = style.Name;
}

void PrintLine::Clone(const PrintItem &other)
{
    PrintItem::Clone(other);
    // Only a PrintLine, or a class derived from it, has a second end to copy; another kind of item
    // ends in the exception.
    const auto *line = dynamic_cast<const PrintLine *>(&other);
    if (!line)
        throw IllegalCastException(QStringLiteral("%1 cannot be copied into a line").arg(other.ClassName()));
    ZadaruStyle = line->ZadaruStyle;
    LineColor = line->LineColor;
    LineWidth = line->LineWidth;
    X2 = line->X2;
    Y2 = line->Y2;
}

PrintItemRef PrintLine::NewOfSameKind(DesignCanvas *canvas) const { return std::make_shared<PrintLine>(canvas); }

JSONItemRef PrintLine::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("type"), QStringLiteral("line"));
    json->SetValue(QStringLiteral("Locked"), Locked);
    json->SetValue(QStringLiteral("visible"), Visible);
    json->SetValue(QStringLiteral("uid"), UID());
    // The last two numbers are the second end point, where the oval and the rectangle write a
    // width and a height. The constructor reads them back in the same meaning.
    ItemJSON::WritePosition(*json, Left, Top(), X2, Y2);
    json->SetValue(QStringLiteral("style"), ZadaruStyle);
    json->SetValue(QStringLiteral("LineWidth"), LineWidth);
    json->SetValue(QStringLiteral("LineColor"), LineColor.ToCText());
    return json;
}

void PrintLine::Draw(GraphicsSurface &g, double scale)
{
    g.SetForeColor(LineColor.ToQColor());
    // The end points follow the scale but the pen does not, so a line keeps its thickness at every
    // zoom. The pen goes back to 1 before the base draws.
    g.SetPenSize(PenSize(LineWidth));
    g.DrawLine(Left * scale, Top() * scale, X2 * scale, Y2 * scale);
    g.SetPenSize(1);
    PrintItem::Draw(g, scale);
}

// Here x and y are compared directly with the end points, so they must be in the line's own
// coordinates. OnItemSizingHandle, in contrast, takes the band's offset off first.
bool PrintLine::InItem(int x, int y) const
{
    const bool first = nearPoint(x, y, Left, Top());
    const bool second = nearPoint(x, y, X2, Y2);
    const bool on = IsBetween(QPointF(Left, Top()), QPointF(X2, Y2), QPointF(x, y));
    return first || second || on;
}

QString PrintLine::OnItemSizingHandle(int x, int y) const
{
    const PrintBandRef band = Band();
    if (!band)
        return QString();
    // Turns the point into the band's coordinates, taking off a further 10 for each step of the
    // band's Index. With Top 100 and Index 2, y = 145 becomes 145 - 100 - 20 = 25.
    const double bx = std::trunc(x - band->Left);
    const double by = std::trunc(y - band->Top() - 10.0 * double(band->Index));
    // The second end is tested whenever the first does not answer, so the
    // lower end of a vertical line can be grabbed too.
    if (nearPoint(bx, by, Left, Top()))
        return QStringLiteral("LineLeft");
    if (nearPoint(bx, by, X2, Y2))
        return QStringLiteral("LineRight");
    return QString();
}

// For Right, Left and Down, limit is the greatest distance allowed; for Up it is the position the
// upper end may reach. Leftward and upward deltas are negative. A direction that matches none of
// the four words changes nothing.
void PrintLine::Move(const QString &direction, qint64 delta, qint64 limit)
{
    const double d = double(delta);
    const double l = double(limit);
    if (TextEquals(direction, QStringLiteral("Right"))) {
        const double amount = std::min(d, l);
        Left += amount;
        X2 += amount;
    } else if (TextEquals(direction, QStringLiteral("Left"))) {
        // Both values are negative, so the larger one is the shorter step: delta -10 with limit 4
        // moves by -4.
        const double amount = std::max(d, -l);
        Left += amount;
        X2 += amount;
    } else if (TextEquals(direction, QStringLiteral("Down"))) {
        const double amount = std::min(d, l);
        SetTop(Top() + amount);
        Y2 += amount;
    } else if (TextEquals(direction, QStringLiteral("Up"))) {
        // One amount for both ends: the upper end stops at the limit, and a
        // line already above it does not move (never downward).
        const double upper = std::min(Top(), Y2);
        // With the upper end at 12, delta -10 and limit 5, max(-10, -7) gives -7, and the end
        // stops at 5. With the upper end at 3 the inner result is 2, which the outer min turns
        // into 0.
        const double amount = std::min(0.0, std::max(d, l - upper));
        SetTop(Top() + amount);
        Y2 += amount;
    }
}

// The absolute value makes the extent independent of which end was drawn first.
double PrintLine::ExtentWidth() const { return std::abs(X2 - Left); }
double PrintLine::ExtentHeight() const { return std::abs(Top() - Y2); }

QStringList PrintLine::PropertyNames() const
{
    return PrintItem::PropertyNames() << QStringLiteral("LineColor") << QStringLiteral("LineWidth")
                                      << QStringLiteral("ZadaruStyle") << QStringLiteral("X2") << QStringLiteral("Y2");
}

Variant PrintLine::GetProperty(const QString &name) const
{
    // Width and Height are answered before the base is asked, because the base would return its
    // stored rectangle instead of the distance between the ends.
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Width"))
        return ExtentWidth();
    if (is("Height"))
        return ExtentHeight();
    if (is("LineColor"))
        return LineColor;
    if (is("LineWidth"))
        return LineWidth;
    if (is("ZadaruStyle"))
        return ZadaruStyle;
    if (is("X2"))
        return X2;
    if (is("Y2"))
        return Y2;
    return PrintItem::GetProperty(name);
}

// True means the name was dealt with, even for Width and Height, whose value is dropped. Setting
// ZadaruStyle changes only the stored name; the style's colours and widths come in through
// ApplyStyle.
bool PrintLine::SetProperty(const QString &name, const Variant &value)
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Width") || is("Height"))
        return true;  // the extent follows the end points
    if (is("LineColor"))
        LineColor = value.ColorValue();
    else if (is("LineWidth"))
        LineWidth = value.DoubleValue();
    else if (is("ZadaruStyle"))
        ZadaruStyle = value.StringValue();
    else if (is("X2"))
        X2 = value.DoubleValue();
    else if (is("Y2"))
        Y2 = value.DoubleValue();
    else
        return PrintItem::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
