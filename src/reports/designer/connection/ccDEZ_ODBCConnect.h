#pragma once

#include "reports/designer/connection/IndexedLabel.h"

#include <QWidget>

class QLineEdit;

// The entry pane of an ODBC data source: DSN, user name and password. Like
// the server pane it tells its dialog after every change whether enough is
// filled in to try a connection.
class ccDEZ_ODBCConnect : public QWidget {
    Q_OBJECT
public:
    using stLabel = IndexedLabel;

    explicit ccDEZ_ODBCConnect(QWidget *parent = nullptr);

    QLineEdit *txtDSN() const { return m_txtDSN; }
    QLineEdit *txtUser() const { return m_txtUser; }
    QLineEdit *txtPass() const { return m_txtPass; }
    // Members 0 (DSN), 2 (user) and 3 (password); nullptr for the others.
    stLabel *label(int index) const { return IndexedLabel::Member(m_labels, index); }

    // Raises ConnectOK: a DSN text naming both "UID" and "PWD" (any case,
    // anywhere) carries its own credentials; otherwise all three fields must
    // be non-empty.
    void TestCanConnect();
    void Event_Open();

signals:
    void ConnectOK(bool ok);

private:
    QLineEdit *m_txtDSN = nullptr;
    QLineEdit *m_txtUser = nullptr;
    QLineEdit *m_txtPass = nullptr;
    QList<stLabel *> m_labels;
};
