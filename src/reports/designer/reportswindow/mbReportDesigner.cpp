/*
 * Builds the bar by handing itself to ReportMenuDefinition menu by menu, and finds items again by
 * walking the tree of actions and submenus. Item and NamedItems go through collect on every call
 * and nothing is cached, so items added or renamed later are found too. InstallOn makes such a bar
 * and attaches it to a window.
 */
#include "reports/designer/reportswindow/mbReportDesigner.h"

#include "reports/designer/reportswindow/ReportMenuDefinition.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>

namespace {

void collect(const QList<QAction *> &actions, QList<QAction *> &out)
{
    // Depth first: a menu comes before its contents. An unnamed item is left out, but its submenu
    // is still searched.
    for (QAction *action : actions) {
        if (!action->objectName().isEmpty())
            out << action;
        if (QMenu *menu = action->menu())
            collect(menu->actions(), out);
    }
}

}  // namespace

mbReportDesigner::mbReportDesigner(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("mbReportDesigner"));
    FileMenu();
    EditMenu();
    ViewMenu();
    ReportMenu();
    ToolsMenu();
    HelpMenu();
}

void mbReportDesigner::FileMenu()
{
    ReportMenuDefinition::BuildFileMenu(this);
}

void mbReportDesigner::EditMenu()
{
    ReportMenuDefinition::BuildEditMenu(this);
}

void mbReportDesigner::ViewMenu()
{
    ReportMenuDefinition::BuildViewMenu(this);
    // Qt draws a check mark only on a checkable item.
    for (const char *name : {"ViewTextBorders", "ViewInvisibleItems"})
        if (QAction *item = Item(QString::fromLatin1(name)))
            item->setCheckable(true);
}

void mbReportDesigner::ReportMenu()
{
    ReportMenuDefinition::BuildReportMenu(this);
}

void mbReportDesigner::ToolsMenu()
{
    ReportMenuDefinition::BuildToolsMenu(this);
}

void mbReportDesigner::HelpMenu()
{
    ReportMenuDefinition::BuildHelpMenu(this);
}

QAction *mbReportDesigner::Item(const QString &name) const
{
    // If two items share a name, the first in menu order wins.
    for (QAction *item : NamedItems())
        if (item->objectName() == name)
            return item;
    return nullptr;
}

QList<QAction *> mbReportDesigner::NamedItems() const
{
    QList<QAction *> items;
    collect(actions(), items);
    return items;
}

bool mbReportDesigner::AutoEnable(const QAction *item)
{
    // A missing property reads as false; an item that opens a menu passes without it.
    return item->property("autoEnable").toBool() || item->menu();
}

mbReportDesigner *mbReportDesigner::InstallOn(QWidget *window)
{
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        auto *bar = new mbReportDesigner(main);
        main->setMenuBar(bar);
        return bar;
    }
    auto *bar = new mbReportDesigner(window);
    // Without a layout the bar stays a plain child, so a dialog needs its layout set before this
    // call for the bar to get its place.
    if (window->layout())
        window->layout()->setMenuBar(bar);
    return bar;
}
