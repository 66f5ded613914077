#include "reports/designer/inspector/ListItem.h"

#include "platform/GraphicsSurface.h"
#include "platform/Text.h"
#include "reports/definition/items/ItemJSON.h"
#include "reports/definition/items/PrintField.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/InspectorUndo.h"
#include "reports/designer/inspector/TextProperty.h"

#include <QColor>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <functional>

namespace DEZ_PropertyListKit {

ListItem::~ListItem() = default;

void ListItem::Draw(GraphicsSurface &, int) {}

double ListItem::Divider(const GraphicsSurface &g)
{
    return g.Width() / 2.0;
}

double ListItem::Baseline(const GraphicsSurface &g, int y)
{
    return y + g.TextAscent();
}

void ListItem::DrawLabel(GraphicsSurface &g, int y)
{
    QFont font = g.Font();
    font.setBold(false);
    g.SetFont(font);
    const QString label = Caption + QLatin1Char(':');
    // A caption longer than the room left of the divider (SuppressDuplicates
    // in the narrow inspector) is drawn a little smaller, whole, rather than
    // cut off at the left edge; the rows after it keep the inspector's size.
    const double room = Divider(g) - 4;
    const double baseline = Baseline(g, y);
    QFont smaller = font;
    for (int step = 0; step < 4 && g.TextWidth(label) > room; ++step) {
        if (smaller.pixelSize() > 0)
            smaller.setPixelSize(smaller.pixelSize() - 1);
        else
            smaller.setPointSizeF(smaller.pointSizeF() - 1);
        g.SetFont(smaller);
    }
    g.DrawString(label, std::max(0.0, room - g.TextWidth(label)), baseline);
    g.SetFont(font);
}

void ListItem::DrawTriangle(GraphicsSurface &g, int y)
{
    const QColor remembered = g.ForeColor();
    const double w = g.Width();
    g.SetForeColor(QColor(0xFF, 0xFF, 0xFF));
    g.FillRect(w - 19, y - 1, 20, 17);
    g.SetForeColor(QColor(0x8C, 0x8C, 0x8C));
    g.FillPolygon({QPointF(w - 16, y + 3), QPointF(w - 6, y + 3), QPointF(w - 11, y + 11)});
    g.SetForeColor(remembered);
}

void ListItem::DrawCutValue(GraphicsSurface &g, int y, bool &cut)
{
    const double x = Divider(g) + 4;
    const int w = int(std::trunc(g.Width() / 2.0 - 8));
    if (Value.IsNil())
        return;
    const bool numeric = Value.IsNumber() || (Value.IsText() && IsNumeric(Value.StringValue()));
    if (numeric) {
        const QString text = Format(Value.DoubleValue(), QStringLiteral("#####"));
        if (g.TextWidth(text) <= w) {
            g.DrawString(text, x, Baseline(g, y));
            return;
        }
        cut = true;
        QString prefix;
        for (qsizetype i = 0; i < text.size() && g.TextWidth(prefix) < w - 14; ++i)
            prefix += text.at(i);
        g.DrawString(prefix.isEmpty() ? text : prefix, x, Baseline(g, y), w);
        return;
    }
    // The longest start of the text that lays out as one line at width w: what
    // dropping the last character until it fits leaves. Searched by halving,
    // since a band script of some thousand characters would otherwise be laid
    // out a thousand times on every paint.
    const QString text = Value.StringValue();
    const double oneLine = g.TextHeight(QString(), w);
    const auto fits = [&](qsizetype n) { return g.TextHeight(text.left(n), w) <= oneLine; };
    qsizetype keep = text.size();
    if (!fits(keep)) {
        cut = true;
        qsizetype low = 0, high = keep - 1;  // fits(low) holds, the answer is at most high
        while (low < high) {
            const qsizetype mid = low + (high - low + 1) / 2;
            if (fits(mid))
                low = mid;
            else
                high = mid - 1;
        }
        keep = low;
    }
    g.DrawString(text.left(keep), x, Baseline(g, y));
}

void ListItem::Update(const Variant &value)
{
    auto *text = dynamic_cast<TextProperty *>(this);
    // Two texts that differ only in letter case are a change on a text row:
    // the framework's equality would refuse renaming "total" to "Total".
    const bool bothTexts = value.IsText() && Value.IsText();
    if (!(text && bothTexts) && value == Value)
        return;
    if (text) {
        const QString newText = value.StringValue();
        if (newText == Value.StringValue())
            return;
        if (newText.isEmpty() && !text->BlankAllowed)
            return;
        // Read as a number, a word would become 0 (a size, a position, a
        // count); a polished field refuses it and the value stays.
        if (!newText.isEmpty() && !TakesAsNumber(newText))
            return;
    }
    Value = value;
    UpdatePropertyObject();
    if (auto *choices = dynamic_cast<EnumProperty *>(this))
        Value = choices->ItemsDict->Value(value);
}

QString ListItem::PropertyNameOf(const DEZ_PrintKit::PrintItem &object) const
{
    for (const QString &candidate : object.PropertyNames())
        if (TextEquals(candidate, Caption))
            return candidate;
    return QString();
}

namespace {

// The properties a report file keeps in an item's "position", which reads no
// number beyond the largest page back.
bool isPosition(const QString &name)
{
    for (const char *position : {"Left", "Top", "Width", "Height", "X2", "Y2"})
        if (TextEquals(name, QLatin1String(position)))
            return true;
    return false;
}

// Whether `number` fits a property that now holds `current` and can be saved
// and read back: infinity is written as null, a whole-number property has
// its range, a position its page.
bool fits(const QString &name, const Variant &current, double number)
{
    if (!std::isfinite(number))
        return false;
    if (current.GetType() == Variant::Type::Int32 && !TryToInt32(number))
        return false;
    if (current.GetType() == Variant::Type::Int64 && !TryToInt64(number))
        return false;
    return !isPosition(name) || std::abs(number) <= DEZ_PrintKit::ItemJSON::MaxPoints;
}

}  // namespace

bool ListItem::TakesAsNumber(const QString &text) const
{
    for (const DEZ_PrintKit::PrintItemRef &object : PropertyObjects) {
        if (!object)
            continue;
        const QString name = PropertyNameOf(*object);
        const Variant current = name.isEmpty() ? Variant() : object->GetProperty(name);
        if (!current.IsNumber())
            continue;
        if (!StartsWithNumber(text) || !fits(name, current, Val(text)))
            return false;
    }
    return true;
}

namespace {

// Letter case counts: renaming "total" to "Total" is a change.
bool sameValue(const Variant &a, const Variant &b)
{
    if (a.IsText() && b.IsText())
        return a.StringValue() == b.StringValue();
    return a == b;
}

}  // namespace

void ListItem::UpdatePropertyObject()
{
    bool undoRecorded = false;
    std::function<void()> withdrawUndo;
    bool changed = false;
    for (const DEZ_PrintKit::PrintItemRef &object : PropertyObjects) {
        if (!object)
            continue;
        const QString name = PropertyNameOf(*object);
        if (name.isEmpty())
            continue;
        if (!undoRecorded && RecordUndoStep(*object, Caption, &withdrawUndo))
            undoRecorded = true;
        const Variant old = object->GetProperty(name);
        object->SetProperty(name, Value);
        changed = changed || !sameValue(object->GetProperty(name), old);
        if (TextEquals(Caption, QStringLiteral("FieldName"))) {
            if (auto *field = dynamic_cast<DEZ_PrintKit::PrintField *>(object.get())) {
                changed = changed || field->Alias != Value.StringValue();
                field->Alias = Value.StringValue();
                if (TextEquals(field->Data, old.StringValue()))
                    field->Data = Value.StringValue();
            }
        }
    }
    // A value every object already held, or one a setter refused (a UID
    // another item has), changed nothing: no step to undo, and the report
    // is not marked changed for it.
    if (undoRecorded && !changed && withdrawUndo)
        withdrawUndo();
    if (Parent)
        Parent->TriggerPropertyChanged(Caption);
}

}  // namespace DEZ_PropertyListKit
