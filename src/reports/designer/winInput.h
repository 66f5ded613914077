#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The designer's modal one-line input window. It has no close box: it ends
// only through OK or Cancel. OK with a field that is blank after trimming,
// while a warning was given, shows "Validation Error" with the warning and
// stays open.
class winInput : public QDialog {
    Q_OBJECT
public:
    winInput();

    // Shows the window modally and returns the field's text (untrimmed) when
    // it closes; bCancelled says how.
    QString GetInput(const QString &prompt, const QString &okCaption, const QString &cancelCaption,
        const QString &emptyWarning, bool password);

    QLineEdit *txtInput() const { return m_txtInput; }
    QLabel *lblPrompt() const { return m_lblPrompt; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    bool bCancelled = false;

private:
    void OK_Action();

    QLabel *m_lblPrompt = nullptr;
    QLineEdit *m_txtInput = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QString m_warning;
};
