/*
 * Paints the first visible page and turns mouse positions back into page positions through one
 * shared transform, m_oPageView. A paint places and ranges the scroll bars first, because the
 * transform depends on their offsets, then fills the background, draws the page clipped to its
 * sheet and finishes with the frame. The offsets m_iScrollX and m_iScrollY are written by the
 * bars' valueChanged signal and read back by the next paint. Other changes go through Update and
 * its timer, which exists only after the first show.
 */
#include "reports/designer/viewer/QMR_ZadaruBaseViewer.h"

#include "platform/GraphicsSurface.h"
#include "platform/ScopeGuard.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/model/GroupItem.h"
#include "reports/model/IPage.h"
#include "reports/model/IPlaced.h"
#include "reports/model/Item.h"
#include "reports/model/Page.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/View.h"
#include "reports/model/renderers/GraphicsRenderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <exception>

namespace {

const QColor kBackground(0x7F, 0x7F, 0x7F);
const QColor kLightGrey(0xC5, 0xC5, 0xC5);

// Offsets and layout sizes are 64-bit but a scroll bar holds an int; a value out of range stops at
// the limit instead of wrapping to a wrong sign.
int ClampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

}  // namespace

QMR_ZadaruBaseViewer::QMR_ZadaruBaseViewer(QWidget *parent) : QWidget(parent)
{
    // Qt no longer erases the background before a paint, so Render has to fill the whole area
    // before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QMR_ZadaruBaseViewer::~QMR_ZadaruBaseViewer() = default;

void QMR_ZadaruBaseViewer::SetScale(double value)
{
    if (QMR_Zadaru::Item::AlmostEqual(value, m_dScale))
        return;
    m_dScale = value;
    Update();
}

void QMR_ZadaruBaseViewer::SetVisiblePages(const std::vector<std::shared_ptr<QMR_Zadaru::IPage>> &pages)
{
    m_aroVisiblePage = pages;
}

// Takes the largest width and height over the whole list, not their sum. A page 600 wide at scale
// 1.5 gives 900, plus the margin 910.
void QMR_ZadaruBaseViewer::LayoutSize(double &width, double &height) const
{
    width = 0;
    height = 0;
    if (m_aroVisiblePage.empty())
        return;
    for (const auto &page : m_aroVisiblePage) {
        if (!page)
            continue;
        // A side that does not convert counts as nothing.
        width = std::max(width, double(TryToInt64(std::ceil(page->Width() * m_dScale)).value_or(0)));
        height = std::max(height, double(TryToInt64(std::ceil(page->Height() * m_dScale)).value_or(0)));
    }
    // The margin matches the 10 pixels BuildPageView keeps to the left of and above the page. An
    // empty list has returned before this and stays 0 by 0.
    width += 10;
    height += 10;
}

double QMR_ZadaruBaseViewer::LayoutWidth() const
{
    double w, h;
    LayoutSize(w, h);
    return w;
}

double QMR_ZadaruBaseViewer::LayoutHeight() const
{
    double w, h;
    LayoutSize(w, h);
    return h;
}

// The visible width ends where an attached vertical bar begins, so the result is current only once
// that bar has been placed.
qint64 QMR_ZadaruBaseViewer::ViewWidth() const
{
    // The bars are children: their left is already relative to the viewer.
    return m_vScroll ? m_vScroll->x() : width();
}

qint64 QMR_ZadaruBaseViewer::ViewHeight() const
{
    return m_hScroll ? m_hScroll->y() : height();
}

std::shared_ptr<QMR_Zadaru::View> QMR_ZadaruBaseViewer::BuildPageView() const
{
    auto view = std::make_shared<QMR_Zadaru::View>();
    const double lw = LayoutWidth();
    const double vw = double(ViewWidth());
    // Centres the layout but keeps at least 10 pixels on the left: a view of 800 and a layout of
    // 610 give 400 - 305 = 95, while a view of 620 would give 5 and gets 10.
    if (vw >= lw)
        view->ViewLeft = TryToInt64(std::trunc(std::max(vw / 2 - lw / 2, 10.0) - double(m_iScrollX))).value_or(10);
    else
        view->ViewLeft = 10 - m_iScrollX;
    // There is no vertical centring; a page shorter than the view stays at the top.
    view->ViewTop = 10 - m_iScrollY;
    view->Scale = m_dScale;
    return view;
}

QMR_Zadaru::ItemList QMR_ZadaruBaseViewer::ItemsAtPoint(int x, int y)
{
    QMR_Zadaru::ItemList result;
    if (m_aroVisiblePage.empty() || !m_aroVisiblePage.front())
        return result;
    // The transform of the last paint is reused, so the point is tested against what is on screen
    // even while a change of scale still waits for its repaint.
    if (!m_oPageView)
        m_oPageView = BuildPageView();
    // Both comparisons are false for NaN as well as for 0, so this form catches the two together;
    // a negative scale passes.
    if (!(m_oPageView->Scale > 0) && !(m_oPageView->Scale < 0))
        return result;
    const double px = m_oPageView->XFromViewX(x);
    const double py = m_oPageView->YFromViewY(y);
    for (const auto &item : QMR_Zadaru::ItemsAtPoint(m_aroVisiblePage.front(), px, py))
        if (dynamic_cast<QMR_Zadaru::IPlaced *>(item.get()))
            result.push_back(item);
    return result;
}

void QMR_ZadaruBaseViewer::SetHorizontalScrollbar(QScrollBar *bar)
{
    Attach(m_hScroll, bar, m_iScrollX);
}

void QMR_ZadaruBaseViewer::SetVerticalScrollbar(QScrollBar *bar)
{
    Attach(m_vScroll, bar, m_iScrollY);
}

// The offset is a member of this viewer, so the lambda may hold it by reference: the connection
// has the viewer as its context and ends with it. A null bar only detaches the present one.
void QMR_ZadaruBaseViewer::Attach(QPointer<QScrollBar> &slot, QScrollBar *bar, qint64 &offset)
{
    if (slot.data() == bar)
        return;
    // Otherwise the replaced bar would go on writing the same offset as its successor.
    if (slot)
        disconnect(slot, &QScrollBar::valueChanged, this, nullptr);
    slot = bar;
    if (!bar)
        return;
    bar->setParent(this);
    // The bar is shown by the first paint that has given it a place and a range.
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this, &offset](int value) { ScrollbarValueChanged(offset, value); });
}

// Stores the offset before painting, since the paint builds its transform from it. Outside a paint
// the repaint is immediate, so the page follows the bar without the timer's delay.
void QMR_ZadaruBaseViewer::ScrollbarValueChanged(qint64 &offset, int value)
{
    offset = value;
    // A value written by a paint's own update must not paint again inside it.
    if (m_painting)
        Update();
    else
        repaint();
}

void QMR_ZadaruBaseViewer::UpdateScrollbarPosition(QScrollBar *bar, int left, int top, int width, int height)
{
    const QRect wanted(left, top, width, height);
    if (bar->geometry() != wanted)
        bar->setGeometry(wanted);
}

// Shrinking the range can move the offset too. With the bar at 300 and a new maximum of 200,
// setMaximum pulls the bar to 200 and its signal stores 200 as the offset; setValue(300) is then
// clamped to 200 and changes nothing. The page is drawn after this, at the new offset.
void QMR_ZadaruBaseViewer::UpdateScrollbarValues(QScrollBar *bar, bool enabled, int value, int maximum)
{
    // The range first: a bar clamps a new value to its old range.
    if (bar->maximum() != maximum)
        bar->setMaximum(maximum);
    if (bar->value() != value)
        bar->setValue(value);
    if (bar->isEnabled() != enabled)
        bar->setEnabled(enabled);
}

void QMR_ZadaruBaseViewer::UpdateHorizontalScrollbar()
{
    QScrollBar *bar = m_hScroll;
    if (!bar)
        return;
    const int h = bar->height();
    // One pixel on each side is left for the frame. At width 500 with a vertical bar 16 wide this
    // gives 482: the bar runs from 1 to 483, where the vertical one begins.
    const int w = width() - 2 - (m_vScroll ? m_vScroll->width() : 0);
    UpdateScrollbarPosition(bar, 1, height() - h - 1, w, h);
    const qint64 layout = qint64(LayoutWidth());
    const qint64 view = ViewWidth();
    if (view < layout) {
        // The extra 10 shows the margin beyond the page at full scroll. A layout of 910 in a view
        // of 500 gives 420; the page then starts at 10 - 420 = -410 and, being 900 wide, ends at
        // 490.
        UpdateScrollbarValues(bar, true, ClampToInt(m_iScrollX), ClampToInt(layout - ViewWidth() + 10));
    } else {
        // A page that fits must not keep an old offset, or it would be drawn off centre. The bar
        // stays visible but disabled.
        if (m_iScrollX != 0) {
            m_iScrollX = 0;
            Update();
        }
        UpdateScrollbarValues(bar, false, 0, 0);
    }
    if (!bar->isVisible())
        bar->show();
}

void QMR_ZadaruBaseViewer::UpdateVerticalScrollbar()
{
    QScrollBar *bar = m_vScroll;
    if (!bar)
        return;
    const int w = bar->width();
    // Stops above the horizontal bar, which leaves the corner between the two free for the square
    // Render fills.
    const int h = height() - 2 - (m_hScroll ? m_hScroll->height() : 0);
    UpdateScrollbarPosition(bar, width() - w - 1, 1, w, h);
    const qint64 layout = qint64(LayoutHeight());
    const qint64 view = ViewHeight();
    if (view < layout) {
        UpdateScrollbarValues(bar, true, ClampToInt(m_iScrollY), ClampToInt(layout - ViewHeight() + 10));
    } else {
        if (m_iScrollY != 0) {
            m_iScrollY = 0;
            Update();
        }
        UpdateScrollbarValues(bar, false, 0, 0);
    }
    if (!bar->isVisible())
        bar->show();
}

void QMR_ZadaruBaseViewer::Update()
{
    // A running timer is not restarted, so a steady stream of calls cannot keep pushing the
    // repaint back.
    if (m_tmrUpdate && !m_tmrUpdate->isActive())
        m_tmrUpdate->start();
}

void QMR_ZadaruBaseViewer::UpdateTimer_Action()
{
    m_tmrUpdate->stop();
    // The attached bars repaint themselves whenever their state changes.
    // Painted again with every page they took about a third of a page
    // paint: each fill of a tall bar is split across the raster engine's
    // pool threads, and the main thread waits for them.
    QRegion region(rect());
    // A bar's geometry is in the viewer's coordinates only while it is the viewer's child, and a
    // hidden bar covers nothing, so in either other case the area is painted.
    for (QScrollBar *bar : {m_hScroll.data(), m_vScroll.data()})
        if (bar && bar->parentWidget() == this && bar->isVisible())
            region -= bar->geometry();
    repaint(region);
}

void QMR_ZadaruBaseViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows neither create a second timer nor emit Open again. The timer is ready before the
    // signal, so a handler of Open can already call Update.
    if (m_opened)
        return;
    m_opened = true;
    m_tmrUpdate = new QTimer(this);
    m_tmrUpdate->setSingleShot(true);
    m_tmrUpdate->setInterval(10);
    connect(m_tmrUpdate, &QTimer::timeout, this, &QMR_ZadaruBaseViewer::UpdateTimer_Action);
    emit Open();
}

// The address serves only as an identity to compare with the last reported one; it is never read
// through.
const void *QMR_ZadaruBaseViewer::FailureKey() const
{
    return m_aroVisiblePage.empty() ? nullptr : m_aroVisiblePage.front().get();
}

void QMR_ZadaruBaseViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsSurface g(&painter, width(), height());
    // Tells ScrollbarValueChanged that a bar's signal comes from within this paint.
    m_painting = true;
    Render(g, painter);
    m_painting = false;
    ++m_paintCount;
}

void QMR_ZadaruBaseViewer::Render(GraphicsSurface &g, QPainter &painter)
{
    // The vertical bar goes first because the horizontal update measures the view up to the
    // vertical bar's left edge.
    UpdateVerticalScrollbar();
    UpdateHorizontalScrollbar();
    g.SetForeColor(kBackground);
    g.FillRect(0, 0, width(), height());
    // Covers the page and the handlers of Paint, so that a failure in either does not leave the
    // paint event and the corner and frame below are still drawn.
    try {
        if (!m_aroVisiblePage.empty())
            RenderSinglePage(painter, m_aroVisiblePage.front());
        emit Paint(&g);
    } catch (const std::exception &e) {
        // A broken document would otherwise fail again at every repaint.
        if (m_failureReported != FailureKey()) {
            m_failureReported = FailureKey();
            SystemLog::Write(QStringLiteral("Report page not drawn: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Neither bar covers the corner where they meet, and the page may have been drawn into it.
    if (m_hScroll && m_vScroll && m_hScroll->isVisible() && m_vScroll->isVisible()) {
        const int x = m_vScroll->x();
        const int y = m_hScroll->y();
        g.SetForeColor(kLightGrey);
        g.FillRect(x, y, width() - x, height() - y);
    }
    g.SetForeColor(kLightGrey);
    g.SetPenSize(1);
    g.DrawRect(0, 0, width(), height());
}

void QMR_ZadaruBaseViewer::RenderSinglePage(QPainter &painter, const std::shared_ptr<QMR_Zadaru::IPage> &page)
{
    if (!page)
        return;
    // Built anew for each paint and kept, so that later hit tests use the transform of the page on
    // screen.
    m_oPageView = BuildPageView();
    // Print and PDF end at the paper's edge; the preview shows the same sheet,
    // so what lies past the page (a table wider than the paper) is cut off
    // there too, on the page's white box as the renderer fills it.
    const QMR_Zadaru::View &view = *m_oPageView;
    // Edges are rounded outwards to whole pixels so that a partly covered pixel stays inside the
    // clip: a right edge at 610.3 becomes 611.
    const double left = std::floor(view.ViewXFromX(0));
    const double top = std::floor(view.ViewYFromY(0));
    const QRectF sheet(left, top, std::ceil(view.ViewXFromX(page->Width())) - left,
                       std::ceil(view.ViewYFromY(page->Height())) - top);
    painter.save();
    // Runs on an exception too, so the frame is drawn without the page's clip. Being declared
    // before the surface and the renderer, it restores the painter after both are gone.
    const ScopeGuard restore([&painter] { painter.restore(); });
    painter.setClipRect(sheet.intersected(QRectF(rect())), Qt::IntersectClip);
    // A surface of its own, so that a failure midway leaves no clip or scale
    // behind for the frame.
    GraphicsSurface pageSurface(&painter, width(), height());
    QMR_Zadaru::GraphicsRenderer renderer(&pageSurface);
    QMR_Zadaru::Render(page, &renderer, view);
}

void QMR_ZadaruBaseViewer::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes Qt send the matching release here instead of offering the press to
    // the parent.
    event->accept();
}

void QMR_ZadaruBaseViewer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    Handle_MouseHit(p.x(), p.y());
}

// Works from the present scale and offsets, not from the last paint. At scale 1.5 with the page's
// left at 10, a click at x 160 gives (160 - 10) / 1.5 = 100; a quotient that does not convert ends
// the click without a signal.
void QMR_ZadaruBaseViewer::Handle_MouseHit(int x, int y)
{
    m_oPageView = BuildPageView();
    if (m_aroVisiblePage.empty())
        return;
    const auto px = TryToInt64(std::trunc((x - double(m_oPageView->ViewLeft)) / m_dScale));
    const auto py = TryToInt64(std::trunc((y - double(m_oPageView->ViewTop)) / m_dScale));
    if (!px || !py)
        return;
    // HitItem is called on Page, so any other kind of IPage reports no clicks here.
    auto page = std::dynamic_pointer_cast<QMR_Zadaru::Page>(m_aroVisiblePage.front());
    if (!page)
        return;
    std::shared_ptr<QMR_Zadaru::GroupItem> group;
    QMR_Zadaru::ItemRef item = page->HitItem(*px, *py, group);
    if (item || group)
        emit ObjectSelected(item, group);
}

void QMR_ZadaruBaseViewer::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas, as touchpads send them, are used as they are; otherwise a usual wheel notch of
    // 120 becomes 40 pixels. The sign is turned because Qt counts a turn away from the user as
    // positive, which has to scroll up.
    const QPoint delta = pixels.isNull() ? -event->angleDelta() / 3 : -pixels;
    const QPoint at = event->position().toPoint();
    if (MouseWheel && MouseWheel(at.x(), at.y(), delta.x(), delta.y()))
        return;
    // Setting the bar is enough: it clamps the value to its range, and its signal stores the
    // offset and repaints.
    if (delta.y() != 0 && m_vScroll && m_vScroll->isVisible())
        m_vScroll->setValue(m_vScroll->value() + delta.y());
    if (delta.x() != 0 && m_hScroll && m_hScroll->isVisible())
        m_hScroll->setValue(m_hScroll->value() + delta.x());
}
