#pragma once

#include "reports/model/Base.h"
#include "reports/model/IContainer.h"
#include "reports/model/IPage.h"

namespace QMR_Zadaru {

// One laid-out page: its size in points, fixed for its life, and its items in
// drawing order (a later item over an earlier one). The list takes nil
// entries as given; the walks raise NilObjectException when they reach one.
class Page : public Base, public IPage, public IContainer {
public:
    Page(double width, double height);
    // RuntimeException "Style cannot be Nil" before any size is stored.
    Page(double width, double height, StyleSetRef style);

    double Height() const override { return m_dHeight; }
    double Width() const override { return m_dWidth; }
    StyleSetRef Style() const override { return Base::Style(); }

    void Append(const ItemRef &item);
    // OutOfBoundsException outside 0 to Ubound() + 1.
    void Insert(qint64 index, const ItemRef &item);
    // OutOfBoundsException outside 0 to Ubound(), the page unchanged.
    void Remove(qint64 index);
    ItemRef Item(qint64 index) const override;
    ItemList Items() const override;
    // The list itself, for a walk that adds or removes nothing (Items makes
    // a copy).
    const ItemList &Children() const { return m_aroItem; }
    qint64 Ubound() const override;

    // BeginPage, every item in drawing order, EndPage. NilObjectException for
    // a nil renderer before any call.
    void Render(IRenderer *renderer, const View &view) override;

    // The first item in list order whose box holds the point (see
    // GroupItem::HitItem).
    QMR_Zadaru::ItemRef HitItem(qint64 x, qint64 y, std::shared_ptr<GroupItem> &group);
    // Every item whose box holds the point, each group before its children.
    ItemList ItemsAtPoint(double x, double y) const;
    // True when a text item on the page, at any depth, holds the text
    // (letter case ignored). An empty text is found nowhere.
    bool Search(const QString &text) const;

private:
    static bool SearchItem(const QString &text, const QMR_Zadaru::Item *item);

    ItemList m_aroItem;
    double m_dHeight;
    double m_dWidth;
};

}  // namespace QMR_Zadaru
