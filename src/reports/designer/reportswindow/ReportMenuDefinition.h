#pragma once

class QMenuBar;
class QWidget;

// The report designer's menus (File, Edit, View, Report, Tools and Help) with their items'
// names, localized captions and shortcuts, added to a menu bar. Items are
// found by their object names ("FileSave", "ExportPDF", ...); no item has a
// command bound or a check mark, and every item starts enabled.
class ReportMenuDefinition {
public:
    static void Build(QMenuBar *bar);
    // The menus one by one, in the order Build adds them. Items carry
    // the property "autoEnable" (false for Cut, Copy and Paste).
    static void BuildFileMenu(QMenuBar *bar);
    static void BuildEditMenu(QMenuBar *bar);
    static void BuildViewMenu(QMenuBar *bar);
    static void BuildReportMenu(QMenuBar *bar);
    static void BuildToolsMenu(QMenuBar *bar);
    static void BuildHelpMenu(QMenuBar *bar);
    // For a window without commands of its own: disables every item and
    // submenu (the menus of the bar stay usable) but Close Window, which
    // closes `window` as its close box does, so Ctrl+W works in every window
    // showing the bar.
    static void DisableItemsButClose(QMenuBar *bar, QWidget *window);
};
