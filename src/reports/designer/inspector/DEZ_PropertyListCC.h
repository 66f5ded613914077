#pragma once

#include "platform/Color.h"
#include "platform/MenuItem.h"
#include "reports/designer/inspector/ListItem.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class DesignerCC;
class GraphicsSurface;
class InspectorCanvas;
class QLineEdit;
class QScrollBar;

// The report designer's property inspector: the rows of the selection drawn
// as a two-column list (name, value) under a one-line header on one canvas,
// scrolled by moving the canvas up inside the pane, and edited in place: a
// click toggles a check box, opens the colour picker, pops up a menu, opens
// the one-line text field or, for long texts, the text-property dialog. A row
// writes an edit to the selected objects itself and then has the grid raise
// PropertyChanged, which the designer answers by building a fresh list.
//
// The layout is the pane's design size of 200 x 200: the canvas fills it, the
// scroll bar is parked 12 pixels beyond the right edge until the list
// overflows, and the text field hides above the top until it is used.
class DEZ_PropertyListCC : public QWidget {
    Q_OBJECT
public:
    explicit DEZ_PropertyListCC(QWidget *parent = nullptr);
    ~DEZ_PropertyListCC() override;

    // Replaces the rows shown; none (nullptr) empties the current array in
    // place. Hides the text field without committing it; a different number
    // of rows scrolls back to the top. Repaints.
    void Update(const DEZ_PropertyListKit::PropertyListRef &rows = nullptr);
    // Raises PropertyChanged(name); a row calls it after writing an edit.
    void TriggerPropertyChanged(const QString &name);

    // The designer document controller hosting the grid (a back reference):
    // it supplies the report's connection and bands to the text dialog.
    DesignerCC *ParentContainer = nullptr;

    // ---- child controls ----
    InspectorCanvas *PropList() const { return m_propList; }
    QScrollBar *sbVert() const { return m_sbVert; }
    QLineEdit *TextEntry() const { return m_textEntry; }

    // The rows shown (never null) and the state of the list.
    const DEZ_PropertyListKit::PropertyListRef &Items() const { return m_items; }
    qint64 CurrentRow() const { return miCurrentRow; }
    int ListHeight() const { return miListHeight; }
    int Offset() const { return miOffset; }
    const MenuItemRef &DateFormatsMenu() const { return m_mnuDateFormats; }

    // ---- handlers of the child controls (public so a host or test can drive them) ----
    bool PropList_MouseDown(int x, int y, Qt::KeyboardModifiers modifiers = {});
    void PropList_Paint(GraphicsSurface &g);
    bool PropList_MouseWheel(int x, int y, int deltaX, int deltaY);
    void sbVert_ValueChanged();
    bool TextEntry_KeyDown(const QString &key, Qt::KeyboardModifiers modifiers = {});
    void TextEntry_LostFocus();

    // ---- seams: how a menu is popped up and a colour picked ----
    // The chosen entry, or nullptr when the menu was dismissed.
    using MenuRunner = std::function<MenuItemRef(const MenuItemRef &root, const QPoint &globalPos, QWidget *parent)>;
    // True and `color` set when the user confirmed.
    using ColorPicker = std::function<bool(Color &color, const QString &prompt, QWidget *parent)>;
    // Empty functions restore the platform's menu and picker.
    static void SetMenuRunner(MenuRunner runner);
    static void SetColorPicker(ColorPicker picker);

signals:
    void Open();
    void PropertyChanged(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Event_Open();
    void AddProperties(GraphicsSurface &g);
    void DrawHeader(GraphicsSurface &g);
    void DrawMessage(GraphicsSurface &g, const QString &text);
    void UpdateListItem(const DEZ_PropertyListKit::ListItemRef &row, const Variant &value);

    void GenerateDateFormatsMenu();
    void HandleTabFocus();
    static bool IsInlineTextItem(const DEZ_PropertyListKit::ListItemRef &row);
    void PositionAndSelectTextEdit(const QString &text);
    void UpdateText();
    bool ValidateClick(int x, int y) const;
    void TabWalk(int step);
    MenuItemRef PopUp(const MenuItemRef &root);
    void EditInDialog(const DEZ_PropertyListKit::ListItemRef &row);

    DEZ_PropertyListKit::PropertyListRef m_items;
    qint64 miCurrentRow = 0;
    int miListHeight = 0;
    int miOffset = 0;
    MenuItemRef m_mnuDateFormats;
    bool m_opened = false;
    QSize m_placedFor{200, 200};

    InspectorCanvas *m_propList = nullptr;
    QScrollBar *m_sbVert = nullptr;
    QLineEdit *m_textEntry = nullptr;
};
