/*
 * Renders SVG pictures from the library's compiled-in resources into raster images, registering
 * those resources on first use.
 */
#include "core/app/CoreResources.h"

#include <QPainter>
#include <QSvgRenderer>

// Stays outside the namespace: Q_INIT_RESOURCE declares a global function and fails to link from
// inside one.
static void InitCoreResources()
{
    Q_INIT_RESOURCE(core);
}

namespace CoreResources {

void Init()
{
    static const bool done = [] {
        InitCoreResources();
        return true;
    }();
    (void)done;
}

QImage CameraBW()
{
    Init();
    QSvgRenderer renderer(QStringLiteral(":/core/CameraBW.svg"));
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QPixmap AboutBanner(const QSize &size)
{
    Init();
    QSvgRenderer renderer(QStringLiteral(":/core/about.svg"));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace CoreResources
