#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QPushButton;

// Where no system tray exists: a small window titled "Tarrowby Zizazoduvud" that
// holds the status menu's commands as buttons, in menu order. It does not count
// as an open window for the window flags, and closing it minimises it instead.
class tbStatusWindow : public QWidget {
    Q_OBJECT
public:
    // items: the status menu's rows, separators included.
    explicit tbStatusWindow(const QList<QAction *> &items, QWidget *parent = nullptr);

    QList<QPushButton *> Buttons() const { return m_buttons; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QList<QPushButton *> m_buttons;
};
