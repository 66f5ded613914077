#pragma once

class QMenuBar;

// The report designer's menus (File, Edit, View and Report) with their items'
// names, localized captions and shortcuts, added to a menu bar. Items are
// found by their object names ("FileSave", "ExportPDF", ...); no item has a
// command bound or a check mark, and every item starts enabled.
class ReportMenuDefinition {
public:
    static void Build(QMenuBar *bar);
    // Disables every item (the menus themselves stay usable).
    static void DisableItems(QMenuBar *bar);
};
