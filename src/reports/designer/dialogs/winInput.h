#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class ccOKCancel;

// The designer's modal one-line question: a bold prompt, an edit picture, a
// text field and the OK/Cancel pair. It has no close box: it ends only
// through OK or Cancel (Escape). One window per question.
class winInput : public QDialog {
    Q_OBJECT
public:
    explicit winInput(QWidget *parent = nullptr);

    // Applies the prompt, both captions (an empty Cancel caption hides that
    // button), the warning and the password mode, runs the window modally and
    // returns the field's text as it stands, untrimmed, however the window
    // ended; bCancelled tells OK from Cancel. OK with a blank field while a
    // warning is given shows "Validation Error" and the warning and stays.
    QString GetInput(const QString &prompt, const QString &okCaption, const QString &cancelCaption,
        const QString &noValueWarning, bool password);

    bool bCancelled = false;
    QString msNoValueWarning;
    // The field's whole text, kept on every change, typed or set in code.
    QString msReturnValue;

    QWidget *iconCvs() const { return m_iconCvs; }
    QLineEdit *txtInput() const { return m_txtInput; }
    QLabel *lblPrompt() const { return m_lblPrompt; }
    ccOKCancel *ccOKCancelInstance() const { return m_ccOKCancelInstance; }
    QPushButton *btnOK() const;
    QPushButton *btnCancel() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void iconCvs_Paint();
    void txtInput_TextChange();
    void ccOKCancelInstance_CancelClicked();
    void ccOKCancelInstance_OKClicked();

    QWidget *m_iconCvs = nullptr;
    QLineEdit *m_txtInput = nullptr;
    QLabel *m_lblPrompt = nullptr;
    ccOKCancel *m_ccOKCancelInstance = nullptr;
};
