#pragma once

#include <QWidget>

class QScrollBar;
class ccScroller;
class itrDynamicRows;

// The scrolling list of the run-time parameter prompt: the row pane
// (ccScroller) and a vertical scroll bar along the right edge, shown only
// while the rows are taller than the list. A row the focus moves into is
// scrolled into view.
class ccDynamicList : public QWidget {
    Q_OBJECT
public:
    explicit ccDynamicList(QWidget *parent = nullptr);
    ~ccDynamicList() override;

    QScrollBar *vScroll() const { return m_vScroll; }
    ccScroller *ccScroller1() const { return m_scroller; }

    void AppendRow(itrDynamicRows *row);
    // Leaves the list as it is: rows stay until the prompt closes.
    void DeleteAllRows() {}
    void Save();
    bool Validate();

    // The wheel: `deltaY` lines, positive moving the rows up. Never reported
    // as handled.
    bool MouseWheel(int x, int y, int deltaX, int deltaY);

signals:
    // After every re-evaluation of the scroll bar.
    void ListResized();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void vScroll_ValueChanged();
    void ccScroller1_ListResized();
    void Handle_ListResize();
    // Scrolls the row that holds `focused` into view (the control itself,
    // when the row is taller than the list).
    void ShowFocused(QWidget *focused);

    QScrollBar *m_vScroll;
    ccScroller *m_scroller;
};
