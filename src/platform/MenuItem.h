#pragma once

#include "platform/Object.h"
#include "platform/Variant.h"

#include <QString>
#include <memory>
#include <vector>

class MenuItem;
using MenuItemRef = std::shared_ptr<MenuItem>;

// A menu as data: a row with a text, an identifier, a tag and rows below it.
// Model code builds menus without knowing any window; the designer turns the
// tree into a QMenu when it shows one. A row whose text is "-" is a separator.
class MenuItem : public Object {
public:
    MenuItem() = default;
    explicit MenuItem(const QString &text, const Variant &tag = Variant()) : Text(text), Tag(tag) {}

    static MenuItemRef New(const QString &text, const Variant &tag = Variant())
    {
        return std::make_shared<MenuItem>(text, tag);
    }

    void Append(const MenuItemRef &child) { m_children.push_back(child); }
    int Count() const { return int(m_children.size()); }
    // The row at `index` (0-based); OutOfBoundsException outside.
    MenuItemRef Child(int index) const;
    const std::vector<MenuItemRef> &Children() const { return m_children; }
    bool IsSeparator() const { return Text == QLatin1String("-"); }

    QString Text;
    QString Name;
    Variant Tag;
    QImage Icon;  // null: none
    bool Enabled = true;
    // Shown as a submenu even while it holds no rows (an empty list of
    // choices is still a list).
    bool Submenu = false;

private:
    std::vector<MenuItemRef> m_children;
};
