/*
 * Asks the user for the values of a report's run-time conditions in one modal dialog. Display
 * loads a row for each run-time condition that RowFor can serve, fits the window to the rows and
 * runs the dialog. OK lets the list validate and then save its rows, and bSave carries the outcome
 * back to Display's caller. A row that cannot read its settings stops the run before the dialog is
 * shown.
 */
#include "reports/params/dlgParameterAskUser.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/model/modGlobals.h"
#include "reports/model/mStrings.h"
#include "reports/params/ccDynamicBoolean.h"
#include "reports/params/ccDynamicDateTime.h"
#include "reports/params/ccDynamicList.h"
#include "reports/params/ccDynamicNumeric.h"
#include "reports/params/ccDynamicQueryList.h"
#include "reports/params/ccDynamicRow.h"
#include "reports/params/ccDynamicStrings.h"
#include "reports/params/ccDynamicUserList.h"
#include "reports/params/ccOKCancel.h"
#include "reports/params/ccScroller.h"

#include <QLabel>

using namespace DID_UdadezodEro;

dlgParameterAskUser::dlgParameterAskUser()
{
    setWindowTitle(QStringLiteral("Report Parameters"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(550, 200);
    setMinimumSize(550, 200);
    setMaximumSize(32000, 32000);
    setSizeGripEnabled(false);

    m_okCancel = new ccOKCancel(this);
    m_okCancel->setObjectName(QStringLiteral("ccOKCancel1"));
    m_okCancel->move(358, 162);
    m_list = new ccDynamicList(this);
    m_list->setObjectName(QStringLiteral("ccDynamicList1"));
    m_list->setGeometry(0, 60, 550, 92);
    m_label = new QLabel(mStrings::This_Report_Has_Required_Parameters(), this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(20, 7, 510, 55);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);

    auto *layout = new WindowLayout(this);
    layout->Lock(m_okCancel, false, false, true, true);
    layout->Lock(m_list, true, true, true, true);
    layout->Lock(m_label, true, true, true, false);

    connect(m_okCancel, &ccOKCancel::CancelClicked, this, &dlgParameterAskUser::ccOKCancel1_CancelClicked);
    connect(m_okCancel, &ccOKCancel::OKClicked, this, &dlgParameterAskUser::ccOKCancel1_OKClicked);
    connect(m_list, &ccDynamicList::ListResized, this, &dlgParameterAskUser::ccDynamicList1_ListResized);
    m_okCancel->OpenPane();
}

// Returns true only after OK has validated and saved; Cancel and a failed load give false.
bool dlgParameterAskUser::Display(const QueryConditionList &conditions, const DBWrapperRef &wrapper,
                                  QWidget *parent)
{
    maroConditions = conditions;
    moDBWrapper = wrapper;
    try {
        // The rows have to be loaded before SizeWindow, which measures them.
        Load();
        SizeWindow();
    } catch (const RuntimeException &e) {
        // A report file's settings that a row cannot read (a limit not in
        // its SQL form, say) stop this run with the reason, not the program.
        modGlobals::MessageBox(windowTitle(), e.Message(), parent);
        return false;
    }
    if (parent) {
        // Modal within the preview's window, as a sheet is (Qt's sheet type
        // exists only on macOS; or'ed into a dialog's flags it makes a drawer).
        setParent(parent, windowFlags());
        setWindowModality(Qt::WindowModal);
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    m_okCancel->FocusFirstControl();
    exec();
    return bSave;
}

// Creates the row that fits the interface type and, for Default alone, the data type. The caller
// owns the new row; null means that no row fits, and Load then leaves the condition out.
itrDynamicRows *dlgParameterAskUser::RowFor(const QueryCondition &condition)
{
    const QString kind = condition.sInterfaceType;
    const QString type = ccDynamicRow::DataTypeOf(condition);
    auto is = [](const QString &text, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (TextEquals(text, QLatin1String(name)))
                return true;
        }
        return false;
    };
    if (is(kind, { "Default" })) {
        if (is(type, { "Integer", "Double" }))
            return new ccDynamicNumeric;
        if (is(type, { "String" }))
            return new ccDynamicStrings;
        if (is(type, { "Boolean", "Byte" }))
            return new ccDynamicBoolean;
        if (is(type, { "Date", "DateTime", "Timestamp" }))
            return new ccDynamicDateTime;
        return nullptr;
    }
    if (is(kind, { "Query" }))
        return new ccDynamicQueryList;
    if (is(kind, { "User" }))
        return new ccDynamicUserList;
    return nullptr;
}

std::vector<itrDynamicRows *> dlgParameterAskUser::Rows() const
{
    return m_list->ccScroller1()->Rows();
}

void dlgParameterAskUser::Load()
{
    for (const QueryConditionRef &condition : maroConditions) {
        if (!condition || !condition->bIsRuntime)
            continue;
        itrDynamicRows *row = RowFor(*condition);
        if (!row)
            continue;
        // Until AppendRow returns, the row belongs to this method, so a throw has to delete it
        // here; afterwards it is the list's, and a throw from row->Load goes on to Display without
        // a delete.
        try {
            m_list->AppendRow(row);
        } catch (...) {
            delete row;
            throw;
        }
        // Tag takes the current value before the row loads the condition, so the row already finds
        // it there.
        condition->Tag = condition->Value;
        row->Load(condition, moDBWrapper);
    }
}

// rest is the height of everything but the list. With a window of 200 and a list of 92, rest is
// 108: rows of 300 give 408, rows of 700 are held to 600 - 108 = 492 and give 600, and rows of 40
// ask for 148, which the minimum height raises to 200.
void dlgParameterAskUser::SizeWindow()
{
    const int list = m_list->height();
    const int window = height();
    const int rows = m_list->ccScroller1()->height();
    const int rest = window - list;
    const int wanted = rows > list ? std::min(600 - rest, rows) : rows;
    resize(width(), rest + wanted);
}

bool dlgParameterAskUser::Validate()
{
    return m_list->Validate();
}

void dlgParameterAskUser::Save()
{
    m_list->Save();
}

// Display returns bSave once exec ends, so the outcome is set here and not taken from the dialog's
// result code. Failed validation leaves the dialog open and bSave unchanged.
void dlgParameterAskUser::ccOKCancel1_OKClicked()
{
    if (!Validate())
        return;
    Save();
    bSave = true;
    hide();
    done(QDialog::Accepted);
}

// Clears bSave, so that a true from an earlier showing is not returned.
void dlgParameterAskUser::ccOKCancel1_CancelClicked()
{
    bSave = false;
    hide();
    done(QDialog::Rejected);
}
