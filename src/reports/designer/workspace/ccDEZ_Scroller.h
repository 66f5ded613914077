#pragma once

#include "reports/definition/items/PrintItem.h"
#include "reports/designer/workspace/SchemaListbox.h"

#include <QPointer>
#include <QWidget>

class DEZ_PropertyListCC;
class SCScrollBar;
class imSplitter;
class QKeyEvent;

namespace DEZ_PrintKit {
class DesignCanvasWidget;
}

// The report designer's workspace: the design canvas with its two scroll
// bars, and beside it, across a splitter, the schema and object tree: the
// palette of new items, the report's constants, the tables and views of its
// database with their columns, and the report's bands with their items.
// Double-clicking or dragging a tree row adds an item; the selection is kept
// the same in the tree and on the canvas. The workspace relays the canvas's
// undo, pointer and band notices to its host and, once the host has handed
// it the property inspector, fills the inspector from every selection
// change.
class ccDEZ_Scroller : public QWidget {
    Q_OBJECT
public:
    explicit ccDEZ_Scroller(QWidget *parent = nullptr);
    ~ccDEZ_Scroller() override;

    // ---- controls (present for the workspace's whole life) ----
    DEZ_PrintKit::DesignCanvasWidget *Designer() const { return m_Designer; }
    SCScrollBar *VScroll() const { return m_VScroll; }
    SCScrollBar *HScroll() const { return m_HScroll; }
    SchemaListbox *lbSchema() const { return m_lbSchema; }
    imSplitter *imSplitter1() const { return m_imSplitter1; }

    // The host's property inspector; set by the host when it opens. Until
    // then canvas selection changes are not handled.
    QPointer<DEZ_PropertyListCC> oPropertyList;

    // ---- what the host calls ----
    // Fills the inspector with the rows of the selection.
    void BuildPropertyListTemplate(const DEZ_PrintKit::PrintItemList &items);
    // Rebuilds the tree's top level from the canvas's connection: Objects,
    // Constants, Tables (when there are tables), Views (when there are
    // views), Report; nothing without a connection.
    void LoadObjectList();
    // Rebuilds every band's item rows, keeping the selected row positions.
    void RefreshDesignerObjects();
    // Selects the tree rows of exactly these bands and items.
    void SelectObjectsInSchema(const DEZ_PrintKit::PrintItemList &items);

    // ---- handlers (the controls' events call them) ----
    void Designer_SelectionChanged(const DEZ_PrintKit::PrintItemList &items);
    void Designer_UndoChanged();
    void Designer_BandObjectsUpdated(const DEZ_PrintKit::PrintBandRef &band);
    void Designer_MouseCoordinates(int x, int y);
    void Designer_BandCoordinates(const QString &bandType, int x, int y);
    void lbSchema_DoubleClick();
    void lbSchema_ExpandRow(int row);
    bool lbSchema_DragRow(SchemaListbox::DragItem &drag, int row);
    bool lbSchema_CellTextPaint(int row);
    void lbSchema_Change();
    bool lbSchema_KeyDown(int key);
    bool lbSchema_MouseDown(int x, int y);
    void imSplitter1_Open();

signals:
    void BandCoordinates(const QString &bandType, int x, int y);
    void EditStyles();
    void MouseCoordinates(int x, int y);
    void PerformUpdateToolbar();
    void UndoChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void HandleResize();
    void Handle_ExpandBands(int row);
    void Handle_ExpandConstants();
    void Handle_ExpandObjects();
    void Handle_ExpandReport();
    void Handle_ExpandTables();
    void Handle_ExpandToFields(int row);
    void Handle_ExpandViews();
    void UpdateBandObjects(const DEZ_PrintKit::PrintBandRef &band);

    int iDragXOffSet = 0;
    bool mbUpdatingSelection = false;

    DEZ_PrintKit::DesignCanvasWidget *m_Designer = nullptr;
    SCScrollBar *m_VScroll = nullptr;
    SCScrollBar *m_HScroll = nullptr;
    SchemaListbox *m_lbSchema = nullptr;
    imSplitter *m_imSplitter1 = nullptr;
};
