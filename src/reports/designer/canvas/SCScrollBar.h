#pragma once

#include <QPointer>
#include <QScrollBar>

class ScrollCanvas;

// A scroll bar that drives a ScrollCanvas: each value change the user makes
// is reported to the canvas, while changes the canvas itself writes are not,
// so the canvas's own updates never loop back into its scrolling.
class SCScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit SCScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    QPointer<ScrollCanvas> client;  // non-owning; set by the canvas when it opens
    bool noReportChange = false;

    // Maximum, then value, without telling the client.
    virtual void SetValues(int value, int maximum);

protected:
    virtual void ValueChanged();
};
