#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ForeignKey.h"
#include "reports/data/DID_UdadezodEro/TableViewInfo.h"

#include <QDialog>
#include <QStringList>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class WindowLayout;
class ccOKCancel;

// The designer's editor of the relations (foreign keys) between the tables
// of a report's database. It edits clones of the connection's keys; OK puts
// the clones in place of the connection's keys in one step under the key
// list's lock (a run building its query on a worker sees the old list or the
// new, never half of it) and rebuilds the join graph; Cancel, Escape and the
// window manager's close drop them.
class winDBRelations : public QDialog {
    Q_OBJECT
public:
    explicit winDBRelations(QWidget *parent = nullptr);

    // Fills the window from the connection and the report's table names,
    // shows it window-modal over winParent and returns once it has closed:
    // True when OK changed the connection's list (count, order or a field
    // of a key), so the caller marks the report changed; False after Cancel
    // and after an OK that changed nothing (the keys are still replaced and
    // the graph rebuilt).
    bool Display(const DID_UdadezodEro::DBWrapperRef &wrapper, const QStringList &tables);

    void LoadTables();
    void LoadRelations();
    void Save();

    // The key each row of lbRelations shows, in row order.
    const std::vector<DID_UdadezodEro::ForeignKeyRef> &RowKeys() const { return m_rowKeys; }

    std::vector<DID_UdadezodEro::ForeignKeyRef> aroLocalForeignKeys;
    QStringList arsTable;
    DID_UdadezodEro::DBWrapperRef oDBWrapper;
    QWidget *winParent = nullptr;

    QTreeWidget *lbRelations = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QCheckBox *cbLimit = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QTreeWidget *lbFields1 = nullptr;
    QComboBox *pmTable1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QTreeWidget *lbFields2 = nullptr;
    QComboBox *pmTable2 = nullptr;
    ccOKCancel *ccOKCancel1 = nullptr;
    QLineEdit *txtFilter = nullptr;
    QPushButton *btnFilter = nullptr;

private:
    void lbRelations_Change();
    void btnAdd_Action();
    void btnDelete_Action();
    void cbLimit_Action();
    void lbFields_Change();
    void pmTable_Change(QComboBox *popup, QTreeWidget *fields, std::vector<DID_UdadezodEro::FieldInfoRef> &rows);
    void ccOKCancel1_OKClicked();
    void ccOKCancel1_CancelClicked();
    void btnFilter_Action();
    void selectRow(int row);
    bool inReport(const QString &table) const;

    std::vector<DID_UdadezodEro::ForeignKeyRef> m_rowKeys;
    std::vector<DID_UdadezodEro::TableViewInfoRef> m_tables;  // the pop-ups' rows
    std::vector<DID_UdadezodEro::FieldInfoRef> m_fields1, m_fields2;
    WindowLayout *m_layout = nullptr;
    bool m_changed = false;
};
