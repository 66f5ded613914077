#pragma once

#include <QString>
#include <QToolBar>
#include <QVector>

class QHBoxLayout;

// The browser window's toolbar: ten items in a fixed order, into which the
// window places its date pop-ups, timeline, display choice and navigation.
class BrowserToolbar : public QToolBar {
    Q_OBJECT
public:
    enum class ItemStyle { PushButton, FlexibleSpace, Space };
    struct ToolItem {
        QString Name;
        ItemStyle Style;
        QString Caption;
        bool Enabled = true;
        QString HelpTag;
        QWidget *Holder = nullptr;
        QAction *Action = nullptr;
    };

    explicit BrowserToolbar(QWidget *parent = nullptr);

    const QVector<ToolItem> &Items() const { return m_items; }
    // Puts the control into the item at the index: the item's smallest width
    // is the control's width + 20, its largest the given one (0: the same).
    void SetItemControl(int index, QWidget *control, int largestWidth = 0);
    QWidget *ItemControl(int index) const;

private:
    QVector<ToolItem> m_items;
    QVector<QWidget *> m_controls;
};
