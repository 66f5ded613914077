/*
 * Draws the navigation icons at run time instead of loading image files. Icon takes the name apart
 * (colour suffix, shape, number of triangles), collects the shape in one path on a 14 by 14 grid
 * and fills it in a single colour. Each call draws a new pixmap, and the caller chooses the
 * "_white" name, for which IsDarkMode gives the answer.
 */
#include "browser/shared/NavIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

void Triangle(QPainterPath &path, double x, double w, bool pointsRight)
{
    const double top = 2, bottom = 12, mid = 7;
    if (pointsRight) {
        path.moveTo(x, top);
        path.lineTo(x + w, mid);
        path.lineTo(x, bottom);
    } else {
        path.moveTo(x + w, top);
        path.lineTo(x, mid);
        path.lineTo(x + w, bottom);
    }
    path.closeSubpath();
}

}  // namespace

bool NavIcons::IsDarkMode()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so the window colour counts as dark in the lower half.
    return window.lightness() < 128;
}

QIcon NavIcons::Icon(const QString &name)
{
    QString base = name;
    const bool white = base.endsWith(QLatin1String("_white"));
    if (white)
        base.chop(6);
    QPainterPath path;
    if (base == QLatin1String("play_14") || base == QLatin1String("pause_14")) {
        // Play and pause sit in a ring, so they never pass for a step: the
        // step icons are bare triangles ending in a bar.
        QPainterPath ring;
        // The path's default odd-even fill leaves the inner circle hollow, and fills the play or
        // pause shape inside it again.
        ring.addEllipse(QPointF(7, 7), 6.5, 6.5);
        ring.addEllipse(QPointF(7, 7), 5.2, 5.2);
        path.addPath(ring);
        if (base == QLatin1String("play_14")) {
            path.moveTo(5.3, 4.2);
            path.lineTo(10.2, 7);
            path.lineTo(5.3, 9.8);
            path.closeSubpath();
        } else {
            path.addRect(4.6, 4.3, 1.8, 5.4);
            path.addRect(7.6, 4.3, 1.8, 5.4);
        }
    } else {
        const bool next = base.startsWith(QLatin1String("next_14"));
        if (!next && !base.startsWith(QLatin1String("back_14")))
            return QIcon();
        int count = 1;
        if (base.endsWith(QLatin1String("_faster")))
            count = 2;
        else if (base.endsWith(QLatin1String("_fastest")))
            count = 3;
        else if (base != QLatin1String("next_14") && base != QLatin1String("back_14"))
            return QIcon();
        // The triangles share 10.5 points whatever their number, 3.5 each for three. Pointing
        // right they span 1 to 11.5 with the bar after them; pointing left they span 2.5 to 13
        // with the bar before them.
        const double w = 10.5 / count;
        for (int i = 0; i < count; ++i)
            Triangle(path, (next ? 1 : 2.5) + i * w, w, next);
        // The bar the steps run up to.
        path.addRect(next ? 11.5 : 1, 2, 1.5, 10);
    }
    // 28 pixels at a ratio of 2 make 14 points, so the path's coordinates fit unscaled and stay
    // sharp on dense screens.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, white ? QColor(Qt::white) : QColor(0x30, 0x30, 0x30));
    painter.end();
    return QIcon(pixmap);
}
