#pragma once

#include "platform/Object.h"
#include "reports/model/ModelTypes.h"

namespace QMR_Zadaru {

// The root of documents, pages and items: every element carries a style set
// (never nil) and can be walked by a renderer.
class Base : public Object {
public:
    // A fresh, empty style set of the element's own.
    Base();
    // RuntimeException "Style cannot be Nil" for a nil set.
    explicit Base(StyleSetRef style);
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;
    ~Base() override;

    // Those of a page or group; a new empty list for everything else.
    virtual ItemList Items() const;
    // Abstract: RuntimeException for a class that gives no walk of its own.
    virtual void Render(IRenderer *renderer, const View &view);
    // The set itself, not a copy: changing it changes every element sharing it.
    StyleSetRef Style() const { return m_oStyle; }
    // RuntimeException "Style cannot be Nil" for nil, the old set staying.
    void SetStyle(const StyleSetRef &value);

protected:
    // The source's set, shared (a source's set is never nil): what a copied
    // item starts from, made by the thousand in a report run.
    struct ShareStyle {};
    Base(const Base &source, ShareStyle) : m_oStyle(source.m_oStyle) {}

    // Called by an item on itself when a setter really changed a value. Not
    // passed on to any container.
    virtual void ItemChanged(QMR_Zadaru::Item &item);
    // Called on the element itself after SetStyle put another set in place.
    virtual void StyleReplaced() {}

    StyleSetRef m_oStyle;
};

}  // namespace QMR_Zadaru
