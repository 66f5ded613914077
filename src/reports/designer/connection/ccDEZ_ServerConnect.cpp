/*
 * Builds the rows of a server entry and reports after each text change whether enough is filled
 * in. The constructor wires the five fields to TestCanConnect, which emits ConnectOK from the
 * current texts. The owner can also call it directly to get a fresh answer when no text has
 * changed.
 */
#include "reports/designer/connection/ccDEZ_ServerConnect.h"

#include "platform/WindowLayout.h"
#include "reports/model/mStrings.h"

#include <QLineEdit>

namespace {

QLineEdit *newField(QWidget *pane, const QRect &place)
{
    auto *field = new QLineEdit(pane);
    field->setGeometry(place);
    return field;
}

}  // namespace

ccDEZ_ServerConnect::ccDEZ_ServerConnect(QWidget *parent) : QWidget(parent)
{
    // The pane is drawn on its dialog's background and takes no focus itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(499, 146);

    // The number identifies the label whatever its row: the database label is member 5 but stands
    // third, above members 2 and 3.
    auto addLabel = [this](int index, const QString &text, int top) {
        auto *label = new stLabel(index, this);
        label->setText(text);
        label->setGeometry(0, top, 128, 20);
        m_labels.append(label);
        return label;
    };
    addLabel(0, mStrings::Host(), 0);
    m_txtHost = newField(this, QRect(140, 0, 359, 22));
    // The port label is kept outside the numbered list, in a member of its own, so HidePort can
    // reach it together with its field.
    m_lblPort = new QLabel(mStrings::Port(), this);
    m_lblPort->setGeometry(0, 32, 128, 20);
    m_txtPort = newField(this, QRect(140, 32, 80, 22));
    addLabel(5, mStrings::Database(), 64);
    m_txtDatabase = newField(this, QRect(140, 64, 359, 22));
    addLabel(2, mStrings::Username_2(), 94);
    m_txtUser = newField(this, QRect(140, 94, 359, 22));
    addLabel(3, mStrings::Password(), 124);
    m_txtPass = newField(this, QRect(140, 124, 359, 22));
    m_txtPass->setEchoMode(QLineEdit::Password);

    setTabOrder(m_txtHost, m_txtPort);
    setTabOrder(m_txtPort, m_txtDatabase);
    setTabOrder(m_txtDatabase, m_txtUser);
    setTabOrder(m_txtUser, m_txtPass);

    // Every control keeps its distance to the pane's left and top edges.
    auto *layout = new WindowLayout(this);
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        layout->Lock(child, true, true, false, false);

    // The password is connected too, although it does not affect the answer; typing in it just
    // repeats the last result.
    for (QLineEdit *field : {m_txtHost, m_txtUser, m_txtPass, m_txtPort, m_txtDatabase})
        connect(field, &QLineEdit::textChanged, this, &ccDEZ_ServerConnect::TestCanConnect);
}

void ccDEZ_ServerConnect::HidePort(bool hide)
{
    // Hiding does not take the port out of TestCanConnect: an empty hidden port still gives false.
    m_lblPort->setVisible(!hide);
    m_txtPort->setVisible(!hide);
}

void ccDEZ_ServerConnect::TestCanConnect()
{
    bool ok = true;
    // Only emptiness is tested. A port of "abc" passes, while a missing user name gives false
    // whatever the other fields hold.
    for (QLineEdit *field : {m_txtHost, m_txtPort, m_txtDatabase, m_txtUser}) {
        if (field->text().isEmpty()) {
            ok = false;
            break;
        }
    }
    emit ConnectOK(ok);
}

void ccDEZ_ServerConnect::Event_Open()
{
    m_txtHost->setFocus();
}
