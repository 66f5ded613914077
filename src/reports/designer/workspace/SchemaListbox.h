#pragma once

#include "platform/Variant.h"

#include <QPixmap>
#include <QTreeWidget>

#include <functional>

// The hierarchical list the designer's schema tree is built on: one column,
// rows numbered from the top through every expanded folder (children exist
// only while their folder is open), a kind marker per row (the cell tag of
// column 0), a row tag, a picture and folder rows. Expanding a folder raises
// ExpandRow (the rows added while it runs become the folder's children, in
// order); collapsing one removes its children.
class SchemaListbox : public QTreeWidget {
    Q_OBJECT
public:
    explicit SchemaListbox(QWidget *parent = nullptr);

    // What a row drag carries, filled in by the DragRow handler.
    struct DragItem {
        QString Text;
        QPixmap DragPicture;
        int DropLeft = 0;
        int DropTop = 0;
    };

    // ---- events (unset: nothing happens, Booleans answer False) ----
    std::function<void(int row)> ExpandRow;
    std::function<bool(DragItem &drag, int row)> DragRow;
    // True: the row's caption is drawn bold (only while not selected).
    std::function<bool(int row)> CellTextPaint;
    std::function<void()> Change;
    std::function<void()> DoubleClick;
    // True: the key is consumed and the list does nothing with it.
    std::function<bool(QKeyEvent *key)> KeyDown;
    // True: the press is not handled further.
    std::function<bool(int x, int y)> MouseDown;

    // ---- rows ----
    int RowCount() const;
    // Deletes every row.
    void DeleteAllRows();
    // Adds a folder or a plain row: under the folder being expanded while
    // ExpandRow runs, at the top level otherwise.
    void AddFolder(const QString &text);
    void AddRow(const QString &text);
    // The row added last, -1 before any.
    int LastIndex() const { return m_lastIndex; }

    QTreeWidgetItem *Item(int row) const;
    int RowOf(const QTreeWidgetItem *item) const;
    // Every row from the top, through every open folder.
    QList<QTreeWidgetItem *> AllRows() const;
    static Variant CellTagOf(const QTreeWidgetItem *item);
    static Variant RowTagOf(const QTreeWidgetItem *item);

    QString Cell(int row) const;
    void SetCell(int row, const QString &text);
    Variant CellTag(int row) const;
    void SetCellTag(int row, const Variant &tag);
    Variant RowTag(int row) const;
    void SetRowTag(int row, const Variant &tag);
    QPixmap RowPicture(int row) const;
    void SetRowPicture(int row, const QPixmap &picture);
    bool IsFolder(int row) const;
    bool Expanded(int row) const;
    // Raises ExpandRow on opening; closing drops the children.
    void SetExpanded(int row, bool expanded);
    bool Selected(int row) const;
    void SetSelected(int row, bool selected);
    // The first selected row, -1 for none.
    int ListIndex() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void addRow(const QString &text, bool folder);
    void onExpanded(QTreeWidgetItem *item);
    void onCollapsed(QTreeWidgetItem *item);

    QTreeWidgetItem *m_expanding = nullptr;
    QTreeWidgetItem *m_pressed = nullptr;
    int m_lastIndex = -1;
};
