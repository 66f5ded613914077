#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include <QDialog>

class QLabel;
class ccDynamicList;
class ccOKCancel;
class itrDynamicRows;

// Asks for the run-time values of a report's conditions before it runs: one
// row per run-time condition that has a row kind, chosen by how the
// condition asks (its interface type) and, for the default way, by its
// column's data type. OK writes every row's entry into its condition's Tag
// and TagHumanReadable, but only once every row has accepted its entry.
class dlgParameterAskUser : public QDialog {
    Q_OBJECT
public:
    dlgParameterAskUser();

    // Builds the rows, fits the height to them (600 at most) and shows the
    // dialog modally within `parent`. True when OK saved every row; the
    // conditions are the caller's own objects.
    bool Display(const DID_UdadezodEro::QueryConditionList &conditions,
                 const DID_UdadezodEro::DBWrapperRef &wrapper, QWidget *parent);

    // The row a run-time condition gets, or nullptr when it gets none.
    static itrDynamicRows *RowFor(const DID_UdadezodEro::QueryCondition &condition);

    ccOKCancel *ccOKCancel1() const { return m_okCancel; }
    ccDynamicList *ccDynamicList1() const { return m_list; }
    QLabel *Label1() const { return m_label; }

    bool bSave = false;

    // The rows built by the last Display, top first (tests).
    std::vector<itrDynamicRows *> Rows() const;

private:
    void ccOKCancel1_CancelClicked();
    void ccOKCancel1_OKClicked();
    void ccDynamicList1_ListResized() {}
    void Load();
    void Save();
    void SizeWindow();
    bool Validate();

    DID_UdadezodEro::QueryConditionList maroConditions;
    DID_UdadezodEro::DBWrapperRef moDBWrapper;
    ccOKCancel *m_okCancel;
    ccDynamicList *m_list;
    QLabel *m_label;
};
