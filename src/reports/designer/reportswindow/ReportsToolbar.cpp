/*
 * Fills the toolbar once, in the constructor, where each call of Add appends one action, so the
 * order of the calls is the order Items returns. Add leaves two marks on the action: the object
 * name, by which tbReports::SetToolbarItem finds the item to enable, and the kind, which KindOf
 * reads back. Qt's parent tree owns the actions; the fields only point at them.
 */
#include "reports/designer/reportswindow/ReportsToolbar.h"

#include "reports/model/mStrings.h"

#include <QAction>
#include <QSizePolicy>
#include <QWidget>

ReportsToolbar::ReportsToolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("ReportsToolbar1"));
    NewReport = Add("NewReport", Kind::PushButton, QStringLiteral("New Report"));
    ToolItem1 = Add("ToolItem1", Kind::Separator, QString());
    OpenReport = Add("OpenReport", Kind::PushButton, QStringLiteral("Open"));
    SaveReport = Add("SaveReport", Kind::PushButton, mStrings::Save_Report());
    ToolItem2 = Add("ToolItem2", Kind::Separator, QString());
    PageSetup = Add("PageSetup", Kind::DropDownButton, mStrings::Page_Setup());
    Print = Add("Print", Kind::PushButton, mStrings::Print());
    ToolItem3 = Add("ToolItem3", Kind::Separator, QString());
    Bands = Add("Bands", Kind::PushButton, mStrings::Bands());
    Relations = Add("Relations", Kind::PushButton, mStrings::Relations());
    Styles = Add("Styles", Kind::PushButton, mStrings::Styles());
    ToolItem4 = Add("ToolItem4", Kind::Separator, QString());
    FlexSpaceDesign = Add("FlexSpaceDesign", Kind::FlexibleSpace, QString());
    DesignFilterRun = Add("DesignFilterRun", Kind::PushButton, QStringLiteral("Design/Filter/Run"));
}

QAction *ReportsToolbar::Add(const char *name, Kind kind, const QString &caption)
{
    QAction *item = nullptr;
    switch (kind) {
    case Kind::Separator:
        item = addSeparator();
        break;
    case Kind::FlexibleSpace: {
        // An empty widget with an expanding width takes up the free room, which pushes the items
        // after it to the far end.
        auto *space = new QWidget(this);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        item = addWidget(space);
        break;
    }
    case Kind::PushButton:
    case Kind::DropDownButton:
        item = addAction(caption);
        break;
    }
    item->setObjectName(QString::fromLatin1(name));
    item->setProperty("toolItemKind", int(kind));
    item->setEnabled(true);
    item->setToolTip(QString());
    return item;
}

QList<QAction *> ReportsToolbar::Items() const
{
    return actions();
}

ReportsToolbar::Kind ReportsToolbar::KindOf(const QAction *item)
{
    // An action that Add did not make lacks the property, reads as 0 and so counts as PushButton.
    return Kind(item->property("toolItemKind").toInt());
}
