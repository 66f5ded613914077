#include "reports/designer/reportswindow/ReportMenuDefinition.h"

#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

struct Item {
    const char *name;
    QString caption;  // "-" is a separator
    const char *shortcut;
};

void addItems(QMenu *menu, std::initializer_list<Item> items)
{
    for (const Item &item : items) {
        QAction *action = item.caption == QStringLiteral("-") ? menu->addSeparator() : menu->addAction(item.caption);
        action->setObjectName(QString::fromLatin1(item.name));
        // Cut, Copy and Paste are enabled only when the window's enabling
        // says so; every other item is enabled while a command is bound to it.
        const QString name = action->objectName();
        action->setProperty("autoEnable", name != QLatin1String("EditCut") && name != QLatin1String("EditCopy")
                                              && name != QLatin1String("EditPaste"));
        if (*item.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
    }
}

QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

}  // namespace

void ReportMenuDefinition::Build(QMenuBar *bar)
{
    BuildFileMenu(bar);
    BuildEditMenu(bar);
    BuildViewMenu(bar);
    BuildReportMenu(bar);
    BuildToolsMenu(bar);
    BuildHelpMenu(bar);
}

void ReportMenuDefinition::BuildFileMenu(QMenuBar *bar)
{
    const QString sep = QStringLiteral("-");
    QMenu *file = addMenu(bar, "FileMenu", mStrings::File());
    addItems(file, {{"FileNewWindow", mStrings::New_Window(), "Ctrl+Shift+N"},
                    {"FileNew", mStrings::New_(), "Ctrl+N"},
                    {"FileOpen", mStrings::Open(), "Ctrl+O"},
                    {"UntitledSeparator", sep, ""},
                    {"FileSave", mStrings::Save(), "Ctrl+S"},
                    {"FileSaveAs", mStrings::Save_As(), "Ctrl+Shift+S"}});
    QMenu *exportMenu = file->addMenu(mStrings::Export());
    exportMenu->setObjectName(QStringLiteral("FileExport"));
    exportMenu->menuAction()->setObjectName(QStringLiteral("FileExport"));
    addItems(exportMenu, {{"ExportCSV", QStringLiteral("CSV..."), ""},
                          {"ExportHTML", mStrings::HTML(), ""},
                          {"ExportPDF", mStrings::PDF(), ""},
                          {"FileExportSeparator", sep, ""},
                          {"ExportPDFinEMail", mStrings::Email_PDF(), ""}});
    addItems(file, {{"UntitledSeparator0", sep, ""},
                    {"FilePrint", mStrings::Print_2(), "Ctrl+P"},
                    {"FilePageSetup", mStrings::Page_Setup(), "Ctrl+Shift+P"},
                    {"UntitledSeparator1", sep, ""},
                    {"FileClose", QStringLiteral("Close Window"), "Ctrl+W"}});
}

void ReportMenuDefinition::BuildEditMenu(QMenuBar *bar)
{
    const QString sep = QStringLiteral("-");
    addItems(addMenu(bar, "EditMenu", mStrings::Edit()), {{"EditUndo", mStrings::Undo(), "Ctrl+Z"},
                                                          {"EditRedo", mStrings::Redo(), "Ctrl+Shift+Z"},
                                                          {"UntitledMenu1", sep, ""},
                                                          {"EditCut", mStrings::Cut(), "Ctrl+X"},
                                                          {"EditCopy", mStrings::Copy(), "Ctrl+C"},
                                                          {"EditPaste", mStrings::Paste(), "Ctrl+V"},
                                                          {"EditClear", QStringLiteral("&Delete"), ""},
                                                          {"UntitledMenu0", sep, ""},
                                                          {"EditSelectAll", mStrings::Select_All(), "Ctrl+A"}});
}

void ReportMenuDefinition::BuildViewMenu(QMenuBar *bar)
{
    addItems(addMenu(bar, "ViewMenu", mStrings::View()), {{"ViewTextBorders", mStrings::Text_Borders(), ""},
                                                          {"ViewInvisibleItems", mStrings::Invisible_Items(), ""}});
}

void ReportMenuDefinition::BuildReportMenu(QMenuBar *bar)
{
    const QString sep = QStringLiteral("-");
    QMenu *report = addMenu(bar, "ReportMenu", mDesignerStrings::Report_menu());
    addItems(report, {{"ReportDesign", mStrings::Design(), "Ctrl+Shift+D"},
                      {"ReportRun", mStrings::Run(), "Ctrl+R"},
                      {"UntitledSeparator2", sep, ""},
                      {"ReportBands", mStrings::Bands_2(), ""},
                      {"ReportConstants_Editor", QStringLiteral("Manage Constants\u2026"), ""},
                      {"ReportStyles", mStrings::Styles() + QStringLiteral("\u2026"), ""}});
    QMenu *page = report->addMenu(QStringLiteral("Page"));
    page->setObjectName(QStringLiteral("ReportPage"));
    page->menuAction()->setObjectName(QStringLiteral("ReportPage"));
    addItems(page, {{"PageMargins", mStrings::Margins() + QStringLiteral("\u2026"), ""},
                    {"PageLandscape", QStringLiteral("Landscape"), ""},
                    {"PagePortrait", QStringLiteral("Portrait"), ""},
                    {"PagePaperSize", QStringLiteral("Paper Size\u2026"), ""}});
    addItems(report, {{"UntitledSeparator4", sep, ""},
                      {"ToolsHTMLPageLinks", mStrings::Add_HTML_Page_Links(), ""},
                      {"UntitledSeparator5", sep, ""},
                      {"ReportFilterData", mStrings::Filter_Data(), "Ctrl+F"}});
}

void ReportMenuDefinition::BuildToolsMenu(QMenuBar *bar)
{
    const QString sep = QStringLiteral("-");
    addItems(addMenu(bar, "ToolsMenu", QStringLiteral("&Tools")),
             {{"ToolsPreferences", mDesignerStrings::Preferences() + QStringLiteral("\u2026"), ""},
              {"ToolsStoredImages", QStringLiteral("Stored Images\u2026"), ""},
              {"ToolsSeparator", sep, ""},
              {"FileConnect", mStrings::Connect() + QStringLiteral("\u2026"), ""},
              {"ToolsSchema", mStrings::Relations() + QStringLiteral("\u2026"), ""},
              {"ToolsRescanSchema", QStringLiteral("Rescan Schema"), ""},
              {"FileSchemaZapper", mDesignerStrings::Schema_Zapper() + QStringLiteral("\u2026"), ""}});
}

void ReportMenuDefinition::BuildHelpMenu(QMenuBar *bar)
{
    addItems(addMenu(bar, "HelpMenu", QStringLiteral("&Help")),
             {{"HelpReportDesignerHelp", QStringLiteral("Report Designer Help"), ""}});
}

void ReportMenuDefinition::DisableItemsButClose(QMenuBar *bar, QWidget *window)
{
    for (QMenu *menu : bar->findChildren<QMenu *>())
        for (QAction *action : menu->actions()) {
            // A submenu (Export) holds only disabled items here.
            const bool close = action->objectName() == QLatin1String("FileClose");
            action->setEnabled(close);
            if (close)
                QObject::connect(action, &QAction::triggered, window, &QWidget::close);
        }
}
