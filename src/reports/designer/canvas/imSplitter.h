#pragma once

#include "platform/Color.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class GraphicsSurface;

// A thin bar between two panes: dragging it moves it along one axis and
// moves or resizes the controls attached on either side by the same
// distance. It can dock at either end of its travel. A bar lower than it is
// wide is horizontal (moves up and down); any other is vertical. Positions
// are in the parent's coordinates; only differences of the mouse's screen
// position are used.
class imSplitter : public QWidget {
    Q_OBJECT

public:
    enum imSplitterIs { DockedBefore = 0, DockedAfter = 1, NotDocked = 2 };

    explicit imSplitter(QWidget *parent = nullptr);

    // ---- settings ----
    bool DockAfter = true;  // kept for the layout; docking happens at both ends regardless
    int DockAfterSize = 40;
    bool DockBefore = true;
    int DockBeforeSize = 40;
    int DoubleClickAction = 0;  // 0 nothing, 1 dock before, 2 dock after
    bool HasBackColor = false;
    int MinAfterArea = 0;
    int MinBeforeArea = 0;

    Color BackColor() const { return mBackColor; }
    void SetBackColor(const Color &color) { mBackColor = color; }
    bool IsDocked() const { return mIsDocked; }
    imSplitterIs IsDockedPosition() const { return mIsDockedPosition; }
    bool IsHorizontalSplitter() const { return mIsHorizontal; }

    // ---- events: callbacks the owner may leave unset ----
    std::function<void(bool before)> Docked;
    std::function<void(int x, int y)> DoubleClick;
    std::function<void(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseDrag;
    std::function<void(int x, int y)> MouseUp;
    std::function<void()> OpenEvent;
    std::function<void(GraphicsSurface &g)> Paint;
    std::function<void(int left, int top)> SplitterMoved;
    std::function<void(bool wasBefore)> Undocked;

    // ---- operations ----
    // Before: the control's width (height) follows the bar; after: it moves
    // with the bar and keeps its far edge. The NoResize forms only move.
    void AddControl(QWidget *control, bool before);
    void AddControlNoResize(QWidget *control, bool before);
    void Dock(bool before);
    // A zero delta follows the mouse on that axis.
    void MoveSplitter(int dx, int dy);

    // The framework's opening: orientation and cursor, then Open. Runs once,
    // at the first showing or when a host calls it.
    void OpenControl();

    // The handlers of the bar's own mouse events, in parent-independent bar
    // coordinates; the Qt events call them.
    void HandleMouseDown(int x, int y);
    void HandleMouseDrag(int x, int y);
    void HandleMouseUp(int x, int y);
    void HandleDoubleClick(int x, int y);

protected:
    // The mouse's screen position; a test replaces it.
    virtual QPoint GlobalMousePosition() const;

    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    using ControlList = std::vector<QPointer<QWidget>>;
    void AdjustControls(const ControlList &controls, bool resize, bool after, int dx, int dy);
    int ParentWidth() const;
    int ParentHeight() const;

    ControlList CtrlArrayAfter;
    ControlList CtrlArrayAfterNoResize;
    ControlList CtrlArrayBefore;
    ControlList CtrlArrayBeforeNoResize;
    bool mIsHorizontal = false;
    int lastX = 0;
    int lastY = 0;
    Color mBackColor{192, 192, 192, 0};
    bool mIsDocked = false;
    imSplitterIs mIsDockedPosition = NotDocked;
    bool mOpened = false;
    bool mPressed = false;
};
