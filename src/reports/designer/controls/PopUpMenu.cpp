/*
 * Builds a QMenu from a tree of menu items, runs it and maps the choice back to an item. The fill
 * function walks the tree recursively and notes the item behind each ordinary action in Filling.
 * Picture rows are widgets that handle their own clicks, so they leave their choice in Filling and
 * close the menu themselves. PopUpMenu blocks until the menu closes, then looks at the picture
 * choice before the action.
 */
#include "reports/designer/controls/PopUpMenu.h"

#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidgetAction>

#include <functional>

namespace {

// A row that is only a picture (a style's preview) shows the picture at its
// own size: a menu icon would squeeze it into a small square.
class PictureRow : public QLabel {
public:
    PictureRow(const QImage &picture, std::function<void()> choose) : m_choose(std::move(choose))
    {
        setPixmap(QPixmap::fromImage(picture));
        setMargin(3);
        // The hover handlers only switch the background role; without this fill the highlight
        // would not be painted.
        setAutoFillBackground(true);
        setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent *) override { setBackgroundRole(QPalette::Highlight); }
    void leaveEvent(QEvent *) override { setBackgroundRole(QPalette::Window); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled())
            m_choose();
    }

private:
    std::function<void()> m_choose;
};

// Shared by the whole recursion and captured by reference in the picture rows, so it has to live
// until exec returns.
struct Filling {
    QMenu *root = nullptr;
    QHash<QAction *, MenuItemRef> rows;
    MenuItemRef pictureChosen;
};

void fill(QMenu *menu, const MenuItemRef &row, int submenuLevels, Filling &filling)
{
    for (const MenuItemRef &child : row->Children()) {
        if (!child)
            continue;
        if (child->IsSeparator()) {
            menu->addSeparator();
        } else if (submenuLevels > 0 || child->Count() > 0 || child->Submenu) {
            // With submenuLevels 1, a childless row directly below the root still becomes an empty
            // submenu. Its own children are filled with level 0, so they open as submenus only if
            // they hold rows or are marked Submenu.
            QMenu *submenu = menu->addMenu(child->Text);
            submenu->setEnabled(child->Enabled);
            fill(submenu, child, submenuLevels - 1, filling);
        } else if (child->Text.isEmpty() && !child->Icon.isNull()) {
            auto *action = new QWidgetAction(menu);
            action->setDefaultWidget(new PictureRow(child->Icon, [&filling, child] {
                filling.pictureChosen = child;
                // Closing the root, not just the submenu the row sits in, is what ends exec.
                filling.root->close();
            }));
            action->setEnabled(child->Enabled);
            menu->addAction(action);
        } else {
            QAction *action = menu->addAction(child->Text);
            if (!child->Icon.isNull())
                action->setIcon(QIcon(QPixmap::fromImage(child->Icon)));
            action->setEnabled(child->Enabled);
            filling.rows.insert(action, child);
        }
    }
}

}  // namespace

MenuItemRef PopUpMenu(const MenuItemRef &root, const QPoint &screenPoint, QWidget *parent, int submenuLevels)
{
    if (!root)
        return nullptr;
    QMenu menu(parent);
    Filling filling;
    filling.root = &menu;
    fill(&menu, root, submenuLevels, filling);
    QAction *chosen = menu.exec(screenPoint);
    if (filling.pictureChosen)
        return filling.pictureChosen;
    return chosen ? filling.rows.value(chosen) : nullptr;
}
