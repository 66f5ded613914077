#pragma once

#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class ccOKCancel;

// How one run-time condition asks the user for its value: the interface type
// (an entry fitting the column's type, the author's own list of text and tag
// pairs, or the two-column result of a query), the label the user sees, the
// limits of a typed entry, and whether a query list offers "ALL". The
// condition is changed only by OK, once the entries pass their checks;
// bIsRuntime is never touched.
//
// The filter window reaches the dialog through Create, so that its tests can
// answer with a dialog of their own (SetFactory).
class dlgDynamicParametersSetup : public QDialog {
    Q_OBJECT
public:
    dlgDynamicParametersSetup();
    ~dlgDynamicParametersSetup() override;

    // Loads the condition's settings and shows the dialog modally; returns
    // once it has closed.
    virtual void Display(const DID_UdadezodEro::QueryConditionRef &condition);

    using Factory = std::function<std::unique_ptr<dlgDynamicParametersSetup>()>;
    // A new dialog for one use: the installed factory's, else this dialog.
    static std::unique_ptr<dlgDynamicParametersSetup> Create();
    // Installs a factory (nullptr: back to this dialog).
    static void SetFactory(Factory factory);

    ccOKCancel *ccOKCancel1() const { return m_okCancel; }
    QLabel *Label1() const { return m_label1; }
    QLabel *Label2() const { return m_label2; }
    QLabel *lblFieldName() const { return m_fieldName; }
    QLabel *lblDataType() const { return m_dataType; }
    QGroupBox *GroupBox1() const { return m_group; }
    QLineEdit *txtUserLabel() const { return m_userLabel; }
    QLabel *Label3() const { return m_label3; }
    QWidget *cvsMinMax() const { return m_minMax; }
    QLabel *Label4() const { return m_label4; }
    QLineEdit *txtMinValue() const { return m_minValue; }
    QLabel *Label5() const { return m_label5; }
    QLineEdit *txtMaxValue() const { return m_maxValue; }
    QLabel *lblInstructions() const { return m_instructions; }
    QLabel *Label6() const { return m_label6; }
    QComboBox *pmInterfaceType() const { return m_interfaceType; }
    QWidget *cvsUserList() const { return m_userList; }
    QTreeWidget *lstUserValues() const { return m_userValues; }
    QPushButton *btnRemove() const { return m_remove; }
    QPushButton *btnAdd() const { return m_add; }
    QWidget *cvsQuery() const { return m_query; }
    QLabel *Label7() const { return m_label7; }
    QPlainTextEdit *txtQuery() const { return m_queryText; }
    QLabel *lblInstructions1() const { return m_instructions1; }
    QCheckBox *chkOptionalSelect() const { return m_optionalSelect; }

    // Tab in a list cell being edited: opens the next cell (previous with
    // Shift), wrapping at the ends. Never reported as consumed.
    bool lstUserValues_CellKeyDown(int row, int column, int key, bool shift);

    // The checks OK runs (tests call them too).
    bool Validate();

protected:
    void reject() override;

private:
    void CreateControls();
    void ccOKCancel1_CancelClicked();
    void ccOKCancel1_OKClicked();
    void pmInterfaceType_Open();
    void pmInterfaceType_Change();
    void lstUserValues_Open();
    void lstUserValues_Change();
    void btnRemove_Action();
    void btnAdd_Action();
    void Handle_SetupChange();
    void Load();
    void Save();
    void Setup_Default();
    void Setup_Query();
    void Setup_User();
    bool Validate_Default();
    bool Validate_Query();
    bool Validate_UserList();
    // Opens the in-place editor on one cell of the list.
    void EditCell(int row, int column);
    QString selectedInterface() const;

    DID_UdadezodEro::QueryConditionRef moQueryCondition;

    ccOKCancel *m_okCancel;
    QLabel *m_label1, *m_label2, *m_fieldName, *m_dataType;
    QGroupBox *m_group;
    QLineEdit *m_userLabel;
    QLabel *m_label3;
    QWidget *m_minMax;
    QLabel *m_label4;
    QLineEdit *m_minValue;
    QLabel *m_label5;
    QLineEdit *m_maxValue;
    QLabel *m_instructions, *m_label6;
    QComboBox *m_interfaceType;
    QWidget *m_userList;
    QTreeWidget *m_userValues;
    QPushButton *m_remove, *m_add;
    QWidget *m_query;
    QLabel *m_label7;
    QPlainTextEdit *m_queryText;
    QLabel *m_instructions1;
    QCheckBox *m_optionalSelect;
};
