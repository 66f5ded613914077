#pragma once

#include "platform/MenuItem.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/items/PrintItem.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenu;

// The editor of band scripts and SQL field expressions. Return carries the
// line's indentation onto the new line, "{" opens an indented block, and a
// right click selects the word under the pointer and offers, by EditorType,
// script calls, UIDs, styles and images ("Script") or SQL functions and
// fields ("SQLite"); the choice replaces the selected word.
//
// Lines are the text's blocks; positions are offsets into the plain text
// (a line break counts one). The position after the last line is the text's
// length + 1.
class ScriptArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptArea(QWidget *parent = nullptr);
    ~ScriptArea() override;

    // ---- properties (the host sets them before showing the field) ----
    std::vector<DEZ_PrintKit::PrintBandRef> aroBand;
    bool BalanceBrackets = true;
    QString EditorType;
    DID_UdadezodEro::DBWrapperRef oDBWrapper;

    // ---- selection in plain-text positions ----
    int SelStart() const;
    int SelLength() const;
    QString SelText() const;
    void SetSelection(int start, int length);
    // Replaces the selection; the caret ends after the text, nothing selected.
    void SetSelText(const QString &text);

    // ---- word, indentation and identifiers ----
    static bool AlphaTest(const QString &character);
    QString GetIndent(int line) const;
    // Selects the word at `position` and returns it; "" (selection kept) at a
    // line's first and last positions.
    QString GetWord(int position);
    QStringList GetUIDs() const;

    // ---- keys: true when the field handled the key itself ----
    bool KeyDown(int key, const QString &text);

    // ---- contextual menus ----
    bool ConstructContextualMenu(const MenuItemRef &base, int x, int y);
    bool ContextualMenuAction(const MenuItemRef &hitItem);
    void ScriptMenuBuild(const MenuItemRef &base, const QString &word);
    void SQLiteMenuBuild(const MenuItemRef &base, const QString &word);
    void ScriptMenuAction(const MenuItemRef &item);
    void SQLiteMenuAction(const MenuItemRef &item);
    MenuItemRef BuildStyles() const;
    MenuItemRef BuildImageMenu() const;
    void BuildSubFieldMenu(const MenuItemRef &menu, const QString &tag) const;

    // The menu shown for a tree: submenus for entries with children, a
    // separator for "-", entries with a picture and no caption as the picture
    // itself at full size. nullptr for a tree without entries. `chosen` gets
    // the entry picked.
    static QMenu *MenuFromTree(const MenuItemRef &tree, QWidget *parent, std::function<void(const MenuItemRef &)> chosen);

    // How a built menu is shown and answered: by default a modal QMenu at the
    // global point; tests replace it to pick an entry or look at the menu.
    using MenuRunner = std::function<void(QMenu *menu, const QPoint &globalPos)>;
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QChar charAt(int position) const;
    int lineOf(int position) const;
    int lineStart(int line) const;
    MenuRunner m_menuRunner;
};
