#pragma once

#include <QToolBar>

class QAction;

// The entry browser's toolbar: five items in a fixed order. The window puts
// its year, month and week pop-ups into the first three; a flexible space
// pushes the empty last item to the right end. Pressing an item does nothing.
class EntryBrowserToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit EntryBrowserToolbar(QWidget *parent = nullptr);

    QAction *tiYear = nullptr;
    QAction *tiMonth = nullptr;
    QAction *tiDay = nullptr;
    QAction *ToolItem4 = nullptr;
    QAction *tiNavigation = nullptr;

    int Count() const;
    // The item at a position, 0 to Count() - 1; null outside.
    QAction *Item(int index) const;
    // Makes the control the view of the item at index 0 to 2, as wide as the
    // control and 20 points higher.
    void SetItemControl(int index, QWidget *control);
    // The control shown by the item at index, or null.
    QWidget *ItemControl(int index) const;

private:
    QAction *AddPlaceholder(const QString &name, const QString &caption);
    QList<QAction *> m_items;
    QList<QWidget *> m_holders;
};
