#pragma once

#include "platform/Dictionary.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class WindowLayout;
class mbReportDesigner;
class ccOKCancel;

// The report constants editor: the constants (text key, text value) as a
// two-column list edited in place. The rows are a working copy; only an
// accepted OK builds a new dictionary from them.
class winConstants : public QDialog {
    Q_OBJECT
public:
    explicit winConstants(QWidget *parent = nullptr);
    ~winConstants() override;

    // Runs the editor modally on `constants` and returns a new dictionary
    // after OK, nullptr after Cancel, and `constants` itself, unchanged,
    // when the window is closed by its close box.
    DictionaryRef Display(const DictionaryRef &constants);

    void Handle_Add();
    void Handle_Delete();
    void Load();
    void Save();
    // No value without a key, then no two keys equal (trimmed, letter case
    // ignored); tells the user and puts the offending key cell into edit.
    bool Validate();
    // Tab and Shift-Tab while a cell is edited walk key, value, next row's
    // key, wrapping round the list; true when the key was taken.
    bool lst_CellKeyDown(int row, int column, int key, bool shift);

    // Starts editing one cell, ending an edit in progress first (its text
    // kept).
    void EditCell(int row, int column);
    // The cell being edited as (row, column); (-1, -1) when none is.
    QPair<int, int> EditedCell() const;

    // The built-in placeholders the engine replaces, one per line (CR).
    static QString BuiltInText();

    DictionaryRef mKeyValueDictionary;

    QTreeWidget *lst() const { return m_lst; }
    ccOKCancel *ccOKCancel1() const { return m_ccOKCancel1; }
    QPushButton *btnAdd() const { return m_btnAdd; }
    QPushButton *btnRemove() const { return m_btnRemove; }
    QLabel *lblBuiltIn() const { return m_lblBuiltIn; }
    // The designer's menu bar, every item disabled but Close Window.
    mbReportDesigner *MenuBar() const { return m_menuBar; }

private:
    class CellDelegate;
    void lst_Open();
    void ccOKCancel1_CancelClicked();
    void ccOKCancel1_OKClicked();
    QTreeWidgetItem *appendRow(const QString &key, const QString &value);

    QTreeWidget *m_lst;
    ccOKCancel *m_ccOKCancel1;
    QPushButton *m_btnAdd;
    QPushButton *m_btnRemove;
    QLabel *m_lblBuiltIn;
    CellDelegate *m_delegate;
    WindowLayout *m_layout;
    mbReportDesigner *m_menuBar = nullptr;
};
