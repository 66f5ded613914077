/*
 * Builds the three rows of a data-source entry and reports after each text change whether a
 * connection could be tried. The constructor connects each field to TestCanConnect, which reads
 * the texts afresh and emits ConnectOK, so no result is stored between calls.
 */
#include "reports/designer/connection/ccDEZ_ODBCConnect.h"

#include "platform/WindowLayout.h"
#include "reports/model/mStrings.h"

#include <QLineEdit>

ccDEZ_ODBCConnect::ccDEZ_ODBCConnect(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(499, 82);

    // The label's number is separate from its row: user and password are 2 and 3, with no member
    // 1.
    auto addRow = [this](int index, const QString &text, int top) {
        auto *label = new stLabel(index, this);
        label->setText(text);
        label->setGeometry(0, top, 128, 20);
        m_labels.append(label);
        auto *field = new QLineEdit(this);
        field->setGeometry(140, top, 359, 22);
        return field;
    };
    m_txtDSN = addRow(0, QStringLiteral("DSN"), 0);
    m_txtUser = addRow(2, mStrings::Username(), 30);
    m_txtPass = addRow(3, mStrings::Password(), 60);
    m_txtPass->setEchoMode(QLineEdit::Password);
    setTabOrder(m_txtDSN, m_txtUser);
    setTabOrder(m_txtUser, m_txtPass);

    // The rows keep their distance to the pane's bottom edge: a taller pane
    // moves them down, none of them changes size.
    auto *layout = new WindowLayout(this);
    // Direct children only, so that widgets a line edit may hold inside itself are not locked to
    // the pane.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        layout->Lock(child, true, false, false, true);

    for (QLineEdit *field : {m_txtDSN, m_txtUser, m_txtPass})
        connect(field, &QLineEdit::textChanged, this, &ccDEZ_ODBCConnect::TestCanConnect);
}

void ccDEZ_ODBCConnect::TestCanConnect()
{
    const QString dsn = m_txtDSN->text();
    // "Sales;uid=ann;pwd=x" is enough with the other two fields empty. "Sales;uid=ann" lacks the
    // second word and falls through to the check of all three.
    if (dsn.contains(QLatin1String("UID"), Qt::CaseInsensitive) &&
        dsn.contains(QLatin1String("PWD"), Qt::CaseInsensitive)) {
        emit ConnectOK(true);
        return;
    }
    bool ok = true;
    for (QLineEdit *field : {m_txtDSN, m_txtUser, m_txtPass}) {
        if (field->text().isEmpty()) {
            ok = false;
            break;
        }
    }
    emit ConnectOK(ok);
}

void ccDEZ_ODBCConnect::Event_Open()
{
    m_txtDSN->setFocus();
}
