#pragma once

#include <QToolBar>

class QAction;

// The Reports window's toolbar: fourteen named items kept in step with the
// designer. The window keeps it hidden; what counts is the items' names,
// order and enabled states.
class ReportsToolbar : public QToolBar {
    Q_OBJECT

public:
    enum class Kind { PushButton, Separator, DropDownButton, FlexibleSpace };

    explicit ReportsToolbar(QWidget *parent = nullptr);

    QAction *NewReport = nullptr;
    QAction *ToolItem1 = nullptr;
    QAction *OpenReport = nullptr;
    QAction *SaveReport = nullptr;
    QAction *ToolItem2 = nullptr;
    QAction *PageSetup = nullptr;
    QAction *Print = nullptr;
    QAction *ToolItem3 = nullptr;
    QAction *Bands = nullptr;
    QAction *Relations = nullptr;
    QAction *Styles = nullptr;
    QAction *ToolItem4 = nullptr;
    QAction *FlexSpaceDesign = nullptr;
    QAction *DesignFilterRun = nullptr;

    // The items in toolbar order.
    QList<QAction *> Items() const;
    static Kind KindOf(const QAction *item);

signals:
    void DropDownMenuAction(QAction *item, QAction *menuItem);

private:
    QAction *Add(const char *name, Kind kind, const QString &caption);
};
