#pragma once

#include "reports/data/DID_UdadezodEro/DBWrapper.h"

#include <QDialog>
#include <QRadioButton>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class WindowLayout;
class ccDEZ_ODBCConnect;
class ccDEZ_ServerConnect;

// The report designer's database connection dialog. Each connection request
// makes a new one and calls Connect once: an SQLite connection string opens
// its file without showing the window; anything else (an empty string
// included) fills the window in and shows it modally. Only SQLite connects in
// this system: the other kinds load into their panes from strings and
// favourites, but their buttons stay disabled and no connection is made.
//
// Favourites live in the designer preference "ConnectionFavorites" as
// name "," connection string entries joined by "||". A connection string
// never carries a password, so neither does a favourite; the password typed
// into a pane stays in the window and in the connection made from it.
class winDBConnection : public QDialog {
    Q_OBJECT
public:
    // The kind buttons' member class: a radio button that knows its index.
    class rbConnectionTypeButton : public QRadioButton {
    public:
        rbConnectionTypeButton(int index, const QString &caption, QWidget *parent)
            : QRadioButton(caption, parent), Index(index)
        {
        }
        const int Index;
    };

    explicit winDBConnection(QWidget *parent = nullptr);
    ~winDBConnection() override;

    // The connection made from `connection` (a connection string, or empty),
    // or nullptr when the user cancelled or nothing could be opened.
    DID_UdadezodEro::DBWrapperRef Connect(const QString &connection);

    // ---- controls ----
    ccDEZ_ODBCConnect *ODBCHostCC() const { return m_ODBCHostCC; }
    ccDEZ_ServerConnect *HostCC() const { return m_HostCC; }
    QPushButton *pbCancel() const { return m_pbCancel; }
    QPushButton *pbConnect() const { return m_pbConnect; }
    // Index 0 SQLite, 1 CubeSQL, 2 PostgreSQL, 3 ODBC, 4 MySQL, 5 Informix.
    QRadioButton *rbConnectionType(int index) const;
    QFrame *Separator1() const { return m_Separator1; }
    QComboBox *pmFavorites() const { return m_pmFavorites; }
    QLabel *Label1() const { return m_Label1; }
    QFrame *Separator2() const { return m_Separator2; }
    QToolButton *bbAddFavorite() const { return m_bbAddFavorite; }
    QToolButton *bbDeleteFavorite() const { return m_bbDeleteFavorite; }
    QCheckBox *cbAddToFavorites() const { return m_cbAddToFavorites; }
    // Shown in the check box's place while a kind that cannot connect here
    // is chosen, so the user sees why Connect stays disabled.
    QLabel *lblNotSupported() const { return m_lblNotSupported; }

    // ---- handlers (the controls' events call them; code may too) ----
    void ODBCHostCC_ConnectOK(bool ok);
    void HostCC_ConnectOK(bool ok);
    void pbCancel_Action();
    void pbConnect_Action();
    void rbConnectionType_Action(QRadioButton *button);
    void rbConnectionType_Open(QRadioButton *button);
    void pmFavorites_Change();
    void bbAddFavorite_Action();
    void bbDeleteFavorite_Action();
    void Event_Open();
    void Event_Close();

    // ---- the dialog's own operations ----
    // The connection string of the present entries (never a password).
    QString BuildConnectionString() const;
    // Puts a connection string's kind and fields into the controls; an
    // SQLite string also makes and checks its connection.
    void LoadConnectionString(const QString &connection);
    void CheckConnection(bool confirmed);
    void EnableConnect(bool ok);
    void ClearEntry();
    void AddFavorite();
    void LoadFavorites();

    // Selects a kind button from code, running its handler as a click does.
    void SelectKind(int index);
    // Selects a favourite row from code (-1: none), running the pop-up's
    // change handling even when the row was already selected.
    void SetFavoriteIndex(int index);

    bool Cancelled = false;
    bool LoadingFavorite = false;
    // How long opening the file waits for another program's lock: the
    // dialog opens it on the main thread.
    int LockWaitMs = 250;
    DID_UdadezodEro::DBWrapperRef oDBWrapper;

    // The settings' name of the favourites.
    static QString FavoritesPreference() { return QStringLiteral("ConnectionFavorites"); }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Ends the dialog, shown or not; the close handling runs once.
    void closeWindow();
    // The first selected kind button's index, -1 for none.
    int selectedKind() const;
    // Code changes the height of a window the user cannot resize; the
    // bottom row follows the bottom edge.
    void setHeight(int height);
    void showPane(QWidget *pane, int top);
    void hidePane(QWidget *pane, int top);

    ccDEZ_ODBCConnect *m_ODBCHostCC = nullptr;
    ccDEZ_ServerConnect *m_HostCC = nullptr;
    QPushButton *m_pbCancel = nullptr;
    QPushButton *m_pbConnect = nullptr;
    std::array<rbConnectionTypeButton *, 6> m_kinds{};
    QFrame *m_Separator1 = nullptr;
    QComboBox *m_pmFavorites = nullptr;
    QLabel *m_Label1 = nullptr;
    QFrame *m_Separator2 = nullptr;
    QToolButton *m_bbAddFavorite = nullptr;
    QToolButton *m_bbDeleteFavorite = nullptr;
    QCheckBox *m_cbAddToFavorites = nullptr;
    QLabel *m_lblNotSupported = nullptr;
    WindowLayout *m_layout = nullptr;
    bool m_closed = false;
};
