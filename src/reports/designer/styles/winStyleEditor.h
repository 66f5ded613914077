#pragma once

#include "reports/definition/PrintStyle.h"

#include <QDialog>
#include <QMap>

#include <vector>

class ColorCanvas;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class ShapeCanvas;

// The style editor: lists the shared style table and adds, edits, renames and
// deletes its styles in place. Save and Delete change the table at once;
// nothing is handed back to the opener and no report item is changed.
//
// View mode shows the selected style read-only; Add and Edit switch to edit
// mode, which Save (table changed) and Cancel (unchanged) leave. The fields
// are an editing buffer: only Save copies them into the style, under the
// table's lock, since the edited record may be the one the table holds.
class winStyleEditor : public QDialog {
    Q_OBJECT
public:
    explicit winStyleEditor(QWidget *parent = nullptr);

    // Fills the list, selects "DefaultStyle" and shows the window modally;
    // returns when it has closed.
    void Display();

    // Controls, by the names the handlers use.
    QTreeWidget *lst = nullptr;
    QWidget *segAddEditDelete = nullptr;
    QPushButton *segAdd = nullptr;
    QPushButton *segEdit = nullptr;
    QPushButton *segDelete = nullptr;
    QWidget *cvsControls = nullptr;
    QLineEdit *tfName = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QRadioButton *rbText = nullptr;
    QRadioButton *RbShape = nullptr;
    QStackedWidget *PagePanel1 = nullptr;
    ShapeCanvas *cvShapeSample = nullptr;
    ColorCanvas *cvFillColorShape = nullptr;
    ColorCanvas *cvLineColor = nullptr;
    QLineEdit *tfLineWidth = nullptr;
    QLineEdit *tfCornerWidth = nullptr;
    QLineEdit *tfCornerHeight = nullptr;
    QComboBox *pmFonts = nullptr;
    QCheckBox *cbBold = nullptr;
    QCheckBox *cbItalic = nullptr;
    QCheckBox *cbUnderline = nullptr;
    QLineEdit *tfSize = nullptr;
    ColorCanvas *cvTextColor = nullptr;
    QComboBox *pmAlignment = nullptr;
    ColorCanvas *cvFillColorText = nullptr;
    QTextEdit *taSample = nullptr;
    QPushButton *btnDone = nullptr;
    // The label set, by index (the even numbers 0 to 22 but 16).
    QMap<int, QLabel *> lblLabel;

    // The style being edited: nothing until the first Add or Edit.
    DEZ_PrintKit::PrintStyleRef SelectedStyle() const { return oSelectedStyle; }
    bool IsEditing() const { return m_editing; }

    // A shape number as its field shows it: one decimal at least, no zero
    // before the point (1 "1.0", 0.5 ".5", 0 ".0"), and as many decimals as
    // the value needs (0.33 ".33"), so that saving unchanged keeps the value.
    static QString ShapeNumberText(double value);

    // Fills the fields from a style and refreshes the samples.
    void LoadStyle(const DEZ_PrintKit::PrintStyleRef &style);
    void UpdateSample();

    // The command segments: 0 Add, 1 Edit, 2 Delete.
    void segAddEditDelete_Action(int index);
    void btnSave_Action();
    void btnCancel_Action();
    void btnDone_Action();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreateControls();
    void Event_Open();
    void lst_Open();
    void lst_Change();
    void pmFonts_Open();
    void pmAlignment_Open();
    void cvFillColorText_Open();
    void cvFillColorShape_Open();
    void rbText_Action(bool checked);
    void RbShape_Action(bool checked);

    void LoadList();
    void SelectDefaultRow();
    void ClearAll();
    void SetEdit(bool editing);
    void Handle_Add();
    void Handle_Edit();
    void Handle_Delete();
    void Handle_Save();

    // The style the fields describe, for Save.
    DEZ_PrintKit::PrintStyle FieldValues() const;
    // Selects the row of `combo` whose value equals `value` (case ignored),
    // adding a row for it when none does.
    static void SelectOrAddRow(QComboBox *combo, const QString &value);

    // The style a row stands for: the table's own record (the row's tag).
    DEZ_PrintKit::PrintStyleRef RowStyle(const QTreeWidgetItem *row) const;

    DEZ_PrintKit::PrintStyleRef oSelectedStyle;
    std::vector<DEZ_PrintKit::PrintStyleRef> m_rowStyles;
    bool m_editing = false;
};
