#pragma once

#include <QDialog>

class QComboBox;
class ccOKCancel;

// Chooses the design page's sheet among the common paper sizes, in points
// and upright; the caller keeps the page's orientation and applies the size.
class dlgPaperSize : public QDialog {
    Q_OBJECT
public:
    explicit dlgPaperSize(QWidget *parent = nullptr);

    // Preselects the size that matches width × height (either way round),
    // runs the dialog modally and, after OK, writes the chosen sheet back
    // (width the shorter side) and returns true. Cancel and the close box
    // leave the arguments as they came.
    bool Display(double &width, double &height);

    QComboBox *pmSize() const { return m_pmSize; }
    ccOKCancel *ccOKCancel1() const { return m_ccOKCancel1; }

    // The sizes offered: name and upright size in points.
    struct Size {
        QString name;
        double width;
        double height;
    };
    static QList<Size> Sizes();

private:
    QComboBox *m_pmSize;
    ccOKCancel *m_ccOKCancel1;
    bool m_save = false;
};
