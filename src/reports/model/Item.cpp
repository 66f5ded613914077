/*
 * Supplies what the item kinds have in common: lookup by name, metadata merging, point tests, the
 * search for an item below this one, and the rule for changing a number. Lookup and Value both
 * rest on the virtual LookupProperty, and ContainsPoint on the virtual Bounds, so a kind overrides
 * those and inherits the rest. The search sees children through IContainer.
 */
#include "reports/model/Item.h"

#include "reports/model/IContainer.h"
#include "reports/model/IMetadata.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/Path.h"
#include "reports/model/StyleSet.h"

#include <cmath>

namespace QMR_Zadaru {

Item::Item() = default;

Item::Item(StyleSetRef style) : Base(std::move(style)) {}

// Aggregate, FieldName and Formatting start empty in the copy, and so does Tag unless the CopyTag
// brings one.
Item::Item(const Item &source, CopyTag copy)
    : Base(source, ShareStyle()), Metadata(source.Metadata), Tag(copy.tag ? *copy.tag : Variant())
{
}

Item::~Item() = default;

void Item::AddMetadata(const std::vector<Pair> &pairs)
{
    std::vector<Pair> merged;
    if (Metadata) {
        const auto names = std::dynamic_pointer_cast<INameLookup>(Metadata);
        if (!names)
            throw IllegalCastException();
        for (const QString &name : names->Keys())
            merged.push_back(Pair{name, names->Value(name)});
    }
    // New pairs go after the old ones so that they win: a=1, b=2 merged with a=3 is passed on as
    // a=1, b=2, a=3 and ends as a=3, b=2.
    merged.insert(merged.end(), pairs.begin(), pairs.end());
    // Assigned last, once the new object is complete, so an exception on the way leaves the old
    // metadata in place.
    Metadata = std::make_shared<MetadataArray>(merged);
}

void Item::AddMetadata(std::initializer_list<Pair> pairs)
{
    AddMetadata(std::vector<Pair>(pairs));
}

Rect Item::Bounds()
{
    // ContainsPoint calls Bounds, so it raises too for an item that does not override this.
    throw RuntimeException();
}

ItemRef Item::Clone() const
{
    throw RuntimeException();
}

bool Item::ContainsPoint(double x, double y)
{
    const QMR_Zadaru::Rect r = Bounds();
    return x >= r.Left() && x <= r.Left() + r.Width() && y >= r.Top() && y <= r.Top() + r.Height();
}

std::shared_ptr<Path> Item::FindItem(const ItemRef &target)
{
    // The item itself is answered with a path built from no index list, before any container is
    // asked for.
    if (target.get() == this)
        return std::make_shared<Path>(std::nullopt);
    const auto *container = dynamic_cast<const IContainer *>(this);
    if (!container)
        return nullptr;
    std::vector<qint64> indexes;
    if (!FindItemInContainer(*container, target.get(), indexes))
        return nullptr;
    return std::make_shared<Path>(indexes);
}

// Searches depth first and compares by identity, not by content. Indexes are added only on the way
// back from a match, so a branch without one leaves the list as it was.
bool Item::FindItemInContainer(const IContainer &container, const QMR_Zadaru::Item *target,
                               std::vector<qint64> &indexes)
{
    const qint64 last = container.Ubound();
    for (qint64 i = 0; i <= last; ++i) {
        const ItemRef child = container.Item(i);
        const auto *inner = dynamic_cast<const IContainer *>(child.get());
        if (child.get() == target || (inner && FindItemInContainer(*inner, target, indexes))) {
            // The inner index is already in the list, so the outer one goes in front: child 2 of
            // the group at index 1 gives 2, then 1, 2.
            indexes.insert(indexes.begin(), i);
            return true;
        }
    }
    return false;
}

bool Item::HasKey(const QString &name) const
{
    const QStringList keys = Keys();
    for (const QString &key : keys)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList Item::Keys() const
{
    return {};
}

Variant Item::Lookup(const QString &name, const Variant &defaultValue) const
{
    Variant answer;
    return LookupProperty(name, answer) ? answer : defaultValue;
}

Variant Item::Value(const QString &name) const
{
    Variant answer;
    if (!LookupProperty(name, answer))
        throw KeyNotFoundException();
    return answer;
}

bool Item::LookupProperty(const QString &, Variant &) const
{
    return false;
}

bool Item::Is(const QString &name, const char *key)
{
    return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
}

bool Item::LookupShared(const QString &name, Variant &answer) const
{
    if (Is(name, "metadata")) {
        answer = Variant(Metadata);
        return true;
    }
    if (Is(name, "style")) {
        answer = Variant(Style());
        return true;
    }
    return false;
}

bool Item::AlmostEqual(double a, double b)
{
    // The second test accepts direct neighbours: 1.0 and the next double above it count as equal,
    // the one after that does not.
    return a == b || std::nextafter(a, b) == b;
}

void Item::SetDouble(double &field, double value)
{
    // NaN equals nothing, itself included, so setting it is stored and announced each time.
    if (AlmostEqual(value, field))
        return;
    field = value;
    ItemChanged(*this);
}

}  // namespace QMR_Zadaru
