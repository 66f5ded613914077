#pragma once

#include "reports/designer/connection/IndexedLabel.h"

#include <QWidget>

class QLineEdit;

// The entry pane of a database server connection: host, port, database,
// user name and password. It connects nothing itself; after every change of
// a field it tells its dialog whether enough is filled in to try.
class ccDEZ_ServerConnect : public QWidget {
    Q_OBJECT
public:
    using stLabel = IndexedLabel;

    explicit ccDEZ_ServerConnect(QWidget *parent = nullptr);

    QLineEdit *txtHost() const { return m_txtHost; }
    QLineEdit *txtPort() const { return m_txtPort; }
    QLineEdit *txtDatabase() const { return m_txtDatabase; }
    QLineEdit *txtUser() const { return m_txtUser; }
    QLineEdit *txtPass() const { return m_txtPass; }
    QLabel *lblPort() const { return m_lblPort; }
    // Members 0 (host), 2 (user), 3 (password) and 5 (database); nullptr for
    // the others.
    stLabel *label(int index) const { return IndexedLabel::Member(m_labels, index); }

    // Shows or hides the port row; its text stays and nothing else moves.
    void HidePort(bool hide);
    // Raises ConnectOK: host, port, database and user name all non-empty
    // (the password is not required).
    void TestCanConnect();
    // Puts the focus into the host field, as the pane does when it opens.
    void Event_Open();

signals:
    void ConnectOK(bool ok);

private:
    QLineEdit *m_txtHost = nullptr;
    QLineEdit *m_txtPort = nullptr;
    QLineEdit *m_txtDatabase = nullptr;
    QLineEdit *m_txtUser = nullptr;
    QLineEdit *m_txtPass = nullptr;
    QLabel *m_lblPort = nullptr;
    QList<stLabel *> m_labels;
};
