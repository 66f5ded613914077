#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class ccOKCancel;

// The page-margins dialog: four margins in points, edited as text. It knows
// nothing of the canvas or undo; its caller applies what Display returns.
class dlgMargins : public QDialog {
    Q_OBJECT
public:
    explicit dlgMargins(QWidget *parent = nullptr);

    // Shows the four values (one decimal), runs the dialog modally and, after
    // an accepted OK, writes the edited values back and returns true. Cancel
    // and the close box leave the arguments as they came.
    bool Display(double &left, double &right, double &top, double &bottom);
    // OK refuses a field that is empty or blank, telling the user and
    // focusing the first such field; any other text passes.
    bool Validate();

    bool bSave = false;

    QLineEdit *txtLeft() const { return m_txtLeft; }
    QLineEdit *txtRight() const { return m_txtRight; }
    QLineEdit *txtTop() const { return m_txtTop; }
    QLineEdit *txtBottom() const { return m_txtBottom; }
    ccOKCancel *ccOKCancel1() const { return m_ccOKCancel1; }

private:
    void ccOKCancel1_CancelClicked();
    void ccOKCancel1_OKClicked();

    ccOKCancel *m_ccOKCancel1;
    QLineEdit *m_txtLeft;
    QLineEdit *m_txtRight;
    QLineEdit *m_txtTop;
    QLineEdit *m_txtBottom;
};
