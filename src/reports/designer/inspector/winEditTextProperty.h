#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/items/PrintItem.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class WindowLayout;
class ScriptArea;
class ccOKCancel;

// The multi-line editor of one text property (a band's script, a text item's
// text). A band's "Script" gets the hint line and the script command menu on
// a right click; any other property gets the editor alone. One dialog serves
// one edit: EditText shows it modally and returns the text.
class winEditTextProperty : public QDialog {
    Q_OBJECT
public:
    winEditTextProperty();

    // The edited text after OK, `value` unchanged after Cancel. `bands` and
    // `connection` go to the editor unchanged (either may be absent).
    QString EditText(const DID_UdadezodEro::DBWrapperRef &connection,
                     const std::vector<DEZ_PrintKit::PrintBandRef> &bands, const QString &value,
                     const QString &propertyName);

    void ccOKCancelInstance_OKClicked();
    void ccOKCancelInstance_CancelClicked();

    ScriptArea *txtEdit() const { return m_txtEdit; }
    ccOKCancel *ccOKCancelInstance() const { return m_ccOKCancel; }
    // nullptr once EditText removed it for a property other than "Script".
    QLabel *lblScript() const { return m_lblScript; }

    QString msReturnValue;

private:
    ScriptArea *m_txtEdit = nullptr;
    ccOKCancel *m_ccOKCancel = nullptr;
    QLabel *m_lblScript = nullptr;
    WindowLayout *m_layout = nullptr;
};
