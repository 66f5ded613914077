#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/bands/PrintBand.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class WindowLayout;
class ccOKCancel;

// The group band editor: the fields of the report's data source as a tree of
// tables, and the report's bands as a reorderable list. A double-click on a
// field wraps the Body in a new group (a "Break" band above it and a
// "Trailing" band below it); Remove Group takes a group out again. It works
// on copies of the canvas's bands: OK hands back the copies in list order,
// stacked from the first band's Top.
class winBandEditor : public QDialog {
    Q_OBJECT
public:
    using BandList = std::vector<DEZ_PrintKit::PrintBandRef>;

    explicit winBandEditor(QWidget *parent = nullptr);
    ~winBandEditor() override;

    // Shows the dialog modally within winParent. The new band list after OK;
    // nothing after Cancel or the close box.
    std::optional<BandList> Setup(const DID_UdadezodEro::DBWrapperRef &wrapper, const BandList &bands);

    // The window the dialog is shown within; set before Setup.
    QPointer<QWidget> winParent;

    BandList aroBands;
    std::optional<BandList> aroNewBands;
    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    QTreeWidgetItem *iFieldRow = nullptr;

    QTreeWidget *lbFields() const { return m_lbFields; }
    QTreeWidget *lbGroups() const { return m_lbGroups; }
    QCheckBox *cbLimit() const { return m_cbLimit; }
    QPushButton *btnRemoveGroup() const { return m_btnRemoveGroup; }
    ccOKCancel *ccOKCancel1() const { return m_ccOKCancel1; }
    // The band a row of the group list stands for.
    DEZ_PrintKit::PrintBandRef RowBand(const QTreeWidgetItem *row) const;

    // The handlers, public so that the dialog can be driven as the user would.
    void lbFields_DoubleClick();
    void lbFields_ExpandRow(QTreeWidgetItem *row);
    void lbFields_MouseDown(int x, int y);
    void lbGroups_Change();
    void cbLimit_Action();
    void btnRemoveGroup_Action();
    void ccOKCancel1_CancelClicked();
    void ccOKCancel1_OKClicked();

private:
    void FillFieldListbox();
    int GetBodyPosition() const;
    void InsertBand(const DEZ_PrintKit::PrintBandRef &band);
    void RemoveBand();
    void Save();
    QTreeWidgetItem *makeGroupRow(const DEZ_PrintKit::PrintBandRef &band);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTreeWidget *m_lbFields;
    QTreeWidget *m_lbGroups;
    QLabel *m_label1;
    QCheckBox *m_cbLimit;
    QPushButton *m_btnRemoveGroup;
    ccOKCancel *m_ccOKCancel1;
    WindowLayout *m_layout;
    // Row tags: the objects the rows stand for, by the index a row carries.
    std::vector<DEZ_PrintKit::PrintBandRef> m_rowBands;
    std::vector<DID_UdadezodEro::TableViewInfoRef> m_rowTables;
    std::vector<DID_UdadezodEro::FieldInfoRef> m_rowFields;
};
