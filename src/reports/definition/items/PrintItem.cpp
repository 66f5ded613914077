/*
 * Supplies what the item kinds share: identity checks, copying, designer marks, hit tests, moving,
 * and access to properties by name. A kind paints its own content and then calls Draw here, which
 * chooses between selection marks and a boundary frame. Kinds extend GetProperty, SetProperty and
 * PropertyNames by handling their own names and passing the rest down to this class. Output is
 * built on those lists, so a property left out of PropertyNames is missing from the text form too.
 * Lines, rectangles and bands are told apart by dynamic_cast, as their marks differ.
 */
#include "reports/definition/items/PrintItem.h"

#include "platform/GraphicsSurface.h"
#include "platform/MainThread.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/ItemJSON.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DEZ_PrintKit {

namespace {

const Color kBoundaryGrey(167, 167, 167);
const Color kHandleBlue(47, 38, 250);
const Color kBlack(0, 0, 0);

// Handles react within 3 units to either side of a corner, so an edge at 100 takes 97 to 103.
constexpr int kHandleTolerance = 3;
constexpr double kLineTolerance = 2.0;

}  // namespace

PrintItem::PrintItem(DesignCanvas *canvas) : Designer(canvas) {}

PrintItem::~PrintItem() = default;

void PrintItem::SetUID(const QString &uid)
{
    // Checks need someone to ask (the canvas) and someone to tell (a box on
    // the main thread); the report thread and canvas-less items store as is.
    if (!MainThread::IsMainThread() || !Designer) {
        m_uid = uid;
        return;
    }
    const bool isBand = dynamic_cast<const PrintBand *>(this) != nullptr;
    // A blank UID is refused and the old one kept, whether or not the message is deferred. Bands
    // may be blank and pass on to the plain store at the end.
    if (uid.isEmpty() && !isBand) {
        if (!Designer->DeferBlankUID())
            modGlobals::MessageBox(mStrings::UID_Cannot_be_Blank(QString()), mStrings::UIDs_must_have_a_name(QString()));
        return;
    }
    // Uniqueness is asked only when one UID replaces a different one. An item that has no UID yet
    // takes its first without that question, and so does a band being blanked.
    if (!uid.isEmpty() && !m_uid.isEmpty() && !TextEquals(uid, m_uid)) {
        if (Designer->IsUniqueName(this, uid)) {
            m_uid = uid;
        } else {
            modGlobals::MessageBox(mStrings::UID_is_not_Unique(QString()),
                                   mStrings::That_UID_is_not_unique(QString()));
        }
        return;
    }
    m_uid = uid;
}

// Designer and the band reference are taken from the source too, so a copy meant for another
// canvas or band must be given its own after this call, even if NewOfSameKind made it for that
// canvas.
void PrintItem::Clone(const PrintItem &other)
{
    Designer = other.Designer;
    FillColor = other.FillColor;
    ForeColor = other.ForeColor;
    Height = other.Height;
    Left = other.Left;
    Locked = other.Locked;
    m_band = other.m_band;
    ParentID = other.ParentID;
    Selected = other.Selected;
    SetTop(other.Top());
    Width = other.Width;
    Visible = other.Visible;
    // Unchecked: undo snapshots copy items whose UID may be blank, and a copy
    // must never open a box mid-edit.
    SetUIDUnchecked(other.UID());
}

PrintItemRef PrintItem::NewOfSameKind(DesignCanvas *) const
{
    // Throwing here makes a kind that lacks its own override fail at once, rather than yield a
    // bare PrintItem that has lost the kind's data.
    throw UnsupportedOperationException(QStringLiteral("%1 cannot be copied as an item").arg(ClassName()));
}

JSONItemRef PrintItem::SerializeJSON() const
{
    throw UnsupportedOperationException(QStringLiteral("%1 has no item JSON form").arg(ClassName()));
}

bool PrintItem::CanvasShowsBoundaries() const
{
    if (!Designer)
        throw NilObjectException(QStringLiteral("The item has no design canvas"));
    return Designer->ShowBoundaries;
}

int PrintItem::WholeNumber(double value, const char *what)
{
    const std::optional<qint32> v = TryToInt32(value);
    if (!v)
        throw OutOfBoundsException(QStringLiteral("%1 is out of range").arg(QLatin1String(what)));
    return *v;
}

int PrintItem::PenSize(double lineWidth)
{
    // Wider than the largest paper (A0 is 3370 points long) from any point
    // of it; the raster surface strokes nothing of a pen past its coordinate
    // range (some 32,000 pixels) at all.
    constexpr double widestPen = 16384;
    // Written as a negated comparison so that NaN also gives 1. A width of 1.9 gives 1, 2.7 gives
    // 2 and 1,000,000 gives 16384.
    if (!(lineWidth >= 2))
        return 1;
    return int(std::min(lineWidth, widestPen));
}

int PrintItem::DrawnLength(double length, const char *name)
{
    // Clamping comes before the conversion, so a huge or infinite length is cut to the limit
    // instead of being refused by WholeNumber.
    return WholeNumber(std::clamp(length, -ItemJSON::MaxPoints, ItemJSON::MaxPoints), name);
}

// Selection marks replace the boundary frame; the two are not drawn together. The canvas is asked
// last, so a selected item or a line can be drawn without one, while any other item without a
// canvas throws NilObjectException.
void PrintItem::Draw(GraphicsSurface &g, double scale)
{
    if (Selected) {
        DrawSelectionRect(g, scale);
        return;
    }
    if (dynamic_cast<const PrintLine *>(this))
        return;
    if (CanvasShowsBoundaries())
        DrawBoundaryRect(g, scale);
}

void PrintItem::DrawBoundaryRect(GraphicsSurface &g, double scale)
{
    // The surface's colour is put back afterwards, since callers may go on drawing with it; the
    // pen size is not.
    const QColor remembered = g.ForeColor();
    if (!dynamic_cast<const PrintBand *>(this) && !dynamic_cast<const PrintRect *>(this)) {
        g.SetPenSize(1);
        g.SetForeColor(kBoundaryGrey.ToQColor());
        g.DrawRect(Left * scale, Top() * scale, Width * scale, Height * scale);
    }
    g.SetForeColor(remembered);
}

void PrintItem::DrawSelectionRect(GraphicsSurface &g, double scale)
{
    if (!Selected || dynamic_cast<const PrintBand *>(this))
        return;
    // Handles are squares of 6 points centred on their corner. At scale 2 the offset is 6 and the
    // side 12, so a corner at 100 points gets a handle from 194 to 206.
    const int h = WholeNumber(3 * scale, "The handle offset");
    const int s = WholeNumber(6 * scale, "The handle size");
    // A line has no box, so it gets a handle at each end and returns before Locked is looked at.
    if (const auto *line = dynamic_cast<const PrintLine *>(this)) {
        g.SetForeColor(kHandleBlue.ToQColor());
        // End points are cut to whole points before scaling: 10.7 at scale 2 is marked at 20, not
        // 21.4.
        const auto cut = [](double v) { return std::trunc(v); };
        g.FillRect(cut(Left) * scale - h, cut(Top()) * scale - h, s, s);
        g.FillRect(cut(line->X2) * scale - h, cut(line->Y2) * scale - h, s, s);
        return;
    }
    const double x = Left * scale;
    const double y = Top() * scale;
    const double w = Width * scale;
    const double hh = Height * scale;
    if (!dynamic_cast<const PrintRect *>(this)) {
        g.SetPenSize(1);
        g.SetForeColor(kBlack.ToQColor());
        g.DrawRect(x, y, w, hh);
    }
    // A locked item keeps its outline but shows no handles, as it is not to be resized.
    if (Locked)
        return;
    g.SetForeColor(kHandleBlue.ToQColor());
    g.FillRect(x - h, y - h, s, s);
    g.FillRect(x - h, y + hh - h, s, s);
    g.FillRect(x + w - h, y - h, s, s);
    g.FillRect(x + w - h, y + hh - h, s, s);
}

// Looks the item up by address, so an equal copy does not count. The first item cannot go further
// back, and an item not in the list cannot move either way.
bool PrintItem::CanMoveBack(const PrintItemList &items) const
{
    const auto it = std::find_if(items.begin(), items.end(), [this](const PrintItemRef &i) { return i.get() == this; });
    return it != items.end() && it != items.begin();
}

bool PrintItem::CanMoveForward(const PrintItemList &items) const
{
    const auto it = std::find_if(items.begin(), items.end(), [this](const PrintItemRef &i) { return i.get() == this; });
    return it != items.end() && std::next(it) != items.end();
}

bool PrintItem::InBand(const PrintBand &band) const
{
    // All four comparisons are strict, so an item that touches an edge of the band is not inside
    // it.
    return Left > band.Left && Top() > band.Top() && Right() < band.Right() && Bottom() < band.Bottom();
}

bool PrintItem::InSelection(const QRectF *rect) const
{
    if (!rect)
        return false;
    const QPointF corners[] = {{Left, Top()}, {Left + Width, Top()}, {Left, Top() + Height},
                               {Left + Width, Top() + Height}};
    // QRectF::intersects is false for a rectangle without width or height and for mere touching,
    // so the corner test is what finds flat items and those just on the edge. The intersection
    // after it finds a rectangle that crosses the item or lies within it without reaching a
    // corner.
    for (const QPointF &corner : corners) {
        if (rect->contains(corner))
            return true;
    }
    return rect->intersects(QRectF(Left, Top(), Width, Height));
}

bool PrintItem::Intersects(const QRectF *rect) const { return InSelection(rect); }

// Compares c with the line through a and b, not limited to the stretch between them. For a (0,0),
// b (10,5) and c (4,3) the slope is 0.5, the line is at y 2, and the distance of 1 is within the
// tolerance of 2.
bool PrintItem::IsBetween(const QPointF &a, const QPointF &b, const QPointF &c)
{
    // A nearly upright line would divide by almost zero below, so only the x distance to either
    // end is compared.
    if (std::abs(a.x() - b.x()) <= kLineTolerance)
        return std::abs(c.x() - a.x()) <= kLineTolerance || std::abs(c.x() - b.x()) <= kLineTolerance;
    const double m = (b.y() - a.y()) / (b.x() - a.x());
    return std::abs(c.y() - (a.y() - a.x() * m + c.x() * m)) <= kLineTolerance;
}

// The sign is the caller's part: Right and Down expect a positive delta, Left and Up a negative
// one. For Right, Left and Down the limit is the longest step: from Left 50, delta -10 with limit
// 4 stops at 46. An unknown direction changes nothing.
void PrintItem::Move(const QString &direction, qint64 delta, qint64 limit)
{
    const double d = double(delta);
    const double l = double(limit);
    if (TextEquals(direction, QStringLiteral("Right")))
        Left = std::min(Left + d, Left + l);
    else if (TextEquals(direction, QStringLiteral("Left")))
        Left = std::max(Left + d, Left - l);
    else if (TextEquals(direction, QStringLiteral("Down")))
        SetTop(std::min(Top() + d, Top() + l));
    else if (TextEquals(direction, QStringLiteral("Up")))
        SetTop(std::max(Top() + d, l));
}

QString PrintItem::OnItemSizingHandle(int x, int y) const
{
    const PrintBandRef band = Band();
    if (!band)
        return QString();
    // Turns the point into the band's own coordinates, in which items are placed. Each band is
    // shifted down by 10 for each step of its Index: with Top 200 and Index 2, y 325 becomes 105.
    const double lx = std::trunc(x - band->Left);
    const double ly = std::trunc(y - band->Top() - double(band->Index) * 10);
    const auto near = [](double v, double edge) { return edge - kHandleTolerance <= v && v <= edge + kHandleTolerance; };
    const auto row = [&](const QString &upper, const QString &lower) {
        if (near(ly, Top()))
            return upper;
        if (near(ly, Top() + Height))
            return lower;
        return QString();
    };
    // The left and upper edges are tried first, so on an item too small to keep its handles apart
    // they win. A point near an edge but not near a corner gives an empty string, as does a miss.
    if (near(lx, Left))
        return row(QStringLiteral("UpperLeft"), QStringLiteral("LowerLeft"));
    if (near(lx, Left + Width))
        return row(QStringLiteral("UpperRight"), QStringLiteral("LowerRight"));
    return QString();
}

QString PrintItem::Output(const QString &prefix) const
{
    QString head = ClassName();
    if (!prefix.isEmpty())
        head = prefix + QLatin1Char('&') + head;
    // The pair comes first in the pattern so that a carriage return with line feed turns into one
    // \n mark, not two. The mark is a backslash and the letter n, which keeps the output on one
    // line.
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
    QStringList parts;
    for (const QString &name : PropertyNames()) {
        const Variant v = GetProperty(name);
        QString text;
        switch (v.GetType()) {
        case Variant::Type::Boolean: text = v.BooleanValue() ? QStringLiteral("True") : QStringLiteral("False"); break;
        case Variant::Type::Int32:
        case Variant::Type::Int64: text = QString::number(v.Int64Value()); break;
        case Variant::Type::Double: text = NumberText(v.DoubleValue()); break;
        case Variant::Type::Color: text = v.ColorValue().ToCText(); break;
        case Variant::Type::String: text = v.StringValue(); break;
        // This continue belongs to the loop, so the name is left out along with the value.
        default: continue;  // references and pictures take no part
        }
        text.replace(lineEnds, QStringLiteral("\\n"));
        parts << name + QStringLiteral("^^") + text;
    }
    return head + QStringLiteral("||") + parts.join(QStringLiteral("__"));
}

void PrintItem::Print(GraphicsSurface &) {}

// Right and Bottom are missing on purpose of the form: they follow from the listed position and
// size, can be read by GetProperty, and cannot be set.
QStringList PrintItem::PropertyNames() const
{
    return {QStringLiteral("FillColor"), QStringLiteral("ForeColor"), QStringLiteral("Height"),
            QStringLiteral("Left"),      QStringLiteral("Locked"),    QStringLiteral("ParentID"),
            QStringLiteral("Selected"),  QStringLiteral("Top"),       QStringLiteral("UID"),
            QStringLiteral("Visible"),   QStringLiteral("Width")};
}

Variant PrintItem::GetProperty(const QString &name) const
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("FillColor"))
        return FillColor;
    if (is("ForeColor"))
        return ForeColor;
    if (is("Height"))
        return Height;
    if (is("Left"))
        return Left;
    if (is("Locked"))
        return Locked;
    if (is("ParentID"))
        return ParentID;
    if (is("Selected"))
        return Selected;
    if (is("Top"))
        return Top();
    if (is("UID"))
        return UID();
    if (is("Visible"))
        return Visible;
    if (is("Width"))
        return Width;
    if (is("Right"))
        return Right();
    if (is("Bottom"))
        return Bottom();
    // An empty Variant marks an unknown name, once the kinds' overrides have passed it down to
    // here.
    return Variant();
}

// True means that the name is known, not that the value was taken: UID goes through the checked
// SetUID, which may refuse it and keep the old one.
bool PrintItem::SetProperty(const QString &name, const Variant &value)
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("FillColor"))
        FillColor = value.ColorValue();
    else if (is("ForeColor"))
        ForeColor = value.ColorValue();
    else if (is("Height"))
        Height = value.DoubleValue();
    else if (is("Left"))
        Left = value.DoubleValue();
    else if (is("Locked"))
        Locked = value.BooleanValue();
    else if (is("ParentID"))
        ParentID = value.Int64Value();
    else if (is("Selected"))
        Selected = value.BooleanValue();
    else if (is("Top"))
        SetTop(value.DoubleValue());
    else if (is("UID"))
        SetUID(value.StringValue());
    else if (is("Visible"))
        Visible = value.BooleanValue();
    else if (is("Width"))
        Width = value.DoubleValue();
    else
        return false;
    return true;
}

}  // namespace DEZ_PrintKit
