/*
 * Keeps an ordered list of child items and turns work on the group into a walk over that list:
 * measuring, hit testing, copying and drawing visit the children, and nested groups make the walk
 * recursive. Children hold coordinates relative to the group's origin, so Bounds adds the origin
 * and HitItemIn subtracts it before going into a group. The list may hold nil entries; those walks
 * raise NilObjectException when they reach one. Edits change the list first and call ItemChanged
 * afterwards.
 */
#include "reports/model/GroupItem.h"

#include "platform/Text.h"
#include "reports/model/IRenderer.h"
#include "reports/model/ItemBlocks.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

namespace QMR_Zadaru {

namespace {

// A group's own style set: a run makes one per row, and frees them with the
// rows' items, so it is cut from the same blocks instead of asked of the
// heap one at a time.
StyleSetRef ownStyle()
{
    return ItemBlocks::Make<StyleSet>();
}

}  // namespace

// The short forms end in the constructor taking origin, items and style; those given no style set
// get one from ownStyle.
GroupItem::GroupItem() : GroupItem(0, 0, ItemList(), ownStyle()) {}

GroupItem::GroupItem(const ItemList &items) : GroupItem(0, 0, items, ownStyle()) {}

GroupItem::GroupItem(double x, double y) : GroupItem(x, y, ItemList(), ownStyle()) {}

GroupItem::GroupItem(double x, double y, const ItemList &items) : GroupItem(x, y, items, ownStyle()) {}

// The base is written with its namespace because inside this class plain Item names the method
// Item(index).
GroupItem::GroupItem(double x, double y, const ItemList &items, StyleSetRef style)
    : QMR_Zadaru::Item(std::move(style)), m_dLeft(x), m_dTop(y)
{
    m_aroItem.Items.assign(items.begin(), items.end());
}

GroupItem::GroupItem(double x, double y, StyleSetRef style) : GroupItem(x, y, ItemList(), std::move(style)) {}

GroupItem::GroupItem(const std::shared_ptr<const GroupItem> &other) : GroupItem(Source(other), CopyTag()) {}

GroupItem::GroupItem(const GroupItem &source, CopyTag tag)
    : QMR_Zadaru::Item(source, tag),
      m_dLeft(source.m_dLeft),
      m_dTop(source.m_dTop)
{
    m_aroItem.Items.reserve(source.m_aroItem.Items.size());
    for (const ItemRef &child : source.m_aroItem.Items) {
        // The constructors and Append accept a nil child, but it has nothing to clone, so a group
        // holding one cannot be copied.
        if (!child)
            throw NilObjectException();
        // Clone is virtual: the child's kind decides how it is copied, and a nested group clones
        // its own children in turn.
        m_aroItem.Items.push_back(child->Clone());
    }
}

void GroupItem::checkIndex(qint64 index, qint64 last) const
{
    if (index < 0 || index > last)
        throw OutOfBoundsException();
}

void GroupItem::Append(const ItemRef &item)
{
    m_aroItem.Items.push_back(item);
    ItemChanged(*this);
}

void GroupItem::Append(ItemRef &&item)
{
    m_aroItem.Items.push_back(std::move(item));
    ItemChanged(*this);
}

void GroupItem::Insert(qint64 index, const ItemRef &item)
{
    // One past the end is allowed here: with 3 children Ubound() is 2, so index 3 passes and adds
    // at the end. An empty group takes 0 alone.
    checkIndex(index, Ubound() + 1);
    m_aroItem.Items.insert(m_aroItem.Items.begin() + index, item);
    ItemChanged(*this);
}

void GroupItem::Insert(qint64 index, ItemRef &&item)
{
    checkIndex(index, Ubound() + 1);
    m_aroItem.Items.insert(m_aroItem.Items.begin() + index, std::move(item));
    ItemChanged(*this);
}

void GroupItem::Remove(qint64 index)
{
    // For an empty group Ubound() is -1, so every index is refused before erase is reached.
    checkIndex(index, Ubound());
    m_aroItem.Items.erase(m_aroItem.Items.begin() + index);
    ItemChanged(*this);
}

ItemRef GroupItem::Item(qint64 index) const
{
    checkIndex(index, Ubound());
    return m_aroItem.Items[size_t(index)];
}

ItemList GroupItem::Items() const
{
    return ItemList(m_aroItem.Items.begin(), m_aroItem.Items.end());
}

const ItemArray::List &GroupItem::Children() const
{
    return m_aroItem.Items;
}

void GroupItem::Reserve(qint64 count)
{
    // A negative count turned into size_t would become a huge request that reserve refuses with an
    // exception, so it is ignored, as is zero.
    if (count > 0)
        m_aroItem.Items.reserve(size_t(count));
}

qint64 GroupItem::Ubound() const
{
    // The size is made signed before the subtraction; unsigned, an empty list would wrap round
    // instead of giving -1.
    return qint64(m_aroItem.Items.size()) - 1;
}

Rect GroupItem::Bounds()
{
    const std::optional<Edges> edges = ChildEdges();
    if (!edges)
        return QMR_Zadaru::Rect(m_dLeft, m_dTop, 0, 0);
    // Edges of 0, 5, 30, 38 in a group at (100, 50) give a box at (100, 55), 30 wide and 33 high.
    return QMR_Zadaru::Rect(m_dLeft + edges->left, m_dTop + edges->top, edges->right - edges->left,
                            edges->bottom - edges->top);
}

std::optional<GroupItem::Edges> GroupItem::ChildEdges()
{
    const ItemArray::List &items = m_aroItem.Items;
    if (items.empty())
        return std::nullopt;
    Edges edges{0, 0, 0, 0};
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i])
            throw NilObjectException();
        const QMR_Zadaru::Rect r = items[i]->Bounds();
        const double right = r.Left() + r.Width();
        const double bottom = r.Top() + r.Height();
        // The first child sets all four edges. Widening from the zeros instead would always pull
        // the group's origin into the box. Children at (10, 5) sized 20 x 10 and (0, 8) sized 5 x
        // 30 start as 10, 5, 30, 15 and end as 0, 5, 30, 38.
        if (i == 0) {
            edges = {r.Left(), r.Top(), right, bottom};
            continue;
        }
        if (r.Left() < edges.left)
            edges.left = r.Left();
        if (r.Top() < edges.top)
            edges.top = r.Top();
        if (right > edges.right)
            edges.right = right;
        if (bottom > edges.bottom)
            edges.bottom = bottom;
    }
    return edges;
}

std::shared_ptr<ItemArray> GroupItem::sharedItems() const
{
    auto *const items = const_cast<ItemArray *>(&m_aroItem);
    // The result points at the member array but shares ownership with the group, so no separate
    // array object is needed.
    if (const std::shared_ptr<const GroupItem> self = weak_from_this().lock())
        return std::shared_ptr<ItemArray>(self, items);
    return std::shared_ptr<ItemArray>(std::shared_ptr<ItemArray>(), items);
}

ItemRef GroupItem::HitItem(qint64 x, qint64 y, std::shared_ptr<GroupItem> &group)
{
    return HitItemIn(m_aroItem.Items, x, y, group);
}

ItemRef GroupItem::HitItemIn(std::span<const ItemRef> items, qint64 x, qint64 y, std::shared_ptr<GroupItem> &group)
{
    for (const ItemRef &item : items) {
        if (!item)
            throw NilObjectException();
        // For a nested group this tests the union box of its children, so a point in a gap between
        // them still enters the group and can end with no item.
        if (!item->ContainsPoint(double(x), double(y)))
            continue;
        auto *inner = dynamic_cast<GroupItem *>(item.get());
        if (!inner)
            return item;
        // Set before the inner walk, so `group` holds a copy even when that walk finds nothing,
        // and a deeper group overwrites it. It stays untouched when the hit is a direct child or
        // there is no hit.
        group = std::static_pointer_cast<GroupItem>(inner->Clone());
        // The point moves into the inner group's coordinates: (30, 40) against a group at (10, 15)
        // becomes (20, 25).
        const std::optional<qint64> innerX = TryToInt64(double(x) - inner->Left());
        const std::optional<qint64> innerY = TryToInt64(double(y) - inner->Top());
        if (!innerX || !innerY)
            return nullptr;
        return inner->HitItem(*innerX, *innerY, group);
    }
    return nullptr;
}

ItemRef GroupItem::Clone() const
{
    return ItemRef(new GroupItem(*this, CopyTag()));
}

void GroupItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->BeginGroup(*this, view);
    // Text goes over the shapes, lines, pictures and nested groups of the
    // same group whatever the list order.
    for (const bool textPass : {false, true})
        for (const ItemRef &child : m_aroItem.Items) {
            if (!child)
                throw NilObjectException();
            // A nested group is no TextItem, so it is drawn whole in the first pass, its own text
            // included. A list of text A, line B, text C is drawn as B, A, C.
            if ((dynamic_cast<TextItem *>(child.get()) != nullptr) == textPass)
                child->Render(renderer, view);
        }
    renderer->EndGroup(*this, view);
}

QStringList GroupItem::Keys() const
{
    // HasKey reads this list while Lookup and Value go through LookupProperty, so a new name has
    // to be added in both places.
    static const QStringList keys{QStringLiteral("type"),  QStringLiteral("left"),     QStringLiteral("top"),
                                  QStringLiteral("items"), QStringLiteral("metadata"), QStringLiteral("style")};
    return keys;
}

bool GroupItem::LookupProperty(const QString &name, Variant &answer) const
{
    if (Is(name, "type"))
        answer = QStringLiteral("group");
    else if (Is(name, "left"))
        answer = m_dLeft;
    else if (Is(name, "top"))
        answer = m_dTop;
    else if (Is(name, "items"))
        answer = Variant(sharedItems());
    else
        return LookupShared(name, answer);
    return true;
}

}  // namespace QMR_Zadaru
