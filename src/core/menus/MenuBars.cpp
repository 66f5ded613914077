/*
 * Builds the menu bars of the windows and gives the Edit commands their effect. Each bar's
 * constructor adds the File menu and then the Edit menu, and every item gets an object name
 * through which Item finds it later. An Edit command looks up the focused widget at the moment it
 * is chosen and acts on it by slot name or by a made-up key press. Of the File items only FileQuit
 * is connected here; the close items do nothing until a window attaches a handler.
 */
#include "core/menus/MenuBars.h"

#include "core/app/tbDuzuzaririr.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The standard editing of the focused text control: every Qt text field and text
// area has these slots.
void SendToFocus(const char *slot)
{
    // The slot is looked up by name at run time. A focused widget without it only makes the call
    // fail with a Qt warning, and with no focus nothing happens.
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

void DeleteInFocus()
{
    if (QWidget *focus = QApplication::focusWidget()) {
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack; postEvent would need one on the heap.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    }
}

QAction *AddItem(QMenu *menu, const QString &name, const QString &text, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    // An empty sequence leaves the item without a shortcut.
    action->setShortcut(shortcut);
    action->setEnabled(true);
    action->setVisible(true);
    return action;
}

QAction *AddSeparator(QMenu *menu, const QString &name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(name);
    return action;
}

}  // namespace

WindowMenuBar::WindowMenuBar(QWidget *parent) : QMenuBar(parent) {}

QAction *WindowMenuBar::Item(const QString &name) const
{
    // The search is recursive, so it reaches the items inside the menus. The first match wins, so
    // a name must be used only once among a bar's actions.
    const QList<QAction *> all = findChildren<QAction *>();
    for (QAction *action : all)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

QWidget *WindowMenuBar::StandAboveContent()
{
    QWidget *window = parentWidget();
    auto *content = new QWidget(window);
    content->setObjectName(QStringLiteral("Content"));
    // This becomes the window's own layout. A widget can have only one, so call this once, on a
    // bar with a parent that has no layout yet.
    auto *frame = new QVBoxLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // The layout keeps the bar above its contents and outside its list of items, so the content
    // widget is the only item.
    frame->setMenuBar(this);
    frame->addWidget(content);
    return content;
}

void WindowMenuBar::FileMenu(bool toolWindow)
{
    QMenu *file = addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // Item searches actions, not menus, so the menu's action needs the name as well for the menu
    // to be found.
    file->menuAction()->setObjectName(QStringLiteral("FileMenu"));
    if (toolWindow) {
        AddItem(file, QStringLiteral("CloseWindow"), QStringLiteral("Close Window"), QKeySequence(QStringLiteral("Ctrl+W")));
        return;
    }
    AddItem(file, QStringLiteral("FileClose"), QStringLiteral("Close Window"), QKeySequence(QStringLiteral("Ctrl+W")));
    QAction *quit = AddItem(file, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    // On macOS this role moves the item into the application menu.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { App().Quit(0); });
}

void WindowMenuBar::EditMenu()
{
    QMenu *edit = addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->menuAction()->setObjectName(QStringLiteral("EditMenu"));
    connect(AddItem(edit, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z"))),
            &QAction::triggered, this, [] { SendToFocus("undo"); });
    AddSeparator(edit, QStringLiteral("EditSeparator1"));
    connect(AddItem(edit, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X"))),
            &QAction::triggered, this, [] { SendToFocus("cut"); });
    connect(AddItem(edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C"))),
            &QAction::triggered, this, [] { SendToFocus("copy"); });
    connect(AddItem(edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V"))),
            &QAction::triggered, this, [] { SendToFocus("paste"); });
    // With no shortcut here, the Delete key goes straight to the focused control instead of being
    // taken by the menu.
    connect(AddItem(edit, QStringLiteral("EditClear"), QStringLiteral("&Delete"), QKeySequence()),
            &QAction::triggered, this, [] { DeleteInFocus(); });
    AddSeparator(edit, QStringLiteral("EditSeparator2"));
    connect(AddItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QKeySequence(QStringLiteral("Ctrl+A"))),
            &QAction::triggered, this, [] { SendToFocus("selectAll"); });
}

MainMenuBar::MainMenuBar(QWidget *parent) : WindowMenuBar(parent)
{
    FileMenu(false);
    EditMenu();
}

ToolWindowMenu::ToolWindowMenu(QWidget *parent) : WindowMenuBar(parent)
{
    // The close item is called CloseWindow in this bar and FileClose in the other, so a handler
    // must ask Item for the name that fits its bar.
    FileMenu(true);
    EditMenu();
}
