#pragma once

#include <QMenuBar>

class QAction;

// The report designer's menu bar: File, Edit, View, Report, Tools and Help,
// every item named ("FileSave", "ExportPDF", "ViewTextBorders", ...) so that
// windows find it and bind their commands to it by name.
//
// Qt gives a menu bar to one window only, so every window that shows the
// designer menus (each Reports window, the stored images window, the
// constants dialog) gets its own bar built from this one definition; the
// enabled states and check marks of a bar follow its own window.
class mbReportDesigner : public QMenuBar {
    Q_OBJECT

public:
    // Builds File, Edit, View, Report, Tools and Help in that order.
    explicit mbReportDesigner(QWidget *parent = nullptr);

    void FileMenu();
    void EditMenu();
    void ViewMenu();
    void ReportMenu();
    void ToolsMenu();
    void HelpMenu();

    // The item of that name anywhere in the bar (menus, items, the Export
    // submenu), or nullptr.
    QAction *Item(const QString &name) const;
    // Every named item of the bar in menu order, menus and separators included.
    QList<QAction *> NamedItems() const;
    // Whether the window's enabling leaves the item enabled while a command
    // is bound to it (false only for Cut, Copy and Paste).
    static bool AutoEnable(const QAction *item);

    // Gives a window without handlers of its own a designer menu bar.
    static mbReportDesigner *InstallOn(QWidget *window);
};
