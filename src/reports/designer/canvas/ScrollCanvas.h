#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class SCScrollBar;

// A drawing surface that shows a content area (the extent) larger than
// itself through a scrolled view. Two separate scroll bars beside it in the
// same window drive it; it finds them by their control names when it opens,
// so the layout decides which bars belong to which canvas. A content point
// (cx, cy) shows at (cx + xOrigin, cy + yOrigin).
class ScrollCanvas : public QWidget {
    Q_OBJECT

public:
    explicit ScrollCanvas(QWidget *parent = nullptr);

    int extentHeight = 0;
    int extentWidth = 0;
    // Non-owning: the window owns its controls, and either may go first.
    QPointer<SCScrollBar> hScrollBar;
    QString HScrollBarName;
    QPointer<SCScrollBar> vScrollBar;
    QString VScrollBarName;
    // Minus the scroll position: 0 or negative.
    int xOrigin = 0;
    int yOrigin = 0;

    // The framework's opening: binds the bars by name, sets them and raises
    // Open. Runs once, at the first showing, or earlier when a host calls it.
    void OpenControl();
    bool IsOpened() const { return m_opened; }

    // The wheel: deltas in pixels, positive towards the content's bottom and
    // right. Returns False: the wheel is not marked as handled.
    virtual bool MouseWheel(int x, int y, int deltaX, int deltaY);
    // The first control of `w` (any depth, in the window's order) whose name
    // equals `name`, letter case ignored; nullptr when none.
    virtual QWidget *FindControlByName(QWidget *w, const QString &name);
    // A bound bar moved: scroll to the bars' values (0 for an unbound bar).
    virtual void ScrollbarValueChanged();
    virtual void ScrollBy(int dx, int dy);
    virtual void ScrollTo(int x, int y);
    virtual void SetExtent(int width, int height);
    virtual void UpdateScrollBars();

protected:
    // Raised once at the end of the opening, after the bars are bound.
    virtual void Open() {}

    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_opened = false;
};
