#pragma once

#include <QTimer>
#include <QWidget>

// A small turning wheel for work of unknown length: it turns while shown.
class ProgressWheel : public QWidget {
    Q_OBJECT

public:
    explicit ProgressWheel(QWidget *parent = nullptr);

    // The spoke drawn darkest, 0 to 11; advances while the wheel is shown.
    int Step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
