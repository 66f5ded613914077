/*
 * Draws small pictures by name with QPainter and keeps them in a hash that lives as long as the
 * program. Picture looks a name up and calls draw only on a miss; a null result for an unknown
 * name is kept as well, so it is not tried again.
 */
#include "reports/designer/workspace/DesignerPictures.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace DesignerPictures {

namespace {

// Our own 16 x 16 artwork, drawn rather than loaded: each picture shows the
// kind of thing its row or button makes.
QPixmap draw(const QString &name)
{
    QPixmap picture(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x33, 0x33);
    const QColor fill(0x4a, 0x86, 0xc8);
    p.setPen(QPen(ink, 1.2));
    if (name == QLatin1String("picText.png")) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("T"));
    } else if (name == QLatin1String("picImage.png")) {
        // The frame is drawn before a brush is set and so stays hollow; the shapes after it are
        // filled.
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(fill);
        QPainterPath hill;
        hill.moveTo(2, 13);
        hill.lineTo(6.5, 7);
        hill.lineTo(9.5, 10.5);
        hill.lineTo(11.5, 8.5);
        hill.lineTo(14, 13);
        hill.closeSubpath();
        p.drawPath(hill);
        p.setBrush(QColor(0xf0, 0xc0, 0x30));
        p.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
    } else if (name == QLatin1String("picLine.png")) {
        p.setPen(QPen(ink, 1.8));
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
    } else if (name == QLatin1String("picRect.png")) {
        p.setBrush(fill);
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
    } else if (name == QLatin1String("picOval.png")) {
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
    } else if (name == QLatin1String("picBarcode.png")) {
        // Smoothing is switched off so that the bars keep hard edges on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        int x = 1;
        // Each bar is followed by a gap of one pixel, so the bars start at 1, 3, 6, 8, 10 and 14.
        // The next would start at 16, outside the picture, and the loop ends there.
        for (int width : {1, 2, 1, 1, 3, 1, 2, 1, 1, 2}) {
            p.fillRect(QRect(x, 2, width, 12), ink);
            x += width + 1;
            if (x > 14)
                break;
        }
    } else if (name == QLatin1String("picAdd.png") || name == QLatin1String("picDelete.png")) {
        p.setPen(QPen(ink, 2.0));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        // Both names share the horizontal stroke; only the plus gets the vertical one.
        if (name == QLatin1String("picAdd.png"))
            p.drawLine(QPointF(8, 3), QPointF(8, 13));
    } else {
        p.end();
        return QPixmap();
    }
    // Painting has to be finished before the pixmap is handed out.
    p.end();
    return picture;
}

}  // namespace

// The first call needs a running QGuiApplication, as pixmaps do. The result is a cheap copy that
// shares its pixels with the kept picture until one of them is changed.
QPixmap Picture(const QString &name)
{
    static QHash<QString, QPixmap> pictures;
    auto found = pictures.find(name);
    if (found == pictures.end())
        found = pictures.insert(name, draw(name));
    return *found;
}

}  // namespace DesignerPictures
