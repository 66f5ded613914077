#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"

#include <QDialog>
#include <QStringList>

class QTreeWidget;
class WindowLayout;
class ccOKCancel;

// The field picker of the duplicate-right command: every column of the
// report's database description on the left; the names to add, in order, on
// the right, put there by double-click or by dropping text. A name may be
// chosen more than once.
class winDuplicateRight : public QDialog {
    Q_OBJECT
public:
    explicit winDuplicateRight(QWidget *parent = nullptr);
    ~winDuplicateRight() override;

    // Lists the columns of `wrapper` (none for nullptr), runs the dialog
    // modally and returns the chosen names; empty after Cancel or the close
    // box.
    QStringList Setup(const DID_UdadezodEro::DBWrapperRef &wrapper);

    QStringList fieldNames;
    DID_UdadezodEro::DBWrapperRef oDBWrapper;

    QTreeWidget *lbFields() const { return m_lbFields; }
    QTreeWidget *lbDupes() const { return m_lbDupes; }
    ccOKCancel *ccOKCancel1() const { return m_ccOKCancel1; }

    // The handlers, public so that the dialog can be driven as the user would.
    void lbFields_DoubleClick();
    // Adds dropped text as the last row; false when the drop held no text.
    bool lbDupes_DropText(const QString &text, bool hasText);
    void lbDupes_DoubleClick();
    void ccOKCancel1_CancelClicked();
    void ccOKCancel1_OKClicked();

private:
    class FieldList;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTreeWidget *m_lbFields;
    QTreeWidget *m_lbDupes;
    ccOKCancel *m_ccOKCancel1;
    WindowLayout *m_layout;
};
