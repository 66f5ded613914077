/*
 * Fills a menu bar with the report window's menus, each through the same steps: addMenu puts the
 * titled menu on the bar, addItems appends its entries, and giveMnemonics runs last, once every
 * entry and submenu is there to compete for letters. An action is known by its object name, since
 * its caption is translated and gains an "&" here. The builders connect no commands;
 * DisableItemsButClose connects just the closing of the window.
 */
#include "reports/designer/reportswindow/ReportMenuDefinition.h"

#include "reports/model/mDesignerStrings.h"
#include "reports/model/mStrings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// One menu entry: `name` becomes the action's object name, for separators as well. An entry
// without a shortcut has "", not null, since addItems reads the first character.
struct Item {
    const char *name;
    QString caption;  // "-" is a separator
    const char *shortcut;
};

// Appends to what the menu already holds, so a menu can be filled in several calls with a submenu
// added in between.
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

// The letter an "&" marks in a caption, lower-cased; null when it marks none.
QChar mnemonicOf(const QString &caption)
{
    // Stops one short of the end so that the character after an "&" can be read; a lone "&" at the
    // end marks nothing, and an empty caption gives null.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        // "&&" is how Qt writes a plain ampersand, so both characters are passed over: "R&&D &x"
        // gives x.
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

// The caption with an "&" before a letter not in `taken` (the first letter of
// a word where one is free), which then joins `taken`. A caption that holds an
// "&" already, or whose letters are all taken, stays as it is.
QString withMnemonic(const QString &caption, QString &taken)
{
    if (caption.contains(QLatin1Char('&')))
        return caption;
    // The first round accepts word starts only, the second any letter or digit. With s taken,
    // "Save As" becomes "Save &As" in the first round, while a plain "Save" has to wait for the
    // second and becomes "S&ave".
    for (const bool wordStartsOnly : {true, false}) {
        for (qsizetype i = 0; i < caption.size(); ++i) {
            // Letters are compared in lower case, as mnemonicOf returns them, because a mnemonic
            // works without regard to case.
            const QChar letter = caption[i].toLower();
            const bool wordStart = i == 0 || caption[i - 1].isSpace();
            if (!letter.isLetterOrNumber() || (wordStartsOnly && !wordStart) || taken.contains(letter))
                continue;
            taken += letter;
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
        }
    }
    return caption;
}

// Every item of the menu and of its submenus gets a letter of its own within
// its menu, so a keyboard user reaches each command as they open the menu;
// the captions keep their text. Captions of fewer words choose first, so that
// "New" keeps its N and "New Window" takes its W. Undo and Redo are left out:
// the menu enabling retitles them with the action they undo.
void giveMnemonics(QMenu *menu)
{
    // A copy of the menu's list, so the sorting below changes who chooses first and not the order
    // on screen.
    QList<QAction *> items = menu->actions();
    QString taken;
    // Letters already marked are reserved before anyone chooses: "&Delete" in the Edit menu keeps
    // its D even though other entries stand above it.
    for (const QAction *item : items)
        if (const QChar letter = mnemonicOf(item->text()); !letter.isNull())
            taken += letter;
    // A submenu starts with a set of its own, because its letters compete only with each other
    // while it is open. Its title is an entry of this menu and takes a letter here.
    for (const QAction *item : items)
        if (item->menu())
            giveMnemonics(item->menu());
    // Counts spaces, so "New" is 0 and "New Window" is 1.
    const auto words = [](const QAction *item) { return item->text().count(QLatin1Char(' ')); };
    // Stable, so that captions with equally many words choose in menu order and the letters come
    // out the same each time.
    std::stable_sort(items.begin(), items.end(),
                     [&](const QAction *a, const QAction *b) { return words(a) < words(b); });
    for (QAction *item : items) {
        const QString name = item->objectName();
        if (!item->isSeparator() && name != QLatin1String("EditUndo") && name != QLatin1String("EditRedo"))
            item->setText(withMnemonic(item->text(), taken));
    }
}

// The menu's title is given a letter that no menu before it on the bar has.
QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    // Collected afresh from the bar on each call, so titles get their letters in the order in
    // which the menus are added.
    QString taken;
    for (const QAction *menu : bar->actions())
        if (const QChar letter = mnemonicOf(menu->text()); !letter.isNull())
            taken += letter;
    QMenu *menu = bar->addMenu(withMnemonic(caption, taken));
    menu->setObjectName(QString::fromLatin1(name));
    // The menu and the action that stands for it in its parent are separate objects; both carry
    // the name, so either can be found by it.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

}  // namespace

// The order of the calls is the order on the bar, and it also decides which title gets first
// choice of a letter.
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
    // Added between the two addItems calls, which places Export after Save As and before the
    // printing group.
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
    // Needs calling for the File menu alone, since it goes down into Export by itself.
    giveMnemonics(file);
}

void ReportMenuDefinition::BuildEditMenu(QMenuBar *bar)
{
    const QString sep = QStringLiteral("-");
    QMenu *edit = addMenu(bar, "EditMenu", mStrings::Edit());
    addItems(edit, {{"EditUndo", mStrings::Undo(), "Ctrl+Z"},
                                                          {"EditRedo", mStrings::Redo(), "Ctrl+Shift+Z"},
                                                          {"UntitledMenu1", sep, ""},
                                                          {"EditCut", mStrings::Cut(), "Ctrl+X"},
                                                          {"EditCopy", mStrings::Copy(), "Ctrl+C"},
                                                          {"EditPaste", mStrings::Paste(), "Ctrl+V"},
                                                          {"EditClear", QStringLiteral("&Delete"), ""},
                                                          {"UntitledMenu0", sep, ""},
                                                          {"EditSelectAll", mStrings::Select_All(), "Ctrl+A"}});
    giveMnemonics(edit);
}

void ReportMenuDefinition::BuildViewMenu(QMenuBar *bar)
{
    // Neither entry has a shortcut, so the letters given below are the direct keys to them once
    // the menu is open.
    QMenu *view = addMenu(bar, "ViewMenu", mStrings::View());
    addItems(view, {{"ViewTextBorders", mStrings::Text_Borders(), ""},
                    {"ViewInvisibleItems", mStrings::Invisible_Items(), ""}});
    giveMnemonics(view);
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
    // Sits between the two addItems calls for the same reason as Export: its place in the menu is
    // where it is added.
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
    giveMnemonics(report);
}

void ReportMenuDefinition::BuildToolsMenu(QMenuBar *bar)
{
    const QString sep = QStringLiteral("-");
    QMenu *tools = addMenu(bar, "ToolsMenu", QStringLiteral("&Tools"));
    // Object names do not tell the menu: FileConnect and FileSchemaZapper stand here, and
    // ToolsHTMLPageLinks stands in the Report menu. Code that looks for an action should search by
    // its full name and not by the prefix.
    addItems(tools,
             {{"ToolsPreferences", mDesignerStrings::Preferences() + QStringLiteral("\u2026"), ""},
              {"ToolsStoredImages", QStringLiteral("Stored Images\u2026"), ""},
              {"ToolsSeparator", sep, ""},
              {"FileConnect", mStrings::Connect() + QStringLiteral("\u2026"), ""},
              {"ToolsSchema", mStrings::Relations() + QStringLiteral("\u2026"), ""},
              {"ToolsRescanSchema", QStringLiteral("Rescan Schema"), ""},
              {"FileSchemaZapper", mDesignerStrings::Schema_Zapper() + QStringLiteral("\u2026"), ""}});
    giveMnemonics(tools);
}

void ReportMenuDefinition::BuildHelpMenu(QMenuBar *bar)
{
    // The title brings its own "&", so withMnemonic leaves it as it is.
    QMenu *help = addMenu(bar, "HelpMenu", QStringLiteral("&Help"));
    addItems(help, {{"HelpReportDesignerHelp", QStringLiteral("Report Designer Help"), ""}});
    giveMnemonics(help);
}

void ReportMenuDefinition::DisableItemsButClose(QMenuBar *bar, QWidget *window)
{
    // findChildren searches the whole tree below the bar, so entries of Export and Page are
    // reached as well as those of the top menus.
    for (QMenu *menu : bar->findChildren<QMenu *>())
        for (QAction *action : menu->actions()) {
            // A submenu (Export) holds only disabled items here.
            const bool close = action->objectName() == QLatin1String("FileClose");
            // Disabling also silences the shortcut, so Ctrl+S or Ctrl+P do nothing while Ctrl+W
            // still works.
            action->setEnabled(close);
            // Each call adds another connection, so a bar should pass through here once. The
            // connection ends by itself when either the action or the window is destroyed.
            if (close)
                QObject::connect(action, &QAction::triggered, window, &QWidget::close);
        }
}
