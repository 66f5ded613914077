#pragma once

#include <QMenuBar>

class QAction;

// The two menu bars of the system. Qt gives every window its own menu bar, so
// each window that shows one makes its own instance; the items, their names
// (objectName), captions and shortcuts are the same in every instance. Windows
// find an item by name with Item() and attach their own handlers; the Edit items
// act on the focused text field or text area.
class WindowMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // The item of that name (menus included), or null.
    QAction *Item(const QString &name) const;
    // For a window without a main window's frame: the bar takes the top of
    // its window, above a new content widget that fills the rest and that
    // is returned. The window grows by the bar's height.
    QWidget *StandAboveContent();

protected:
    explicit WindowMenuBar(QWidget *parent);
    void FileMenu(bool toolWindow);
    void EditMenu();
};

// The application's bar: File (FileClose "Close Window", FileQuit "&Quit"), Edit.
// Shown by the windows without a bar of their own (About, Preferences). FileQuit
// asks the application to quit.
class MainMenuBar : public WindowMenuBar {
    Q_OBJECT
public:
    explicit MainMenuBar(QWidget *parent = nullptr);
};

// The tool windows' bar (log, screenshot browser, entry browser): File holds only
// CloseWindow "Close Window"; Edit as in the application's bar.
class ToolWindowMenu : public WindowMenuBar {
    Q_OBJECT
public:
    explicit ToolWindowMenu(QWidget *parent = nullptr);
};
