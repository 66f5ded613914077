/*
 * Fits the displays of a capture into a given width and height and draws the result. Compute turns
 * desktop positions and full sizes into a layout of scaled rectangles. Paint draws such a layout
 * onto a surface, and Compose does the same into a new image by calling Paint.
 */
#include "browser/screenshots/ImageComposer.h"

#include "platform/GraphicsSurface.h"
#include "platform/Text.h"

#include <QRegion>

ImageComposer::Layout ImageComposer::Compute(const QVector<ImageSet::Point> &positions,
                                             const QVector<QSize> &sizes, int showDisplay, int width,
                                             int height)
{
    Layout layout;
    qint64 originX = 0, originY = 0, widthAtX = 0, heightAtY = 0;
    const int count = int(std::min<qsizetype>(sizes.size(), positions.size()));
    if (showDisplay >= 1) {
        const int k = showDisplay - 1;
        if (k >= count || !sizes[k].isValid())
            return layout;
        // The origins stay 0 here, so the display's own size is the whole extent and its placement
        // sits at the top left.
        widthAtX = sizes[k].width();
        heightAtY = sizes[k].height();
    } else {
        for (int k = 0; k < count; ++k) {
            if (!sizes[k].isValid())
                continue;
            const qint64 px = positions[k].x;
            const qint64 py = positions[k].y;
            // Each axis keeps the furthest origin and the size found there; a further origin
            // replaces the size even with a smaller one. 1920x1080 at (0,0) and 1280x1024 at
            // (1920,0) give 1920 + 1280 = 3200 by 1080. For a well of 800x600 the scale is then
            // 0.25, the layout 800x270, and the second display lies at X 480 with W 320.
            if (px >= originX) {
                if (sizes[k].width() > widthAtX || px > originX)
                    widthAtX = sizes[k].width();
                originX = px;
            }
            if (py >= originY) {
                if (sizes[k].height() > heightAtY || py > originY)
                    heightAtY = sizes[k].height();
                originY = py;
            }
        }
    }
    const double totalWidth = double(originX + widthAtX);
    const double totalHeight = double(originY + heightAtY);
    if (totalWidth <= 0 || totalHeight <= 0 || width <= 0 || height <= 0)
        return layout;
    const double scale = std::min(double(height) / totalHeight, double(width) / totalWidth);
    layout.Scale = scale;
    layout.Width = CheckedToInt32(totalWidth * scale);
    layout.Height = CheckedToInt32(totalHeight * scale);
    // A tiny scale can bring one side to 0; the reset also clears Scale and the other side, so
    // callers see a plain empty layout.
    if (layout.Width <= 0 || layout.Height <= 0) {
        layout = Layout();
        return layout;
    }
    for (int k = 0; k < count; ++k) {
        if (!sizes[k].isValid())
            continue;
        if (showDisplay != 0 && showDisplay - 1 != k)
            continue;
        Placement p;
        p.Index = k;
        if (showDisplay == 0) {
            p.X = CheckedToInt32(double(positions[k].x) * scale);
            p.Y = CheckedToInt32(double(positions[k].y) * scale);
        }
        p.W = CheckedToInt32(sizes[k].width() * scale);
        p.H = CheckedToInt32(sizes[k].height() * scale);
        layout.Placements.append(p);
    }
    return layout;
}

QImage ImageComposer::Compose(const Layout &layout,
                              const std::function<QImage(int, const QSize &)> &picture, int width,
                              int height)
{
    // The floor of 1 keeps the image from being null when both the layout and the asked size are
    // empty.
    const int w = layout.Width > 0 ? layout.Width : std::max(width, 1);
    const int h = layout.Height > 0 ? layout.Height : std::max(height, 1);
    QImage composite(w, h, QImage::Format_ARGB32_Premultiplied);
    GraphicsSurface g(&composite);
    Paint(g, layout, picture, w, h);
    return composite;
}

void ImageComposer::Paint(GraphicsSurface &g, const Layout &layout,
                          const std::function<QImage(int, const QSize &)> &picture, int width, int height)
{
    // Grey goes only where no opaque picture will cover it: a step paints
    // each pixel of the well once, not the grey first and the pictures over it.
    QVector<QImage> images;
    QRegion grey(0, 0, width, height);
    for (const Placement &p : layout.Placements) {
        // Null images are appended too, so that images stays parallel to Placements for the
        // drawing loop below. A picture with an alpha channel keeps the grey beneath it.
        images.append(p.W > 0 && p.H > 0 && picture ? picture(p.Index, QSize(p.W, p.H)) : QImage());
        if (!images.back().isNull() && !images.back().hasAlphaChannel())
            grey -= QRect(p.X, p.Y, p.W, p.H);
    }
    g.SetForeColor(StandardGrey());
    for (const QRect &r : grey)
        g.FillRect(r.x(), r.y(), r.width(), r.height());
    for (qsizetype i = 0; i < layout.Placements.size(); ++i) {
        const Placement &p = layout.Placements[i];
        if (!images[i].isNull())
            g.DrawPicture(images[i], p.X, p.Y, p.W, p.H, 0, 0, images[i].width(), images[i].height());
    }
}
