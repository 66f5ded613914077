#pragma once

#include "platform/JSONItem.h"
#include "platform/MenuItem.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <QComboBox>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class WindowLayout;
class ccOKCancel;

// The data filter: the ordered WHERE conditions of one report, each a row
// holding a clone of the condition handed in, so nothing the user does
// reaches the report before OK and Cancel leaves every passed condition as
// it was. A window manager's close and Escape are Cancel.
class winDBFilter : public QDialog {
    Q_OBJECT
public:
    // The field pop-up never shows its own list: pressing it (mouse or keys)
    // opens the cascading field menu instead.
    class FieldPopup : public QComboBox {
    public:
        using QComboBox::QComboBox;
        std::function<void()> onPopup;
        void showPopup() override
        {
            if (onPopup)
                onPopup();
        }
    };

    explicit winDBFilter(QWidget *parent = nullptr);

    // Fills the list with clones of `conditions`, shows the window modal
    // over winParent and returns once it has closed: the rows' conditions
    // after OK (an empty list included), nothing after Cancel.
    std::optional<DID_UdadezodEro::QueryConditionList> Display(const DID_UdadezodEro::DBWrapperRef &wrapper,
                                                                const DID_UdadezodEro::QueryConditionList &conditions,
                                                                const QStringList &reportFields);
    // The same window on its own; the rows' "WhereConditions" array after
    // OK, nullptr after Cancel.
    JSONItemRef SetupJSON(const DID_UdadezodEro::DBWrapperRef &wrapper,
                          const DID_UdadezodEro::QueryConditionList &conditions, const QStringList &reportFields);
    void UpdateList();

    // The condition of each row, in row order.
    const DID_UdadezodEro::QueryConditionList &RowConditions() const { return m_rows; }

    std::optional<DID_UdadezodEro::QueryConditionList> aroResult{DID_UdadezodEro::QueryConditionList{}};
    QStringList arsReportFields;
    MenuItemRef mnuAllSchema;
    MenuItemRef mnuReportFieldsOnly;
    MenuItemRef mnuReportTables;
    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    JSONItemRef ResultJSON;
    QWidget *winParent = nullptr;

    ccOKCancel *ccOKCancel1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QComboBox *pmOperator = nullptr;
    QRadioButton *rbAndOr[2] = {nullptr, nullptr};
    QLabel *Label1 = nullptr;
    QPushButton *pbWhereAddSave = nullptr;
    QPushButton *pbWhereReset = nullptr;
    FieldPopup *pmTableField = nullptr;
    QComboBox *pmShow = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *txtWhereValue = nullptr;
    QLabel *Label5 = nullptr;
    QTreeWidget *lstWhere = nullptr;
    QPushButton *pbWhereDelete = nullptr;
    QPushButton *btnClearGroupings = nullptr;
    QPushButton *btnGroup = nullptr;
    QPushButton *btnUngroup = nullptr;

    // The contextual press on the list at `x`, `y` (viewport coordinates):
    // True when it was taken as a grouping command.
    bool lstWhere_MouseDown(int x, int y);
    // A primary press on row `row`'s Edit cell; True when taken.
    bool lstWhere_CellClick(int row, int column);

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetupMenus(const QStringList &reportFields);
    void BuildWhereTableFieldsMenu();
    void HandleConditionSaveUpdate();
    DID_UdadezodEro::QueryConditionRef ApplyConditions(DID_UdadezodEro::QueryConditionRef condition);
    void ClearWhereCondition();
    QString GenerateConditionStringForDisplay(const DID_UdadezodEro::QueryCondition &condition, bool withAndOr) const;
    void SaveFiltersToJSON();
    void HandleGroup();
    void HandleUngroup();
    void HandleClearGroupings();
    void changeGrouping(int step);

    void pmShow_Change();
    void pmTableField_MouseDown();
    void pmTableField_Change();
    void pmOperator_Change();
    void txtWhereValue_TextChange();
    void pbWhereDelete_Action();
    void lstWhere_Change();
    void lstWhere_CellAction(QTreeWidgetItem *item, int column);
    void ccOKCancel1_OKClicked();
    void ccOKCancel1_CancelClicked();

    void fill(const DID_UdadezodEro::QueryConditionList &conditions, bool forJSON);
    QTreeWidgetItem *appendRow(const DID_UdadezodEro::QueryConditionRef &condition, const QString &text);
    void setTick(int row, bool ticked);
    std::vector<int> selectedRows() const;
    const MenuItemRef &currentFieldMenu() const;
    void updateAddSave();
    void applyColumnWidths();

    DID_UdadezodEro::QueryConditionList m_rows;
    WindowLayout *m_layout = nullptr;
    bool Loading = false;
};
