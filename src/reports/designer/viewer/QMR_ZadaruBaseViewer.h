#pragma once

#include "reports/model/ModelTypes.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class GraphicsSurface;
class QPainter;
class QScrollBar;
class QTimer;

// Shows the first of its visible pages at its zoom, centred on a grey
// background when it fits the width and otherwise scrolled by two scroll bars
// its owner attaches; repaints coalesce through a 10 ms one-shot timer. A
// click reports the item under it; the wheel scrolls and never zooms.
class QMR_ZadaruBaseViewer : public QWidget {
    Q_OBJECT
public:
    explicit QMR_ZadaruBaseViewer(QWidget *parent = nullptr);
    ~QMR_ZadaruBaseViewer() override;

    double Scale() const { return m_dScale; }
    // Stores any value (no bounds) and schedules a repaint, unless the value
    // is (almost) the present one.
    void SetScale(double value);

    const std::vector<std::shared_ptr<QMR_Zadaru::IPage>> &VisiblePages() const { return m_aroVisiblePage; }
    // Replaces the list; schedules no repaint (the caller calls Update).
    virtual void SetVisiblePages(const std::vector<std::shared_ptr<QMR_Zadaru::IPage>> &pages);

    // The transform of the last paint or click; nullptr before either.
    std::shared_ptr<QMR_Zadaru::View> View() const { return m_oPageView; }
    // The placed items of the first visible page under the point (control
    // pixels), groups before their children. Builds the page view when no
    // paint has yet; a scale of 0 or NaN hits nothing.
    virtual QMR_Zadaru::ItemList ItemsAtPoint(int x, int y);

    QScrollBar *HorizontalScrollbar() const { return m_hScroll; }
    QScrollBar *VerticalScrollbar() const { return m_vScroll; }
    // Makes the bar a hidden child of the viewer, driven from the next paint
    // on; the bar it replaces keeps its place and state.
    void SetHorizontalScrollbar(QScrollBar *bar);
    void SetVerticalScrollbar(QScrollBar *bar);

    qint64 ScrollX() const { return m_iScrollX; }
    qint64 ScrollY() const { return m_iScrollY; }
    double LayoutWidth() const;
    double LayoutHeight() const;
    qint64 ViewWidth() const;
    qint64 ViewHeight() const;
    // Paints done so far (for the coalescing of repaints).
    int PaintCount() const { return m_paintCount; }

    // Asked first on every wheel turn with the position and the deltas
    // (positive scrolls down or right); true means handled, and the viewer
    // then does not scroll.
    std::function<bool(int x, int y, int deltaX, int deltaY)> MouseWheel;

signals:
    void Open();
    void Paint(GraphicsSurface *surface);
    void ObjectSelected(QMR_Zadaru::ItemRef item, std::shared_ptr<QMR_Zadaru::GroupItem> group);

public:
    // Schedules one repaint in 10 ms; repeated calls meanwhile add nothing.
    // Nothing before the viewer has been shown.
    virtual void Update();

protected:
    virtual void Handle_MouseHit(int x, int y);
    // What a paint failure is reported once for.
    virtual const void *FailureKey() const;

    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void LayoutSize(double &width, double &height) const;
    std::shared_ptr<QMR_Zadaru::View> BuildPageView() const;
    void Render(GraphicsSurface &g, QPainter &painter);
    void RenderSinglePage(QPainter &painter, const std::shared_ptr<QMR_Zadaru::IPage> &page);
    void UpdateTimer_Action();
    void UpdateHorizontalScrollbar();
    void UpdateVerticalScrollbar();
    void UpdateScrollbarPosition(QScrollBar *bar, int left, int top, int width, int height);
    void UpdateScrollbarValues(QScrollBar *bar, bool enabled, int value, int maximum);
    void ScrollbarValueChanged(qint64 &offset, int value);
    void Attach(QPointer<QScrollBar> &slot, QScrollBar *bar, qint64 &offset);

    std::vector<std::shared_ptr<QMR_Zadaru::IPage>> m_aroVisiblePage;
    double m_dScale = 1.0;
    QPointer<QScrollBar> m_hScroll;
    qint64 m_iScrollX = 0;
    qint64 m_iScrollY = 0;
    std::shared_ptr<QMR_Zadaru::View> m_oPageView;
    QTimer *m_tmrUpdate = nullptr;
    QPointer<QScrollBar> m_vScroll;
    bool m_opened = false;
    bool m_painting = false;
    int m_paintCount = 0;
    const void *m_failureReported = nullptr;
};
