/*
 * Lays out a fixed-size dialog of four text fields and runs it modally. The constructor builds the
 * controls once; Display fills the fields, blocks in exec and reads them back as numbers. OK
 * reaches accept only through Validate. The outcome travels in bSave, which the button handlers
 * set and Display reads instead of exec's result.
 */
#include "reports/designer/dialogs/dlgMargins.h"

#include "platform/Text.h"
#include "reports/params/ccOKCancel.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QLabel *makeLabel(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(left, top, width, height);
    return label;
}

QLineEdit *makeField(QWidget *parent, int left, int top)
{
    auto *field = new QLineEdit(parent);
    field->setGeometry(left, top, 61, 22);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return field;
}

}  // namespace

dlgMargins::dlgMargins(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Set Margins"));
    setFixedSize(268, 266);
    setModal(true);

    m_ccOKCancel1 = new ccOKCancel(this);
    m_ccOKCancel1->move(76, 219);
    auto *label1 = makeLabel(this, QStringLiteral("Set the Margins Below.  This value is in Points."), 20, 20, 228, 39);
    // Changing a copy of the label's own font keeps its family and size.
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);
    label1->setWordWrap(true);
    m_txtLeft = makeField(this, 172, 71);
    m_txtRight = makeField(this, 172, 105);
    makeLabel(this, QStringLiteral("Left Margin"), 20, 72, 140, 20);
    makeLabel(this, QStringLiteral("Right Margin"), 20, 106, 140, 20);
    m_txtTop = makeField(this, 172, 139);
    m_txtBottom = makeField(this, 172, 173);
    makeLabel(this, QStringLiteral("Top Margin"), 20, 140, 140, 20);
    makeLabel(this, QStringLiteral("Bottom Margin"), 20, 174, 140, 20);
    // Tab follows the rows as they stand on screen, from left margin down to bottom margin.
    setTabOrder(m_txtLeft, m_txtRight);
    setTabOrder(m_txtRight, m_txtTop);
    setTabOrder(m_txtTop, m_txtBottom);

    connect(m_ccOKCancel1, &ccOKCancel::OKClicked, this, &dlgMargins::ccOKCancel1_OKClicked);
    connect(m_ccOKCancel1, &ccOKCancel::CancelClicked, this, &dlgMargins::ccOKCancel1_CancelClicked);
    m_ccOKCancel1->OpenPane();
}

bool dlgMargins::Display(double &left, double &right, double &top, double &bottom)
{
    // The fields carry one decimal, and the result is read from them: 12.34 shows as 12.3, and OK
    // returns 12.3 even when the field was not edited.
    const QString pattern = QStringLiteral("####0.0");
    m_txtLeft->setText(Format(left, pattern));
    m_txtRight->setText(Format(right, pattern));
    m_txtTop->setText(Format(top, pattern));
    m_txtBottom->setText(Format(bottom, pattern));
    // Cleared before each run, because the close box and Escape end exec without passing through
    // the Cancel handler; a true left from an earlier OK would then count as a save.
    bSave = false;
    m_txtLeft->setFocus();
    exec();
    if (!bSave)
        return false;
    left = Val(m_txtLeft->text());
    right = Val(m_txtRight->text());
    top = Val(m_txtTop->text());
    bottom = Val(m_txtBottom->text());
    return true;
}

bool dlgMargins::Validate()
{
    // The fields are checked in tab order and the first blank one stops the loop, so the user gets
    // one message at a time.
    for (QLineEdit *field : {m_txtLeft, m_txtRight, m_txtTop, m_txtBottom}) {
        if (Trim(field->text()).isEmpty()) {
            modGlobals::MessageBox(mStrings::Validation_Error(), mStrings::Invalid_Margin(), nullptr);
            field->setFocus();
            return false;
        }
    }
    return true;
}

void dlgMargins::ccOKCancel1_OKClicked()
{
    // Returning before accept keeps the dialog open with the typed text still in its fields.
    if (!Validate())
        return;
    bSave = true;
    accept();
}

void dlgMargins::ccOKCancel1_CancelClicked()
{
    bSave = false;
    reject();
}
