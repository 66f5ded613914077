#pragma once

#include "reports/model/IContainer.h"
#include "reports/model/IPlaced.h"
#include "reports/model/Item.h"
#include "reports/model/ItemArray.h"

#include <optional>
#include <span>

namespace QMR_Zadaru {

// An item holding items placed relative to its origin (Left, Top): moving the
// group moves them all. It has no size of its own; its box is the union of
// the children's boxes. Within a group text is drawn after everything else.
// The engine's band instances derive from it.
class GroupItem : public Item,
                  public IPlaced,
                  public IContainer,
                  public std::enable_shared_from_this<GroupItem> {
public:
    GroupItem();
    explicit GroupItem(const ItemList &items);
    GroupItem(double x, double y);
    GroupItem(double x, double y, const ItemList &items);
    // The items themselves, not copies, nil ones included; the caller's list
    // is not kept. RuntimeException "Style cannot be Nil" for a nil set.
    GroupItem(double x, double y, const ItemList &items, StyleSetRef style);
    GroupItem(double x, double y, StyleSetRef style);
    // A deep copy: every child cloned; style set and metadata shared.
    // NilObjectException for nil.
    explicit GroupItem(const std::shared_ptr<const GroupItem> &other);

    // Each announces the change with ItemChanged(group).
    void Append(const ItemRef &item);
    // Takes the caller's reference over: a row's maker hands each child on
    // and keeps none, and the copy cost a locked count and its release.
    void Append(ItemRef &&item);
    void Insert(qint64 index, const ItemRef &item);
    // Handed over: the group takes the caller's reference (a row's
    // background, made for the row alone); the caller's stays when the
    // index is refused.
    void Insert(qint64 index, ItemRef &&item);
    void Remove(qint64 index);

    ItemRef Item(qint64 index) const override;
    ItemList Items() const override;
    // The list itself, for a walk that adds or removes nothing: Items makes
    // a copy, which a run asking of every row paid for each time.
    const ItemArray::List &Children() const;
    // Room for `count` children in all, for a maker that knows how many it
    // will add: a list grown one item at a time moves and leaves its old
    // blocks behind on every doubling.
    void Reserve(qint64 count);
    qint64 Ubound() const override;

    // The children's union box moved by the origin; (Left, Top, 0, 0) when
    // empty. NilObjectException at a nil child.
    QMR_Zadaru::Rect Bounds() override;
    // The children's outer edges relative to the origin, each taken as
    // Bounds takes it (the first child's, then any lower or higher in list
    // order); nothing when there is no child. NilObjectException at a nil
    // child.
    struct Edges {
        double left, top, right, bottom;
    };
    std::optional<Edges> ChildEdges();
    double Left() const override { return m_dLeft; }
    void SetLeft(double value) override { SetDouble(m_dLeft, value); }
    double Top() const override { return m_dTop; }
    void SetTop(double value) override { SetDouble(m_dTop, value); }

    // The first child in list order whose box holds the point (not the
    // topmost drawn); inside a group the answer comes from that group alone,
    // and `group` receives a copy of it. A shift the integer conversion
    // refuses (NaN, out of range) is a miss.
    QMR_Zadaru::ItemRef HitItem(qint64 x, qint64 y, std::shared_ptr<GroupItem> &group);
    // The twin walk shared with pages.
    static QMR_Zadaru::ItemRef HitItemIn(std::span<const ItemRef> items, qint64 x, qint64 y,
                                         std::shared_ptr<GroupItem> &group);

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    GroupItem(const GroupItem &source, CopyTag tag);
    bool LookupProperty(const QString &name, Variant &answer) const override;

private:
    void checkIndex(qint64 index, qint64 last) const;
    // The children as the "items" name hands them out: the group's own
    // array, which keeps the group while it is held. A group no shared
    // pointer holds hands it out unowned (it stands while the group does).
    std::shared_ptr<ItemArray> sharedItems() const;

    // Within the group: an array of its own, allocated apart, cost every
    // row of a run an allocation, its release and its freeing.
    ItemArray m_aroItem;
    double m_dLeft = 0;
    double m_dTop = 0;
};

}  // namespace QMR_Zadaru
