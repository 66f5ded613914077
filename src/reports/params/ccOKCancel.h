#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

// The pair of closing buttons at the bottom right of the designer's dialogs:
// the left one is the cancel button (Escape presses it while it is shown),
// the right one the default button (Return and Enter press it). The pane only
// reports presses; the embedding window decides what they mean.
//
// The pane opens (OpenPane) once its window's controls exist: the window
// calls it at the end of building its controls, or the first showing does.
// Opening gives the buttons their localized captions and roles, replacing
// captions set before, and then raises Open. Captions set later stay.
//
// Return and Escape are taken by an event filter on the window, and only when
// no control took them first (a multi-line editor keeps its Return): Qt's
// default buttons work only inside a QDialog, and a QDialog's own Escape
// handling (reject) must not close a window whose handler decides otherwise.
class ccOKCancel : public QWidget {
    Q_OBJECT
public:
    explicit ccOKCancel(QWidget *parent = nullptr);

#define TB_REPORT_STRINGS_OWNER ccOKCancel
#include "reports/model/ReportStringAccessors.def"

    QString CancelButtonCaption() const;
    // An empty caption hides the cancel button, any other shows it.
    void SetCancelButtonCaption(const QString &caption);
    QString DefaultButtonCaption() const;
    // Never hides the default button.
    void SetDefaultButtonCaption(const QString &caption);

    QPushButton *pbLeft() const { return m_left; }
    QPushButton *pbRight() const { return m_right; }

    // Gives captions and roles, then raises Open; once only.
    void OpenPane();
    // Gives the focus to the first control after the pane in its window's
    // focus order (none: the focus stays where it is). For windows that make
    // the pane first: here push buttons take the focus, and such a window
    // would open on OK, what the user types going nowhere.
    void FocusFirstControl();
    bool IsOpen() const { return m_open; }

signals:
    void CancelClicked();
    void OKClicked();
    void Open();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pbLeft_Action();
    void pbRight_Action();
    void watchWindow();

    QPushButton *m_left;
    QPushButton *m_right;
    QWidget *m_watched = nullptr;
    bool m_open = false;
};
