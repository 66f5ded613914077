#pragma once

#include "platform/MenuItem.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/PrintStyle.h"
#include "reports/designer/canvas/ReportUndo.h"
#include "reports/designer/canvas/ScrollCanvas.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QTimer;

namespace DEZ_PrintKit {

// The report designer's design surface: the page of one report definition
// with its margins, the bands stacked down the page (each followed by its
// title strip) and their items, and everything the designer edits there: the
// selection and drag state and the undo and redo lists of whole-design
// snapshots. The model side (bands, page geometry, UID look-ups, band
// stacking and page drawing) is DesignCanvas; this is the widget over it.
//
// Coordinates: report units drawn one unit to one pixel. A control pixel
// (x, y) is the page point (x - xOrigin - iPageXOffset, y - yOrigin -
// iPageYOffset); an item's Left and Top are relative to its band's rectangle,
// which starts at the page point (dLeftMargin, band Top + band Index * 10).
//
// This one class is spread over three source files on purpose: it is too big
// for one, and its parts are built side by side. DesignCanvasWidget.cpp holds
// the life cycle, painting, mouse, keyboard, context menu, styles, alignment
// and dropping; DesignCanvasWidgetEdits.cpp the selection, moving, resizing,
// stacking, undo, clipboard, names and upkeep; DesignCanvasWidgetItems.cpp
// the adding of items, labels, page links, duplicating to the right and the
// band editor. Each region below names its file.
//
// Everything is public so that the host, the workspace and the tests can
// reach what they need; the members documented as the canvas's own state are
// written only by the canvas.
class DesignCanvasWidget : public ScrollCanvas, public DesignCanvas {
    Q_OBJECT

public:
    explicit DesignCanvasWidget(QWidget *parent = nullptr);
    ~DesignCanvasWidget() override;

    // ---- events: callbacks the host may leave unset ----
    std::function<void(const QString &bandType, int x, int y)> BandCoordinates;
    std::function<void(const PrintBandRef &band)> BandObjectsUpdated;
    std::function<void(int x, int y)> MouseCoordinates;
    std::function<void()> OpenEvent;
    std::function<void(const PrintItemList &items)> SelectionChanged;
    std::function<void()> UndoChanged;
    // The user asked for the style editor from the Styles submenu.
    std::function<void()> EditStyles;

    void RaiseBandCoordinates(const QString &bandType, int x, int y);
    void RaiseBandObjectsUpdated(const PrintBandRef &band);
    void RaiseMouseCoordinates(int x, int y);
    void RaiseSelectionChanged(const PrintItemList &items);
    void RaiseUndoChanged();

    // ---- stored properties ----
    // The report's bands (the model's band list under the designer's name).
    std::vector<PrintBandRef> &aroBands = Bands;
    std::vector<ReportUndoRef> aroRedo;
    std::vector<ReportUndoRef> aroUndo;
    // dPageWidth, dPageHeight and the four margins are the model's.
    int DownX = 0;
    int DownY = 0;
    QString DragConstrain;
    int DraggingBand = -1;
    QString DragType;
    bool Initialized = false;
    int iPageXOffset = 0;
    int iPageYOffset = 0;
    int LastX = 0;
    int LastY = 0;
    bool mbDidDrag = false;
    ReportUndoRef moDragUndo;
    QTimer *mTimerSelectionChanged = nullptr;  // owned as a child object
    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    PrintItemRef oHoverOverItem;
    PrintBandRef oMouseInBand;
    QString ReportName;
    QString ReportPath;
    PrintItemRef SelectionRectItem;
    // ShowBoundaries, ShowInvisibleItems and QualityScale are the model's.

    // The framework's repaint request; the background is never erased first.
    void Invalidate(bool eraseBackground = false);
    // Whether Shift is held now: by the input event being handled, else by
    // the application's last known keyboard state.
    bool IsShiftDown() const;

    // ---- life cycle, painting (DesignCanvasWidget.cpp) ----
    void Close();
    void Destructor();
    void Paint(GraphicsSurface &g);

    // ---- mouse (DesignCanvasWidget.cpp) ----
    bool MouseDown(int x, int y, bool contextual = false);
    void MouseDrag(int x, int y);
    void MouseExit();
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    // Whether the item lies in one of the report's bands now.
    bool IsInReport(const PrintItemRef &item) const;

    // ---- band stacking and resizing (DesignCanvasWidget.cpp) ----
    void AdjustBandMembers();
    // AdjustBands is the model's.
    void BandResize(int x, int y);

    // ---- keyboard and selection commands (DesignCanvasWidget.cpp) ----
    // Keys by their virtual key codes (51 Delete, 117 Forward Delete,
    // 123..126 the arrows); the Qt key event is translated to them.
    enum VirtualKey { kKeyDelete = 51, kKeyForwardDelete = 117, kKeyLeft = 123, kKeyRight = 124, kKeyDown = 125, kKeyUp = 126 };
    bool KeyDown(int virtualKey);
    void ClearSelections();
    void CopyCutPasteState(const MenuItemRef &copyItem, const MenuItemRef &cutItem, const MenuItemRef &pasteItem);
    // The same for a window's menu commands.
    void CopyCutPasteState(QAction *copyItem, QAction *cutItem, QAction *pasteItem);
    // Whether the selection can be copied, and whether a paste can go in.
    std::pair<bool, bool> CopyCutPasteEnabled() const;
    void DeleteSelection();
    // Whether Delete has anything to take away: a selected item (bands go
    // through the bands editor).
    bool CanDeleteSelection() const;
    // Selects every item the canvas shows, in every band; bands themselves
    // are not selected.
    void SelectAllItems();
    void DeselectAllItems();
    void DeselectAnyBands();

    // ---- context menu (DesignCanvasWidget.cpp) ----
    bool ConstructContextualMenu(const MenuItemRef &base, int x, int y);
    bool ContextualMenuAction(const MenuItemRef &item);
    // The closing entries of every canvas menu: Cut, Copy, Paste and Delete,
    // enabled as the Edit menu's.
    void AppendClipboardEntries(const MenuItemRef &base);
    static inline const QString kMenuCut = QStringLiteral("Cut");
    static inline const QString kMenuCopy = QStringLiteral("Copy");
    static inline const QString kMenuPaste = QStringLiteral("Paste");
    static inline const QString kMenuDelete = QStringLiteral("Delete");

    // ---- styles (DesignCanvasWidget.cpp) ----
    void ApplyStyle(const PrintStyleRef &style);
    // One entry per style of the table, then a separator and the entry that
    // opens the style editor (the host's, through EditStyles).
    MenuItemRef BuildStyleMenu();
    static inline const QString kMenuEditStyles = QStringLiteral("Edit Styles\u2026");

    // ---- alignment and distribution (DesignCanvasWidget.cpp) ----
    void AlignEdges(const QString &edge, const PrintItemList &items);
    void DistributeHorizontally();
    void DistributeVertically();

    // ---- dropping (DesignCanvasWidget.cpp) ----
    // What a drag brings: its text or its file (the first entry only) and
    // the drop point in control pixels.
    struct DragItem {
        bool TextAvailable = false;
        QString Text;
        bool FolderItemAvailable = false;
        QString FolderItem;
        int DropLeft = 0;
        int DropTop = 0;
    };
    void DropObject(const DragItem &obj, int action = 0);

    // Selection, moving, resizing, stacking, undo, clipboard, names, upkeep, notifications (DesignCanvasWidgetEdits.cpp)
    // selection and hit testing
    PrintBandRef InBand(int y) const;
    int InBandIndex(int y) const;
    int OnHandle(int y) const;
    PrintItemRef InItem(int x, int y);
    void HandleSelection(int x, int y, int dx, int dy, const QString &direction);
    void UpdateSelectionRectangle(int dx, int dy);
    PrintItemList SelectedItems() const;
    void SelectItem(const PrintItemRef &item);
    // nullptr or an empty list: nothing stays selected.
    void SelectItems(const PrintItemList *items);
    void SelectBand(const PrintBandRef &band);
    void ToggleItemSelection(const PrintItemRef &item);
    void RemoveFromSelection(const PrintItemRef &item);
    bool SelectionIncludesPrintField() const;
    bool SelectionIsOnlyBand() const;
    void SetupSelectionChangedTimer();
    void SelectionChangedTimerAction(QTimer *timer);
    // `area` nullptr: the selection's bounds.
    void ScrollAdjust(int dx, int dy, const QString &direction, const QRectF *area);
    QRectF SelectionBounds() const;
    QRectF VisibleBounds() const;
    // drawing and text metrics; a non-text item measures 0
    void Draw(GraphicsSurface &g) override;
    int GetStringWidth(const PrintItemRef &item) const;
    int GetTextHeight(const PrintItemRef &item) const;
    // moving
    void DragItems(int x, int y, int dx, int dy);
    void NudgeItems(const QString &direction);
    void MoveItems(int dx, int dy, const PrintBandRef &band);
    // page size, margins and confinement
    double GetWidth() const override;
    double GetHeight() const;
    double GetLeftMargin() const;
    double GetRightMargin() const;
    double GetTopMargin() const;
    double GetBottomMargin() const;
    bool IsLandscape() const;
    void SetNewPageSize(double pageWidth, double pageHeight, bool noUndo);
    void SetMargins(double leftMargin, double rightMargin, double topMargin, double bottomMargin, bool noUndo);
    void Reset(double pageWidth, double pageHeight, double leftMargin, double rightMargin, double topMargin,
               double bottomMargin);
    void FindOrphanedItems(const QString &message);
    void MinimizeBandSize();
    // resizing
    void ResizeItemLeft(const QString &handle, int dx, int dy);
    void ResizeItemRight(const QString &handle, int dx, int dy);
    void ResizeLine(const QString &handle, int dx, int dy);
    // stacking order; `items` is the holding band's own list
    void HandleMoveForward(const PrintItemRef &item, PrintItemList &items);
    void HandleMoveBackward(const PrintItemRef &item, PrintItemList &items);
    void HandleMoveToFront(const PrintItemRef &item, PrintItemList &items);
    void HandleMoveToBack(const PrintItemRef &item, PrintItemList &items);
    // undo snapshots
    ReportUndoRef UndoSetup() const;
    void UndoAdd(const ReportUndoRef &snapshot);
    void UndoAdd(const QString &action);
    void RedoAdd(const ReportUndoRef &snapshot);
    // clipboard and duplication
    void HandleEditCopy();
    void HandleEditCut();
    void HandleEditPaste();
    void DuplicateItems();
    // unique names: IsUniqueName and GetUniqueName are the model's
    // style and query upkeep
    void UpdateStyles();
    // Empty while there is no connection.
    QString UpdateSQL() const;
    QStringList ReportFields() const;
    PrintBandRef GetBandByType(const QString &type) const;
    static QString EnquoteOrderBy(const QString &orderBy);
    // property-list notifications
    void PListChanged();
    void RefreshPList();
    void notificationReceived(const QString &name, const Variant &property, const Variant &value);

private:
    // The axis lock a drag takes on its first step with Shift held.
    void lockAxisOnShift(int dx);
    bool horizontalOnly() const;
    bool verticalOnly() const;
    // The smallest height a resize leaves an item: one text line, else 10.
    double minimumHeight(const PrintItemRef &item) const;
    void resizeTopEdge(PrintItem &item, int dy, double minHeight);
    // Locks the axis, then resizes every selected item in a band.
    void resizeSelection(int dx, const std::function<void(PrintItem &, const PrintBand &, double minHeight)> &resize);
    void setPage(double width, double height, double left, double right, double top, double bottom, bool confine);
    // The stacking commands' shared shape: find, record, reorder.
    void restack(const PrintItemRef &item, PrintItemList &items, const QString &action,
                 const std::function<qsizetype(qsizetype position, qsizetype lastIndex)> &newPosition);
    static void pushLimited(std::vector<ReportUndoRef> &list, const ReportUndoRef &snapshot);

public:
    // End of DesignCanvasWidgetEdits.cpp

    // Adding items, labels, page links, duplicate right (DesignCanvasWidgetItems.cpp)
    void AddBarcode();
    void AddBarcode(int x, int y);
    void AddConstant(const QString &key);
    void AddConstant(int x, int y, const QString &key);
    void AddField(const QString &name);
    void AddField(int x, int y, const QString &name);
    void AddLine();
    void AddLine(int x, int y);
    void AddOval();
    void AddOval(int x, int y);
    void AddPicture();
    void AddPicture(int x, int y);
    void AddPicture(int x, int y, const QString &name);
    void AddRect();
    void AddRect(int x, int y);
    void AddText();
    void AddText(int x, int y);
    void AddLabelsAbove();
    void AddLabelsLeft();
    void AddLabelsToHeader();
    void AddHTMLLinks();
    void DuplicateRight(const PrintItemRef &item);
    void ShowBandEditor();
    // What an add command makes: the item kind's content, size and name.
    struct NewItem;
    // The steps every add command shares once it knows the band and place.
    void AddNewItem(const PrintBandRef &band, double left, double top, const NewItem &kind);
    void AddNewItemAt(int x, int y, const NewItem &kind);
    void AddNewItemInBody(const NewItem &kind);
    // Labels above the selected fields, or in `header` when one is given.
    void LabelSelectedFields(const PrintBandRef &header);
    // End of DesignCanvasWidgetItems.cpp

protected:
    // The scroll canvas's opening, after it bound its bars.
    void Open() override;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Whether a button press was accepted, so drags and the release follow.
    bool m_pressAccepted = false;
    bool m_acceptsDrops = false;
    // The modifiers of the input event being handled; unset between events.
    std::optional<Qt::KeyboardModifiers> m_eventModifiers;
};

}  // namespace DEZ_PrintKit
