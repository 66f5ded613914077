/*
 * Keeps one layout with its decoded pictures and paints them straight onto the widget. ShowCapture
 * and ShowNothing replace that state and ask for an update. The paint event that follows fills the
 * background around the centred capture and lets ImageComposer draw the inside.
 */
#include "browser/screenshots/CaptureView.h"

#include "platform/GraphicsSurface.h"

#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QStyle>

CaptureView::CaptureView(QWidget *parent) : QLabel(parent)
{
    // The view paints every pixel itself (the window's background around the
    // capture), so the window is not painted beneath it first at each step.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptureView::ShowCapture(const ImageComposer::Layout &layout, const QVector<QImage> &pictures)
{
    if (layout.Width <= 0 || layout.Height <= 0) {
        ShowNothing();
        return;
    }
    // Only the area either capture covers needs painting again.
    const QRect before = ShowsCapture() ? CaptureRect() : rect();
    // The old rectangle has to be taken before this line, as CaptureRect reads m_layout and gives
    // the new one from here on.
    m_layout = layout;
    m_pictures = pictures;
    update(before.united(CaptureRect()));
}

void CaptureView::ShowNothing()
{
    const bool had = ShowsCapture();
    m_layout = ImageComposer::Layout();
    m_pictures.clear();
    clear();
    if (had)
        update();
}

QRect CaptureView::CaptureRect() const
{
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, QSize(m_layout.Width, m_layout.Height),
                               contentsRect());
}

void CaptureView::paintEvent(QPaintEvent *event)
{
    const QRect area = ShowsCapture() ? CaptureRect() : QRect();
    {
        // The block ends this painter before QLabel::paintEvent or the second QPainter opens the
        // widget, which takes one active painter at a time.
        QPainter background(this);
        const QBrush brush = palette().brush(backgroundRole());
        for (const QRect &r : event->region() - QRegion(area))
            background.fillRect(r, brush);
    }
    if (!ShowsCapture()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.translate(area.topLeft());
    GraphicsSurface surface(&painter, area.width(), area.height());
    ImageComposer::Paint(
        surface, m_layout,
        [this](int index, const QSize &) {
            // Pictures lie by placement but are asked for by set index: with the second file shown
            // alone, index 1 is found at place 0.
            for (qsizetype i = 0; i < m_layout.Placements.size(); ++i)
                if (m_layout.Placements[i].Index == index)
                    return m_pictures.value(i);
            return QImage();
        },
        area.width(), area.height());
}
