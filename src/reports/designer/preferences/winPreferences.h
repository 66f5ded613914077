#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class WindowLayout;
class ccOKCancel;

// The report designer's preferences: field sorting and the mail server. The
// window keeps no copy of the settings: each control shows its entry of the
// designer preference store when the window opens and writes it back to the
// store's table at every change the user makes (showing an entry stores
// nothing). OK writes the store's file and closes; a failed write is shown
// and the window stays open, so OK can try again. Cancel closes and takes
// nothing back. The store must have read its table before the window opens.
class winPreferences : public QDialog {
    Q_OBJECT
public:
    explicit winPreferences(QWidget *parent = nullptr);

    QCheckBox *chkSortDBColumns = nullptr;
    ccOKCancel *ccOKCancelInstance = nullptr;
    QGroupBox *grpEmailSettings = nullptr;
    QCheckBox *chkUseSecureConnection = nullptr;
    QComboBox *pmConnectionType = nullptr;
    QLineEdit *txtServerPassword = nullptr;
    QLineEdit *txtServerUserName = nullptr;
    QLineEdit *txtServerPort = nullptr;
    QLineEdit *txtServerAddress = nullptr;
    QLabel *lblEmailConnectionType = nullptr;
    QLabel *lblEmailPassword = nullptr;
    QLabel *lblEmailUsername = nullptr;
    QLabel *lblEmailPort = nullptr;
    QLabel *lblEmailServer = nullptr;

    // The password field's text as the store keeps it: Base64 of its UTF-8
    // bytes in lines of at most 76 characters, broken by line feeds.
    static QString EncodePassword(const QString &password);
    // Any line breaks (and other characters outside the alphabet) ignored.
    static QString DecodePassword(const QString &stored);

private:
    void chkSortDBColumns_Open();
    void chkSortDBColumns_Action();
    void chkUseSecureConnection_Open();
    void chkUseSecureConnection_Action();
    void pmConnectionType_Open();
    void pmConnectionType_Change();
    void txtServerAddress_Open();
    void txtServerAddress_TextChange();
    void txtServerPort_Open();
    void txtServerPort_TextChange();
    void txtServerUserName_Open();
    void txtServerUserName_TextChange();
    void txtServerPassword_Open();
    void txtServerPassword_TextChange();
    void ccOKCancelInstance_OKClicked();
    void ccOKCancelInstance_CancelClicked();

    WindowLayout *m_layout;
};
