/*
 * Paints a sunken frame with one centred picture inside it. The setters only store their value and
 * ask for a repaint; the picture's place is worked out afresh at each paint, so it follows the
 * widget's size.
 */
#include "reports/designer/controls/ImageWell.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
constexpr int kInset = 4;  // the frame and a little room inside it
}

ImageWell::ImageWell(QWidget *parent)
    : QWidget(parent)
{
}

void ImageWell::SetImage(const QImage &image)
{
    m_image = image;
    update();
}

void ImageWell::SetScaleToFit(bool fit)
{
    m_fit = fit;
    update();
}

QRect ImageWell::PictureRect() const
{
    if (m_image.isNull())
        return QRect();
    const QRect area = rect().adjusted(kInset, kInset, -kInset, -kInset);
    QSize size = m_image.size();
    // In a 108 × 58 well the area is 100 × 50, so a 200 × 50 picture becomes 100 × 25. The 1 × 1
    // minimum keeps the target size positive in a well smaller than its insets.
    if (m_fit && (size.width() > area.width() || size.height() > area.height()))
        size = size.scaled(area.size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    return r;
}

void ImageWell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
    if (m_image.isNull())
        return;
    p.setClipRect(rect().adjusted(kInset, kInset, -kInset, -kInset));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), m_image);
}
