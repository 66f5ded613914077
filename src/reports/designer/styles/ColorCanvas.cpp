/*
 * Fills the widget with cColor and, on a mouse press, hands cColor by reference to the picker,
 * schedules a repaint and then calls MouseDown, so the handler already sees the new colour. The
 * picker is a single static function object shared by the swatches, so SetPicker changes it for
 * all of them at once.
 */
#include "reports/designer/styles/ColorCanvas.h"

#include "platform/GraphicsSurface.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace {

ColorCanvas::Picker &picker()
{
    static ColorCanvas::Picker p;
    return p;
}

bool platformPicker(Color &color, const QString &prompt, QWidget *parent)
{
    const QColor chosen = QColorDialog::getColor(color.ToQColor(), parent, prompt, QColorDialog::ShowAlphaChannel);
    // An invalid colour is how the dialog reports a cancel; returning here leaves the caller's
    // colour as it was.
    if (!chosen.isValid())
        return false;
    color = Color::FromQColor(chosen);
    return true;
}

}  // namespace

ColorCanvas::ColorCanvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ColorCanvas::SetPicker(Picker p)
{
    picker() = std::move(p);
}

void ColorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsSurface g(&painter, width(), height());
    g.SetForeColor(cColor.ToQColor());
    g.FillRect(0, 0, g.Width(), g.Height());
}

void ColorCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Whether the user confirmed does not matter: the owner refreshes from
    // cColor either way.
    if (picker())
        picker()(cColor, QStringLiteral("Select a Color"), this);
    else
        platformPicker(cColor, QStringLiteral("Select a Color"), this);
    update();
    m_lastClickResult = MouseDown ? MouseDown(at.x(), at.y()) : false;
    event->accept();
}
