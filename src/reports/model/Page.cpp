/*
 * Holds a page's items in drawing order and walks them to render, hit-test and search. Render
 * brackets the items with BeginPage and EndPage, point tests go through the group code, and Search
 * descends into groups by calling SearchItem on their children.
 */
#include "reports/model/Page.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/model/GroupItem.h"
#include "reports/model/IRenderer.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

namespace QMR_Zadaru {

Page::Page(double width, double height) : Page(width, height, std::make_shared<StyleSet>()) {}

Page::Page(double width, double height, StyleSetRef style)
    : Base(std::move(style)), m_dHeight(height), m_dWidth(width)
{
}

void Page::Append(const ItemRef &item)
{
    m_aroItem.push_back(item);
}

void Page::Insert(qint64 index, const ItemRef &item)
{
    // Ubound() + 1 is allowed because it means the end: with three items Ubound() is 2, and index
    // 3 appends.
    if (index < 0 || index > Ubound() + 1)
        throw OutOfBoundsException();
    m_aroItem.insert(m_aroItem.begin() + index, item);
}

void Page::Remove(qint64 index)
{
    if (index < 0 || index > Ubound())
        throw OutOfBoundsException();
    m_aroItem.erase(m_aroItem.begin() + index);
}

ItemRef Page::Item(qint64 index) const
{
    if (index < 0 || index > Ubound())
        throw OutOfBoundsException();
    return m_aroItem[size_t(index)];
}

ItemList Page::Items() const
{
    return m_aroItem;
}

qint64 Page::Ubound() const
{
    // An empty page gives -1, so Item and Remove refuse every index and Insert accepts just 0.
    return qint64(m_aroItem.size()) - 1;
}

void Page::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->BeginPage(*this, view);
    // A renderer may not change the page, but an index walk stays sound even
    // if one does.
    for (size_t i = 0; i < m_aroItem.size(); ++i) {
        // The local reference keeps the item alive while it draws, even if the list drops it
        // meanwhile.
        const ItemRef item = m_aroItem[i];
        if (!item)
            throw NilObjectException();
        item->Render(renderer, view);
    }
    renderer->EndPage(*this, view);
}

ItemRef Page::HitItem(qint64 x, qint64 y, std::shared_ptr<GroupItem> &group)
{
    return GroupItem::HitItemIn(m_aroItem, x, y, group);
}

ItemList Page::ItemsAtPoint(double x, double y) const
{
    ItemList result;
    for (const ItemRef &item : m_aroItem)
        FindItemsAtPoint(item, x, y, &result);
    return result;
}

bool Page::Search(const QString &text) const
{
    for (const ItemRef &item : m_aroItem)
        if (SearchItem(text, item.get()))
            return true;
    return false;
}

bool Page::SearchItem(const QString &text, const QMR_Zadaru::Item *item)
{
    // A nil item fails both casts and counts as no match, so Search passes over it without
    // throwing.
    if (const auto *textItem = dynamic_cast<const TextItem *>(item))
        return InStr(textItem->Text(), text) > 0;
    if (const auto *group = dynamic_cast<const GroupItem *>(item)) {
        for (const ItemRef &child : group->Items())
            if (SearchItem(text, child.get()))
                return true;
    }
    return false;
}

}  // namespace QMR_Zadaru
