#pragma once

#include "browser/screenshots/ImageSet.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QVector>

#include <functional>

class GraphicsSurface;

// The arithmetic that fits one capture's displays into the image well: all
// displays at their desktop positions, or one display alone, scaled to fit a
// width and height in pixels. Pictures are keyed by their index in the set,
// so a missing file only leaves its own area grey.
class ImageComposer {
public:
    struct Placement {
        int Index = 0;  // the file's index in the set
        int X = 0, Y = 0, W = 0, H = 0;
        bool operator==(const Placement &other) const = default;
    };
    struct Layout {
        int Width = 0;   // the composite's size; 0 when there is nothing to show
        int Height = 0;
        double Scale = 0;
        QVector<Placement> Placements;
    };

    // positions and sizes: each file's display origin on the desktop and its
    // full size, by index in the set; an invalid size stands for a file that
    // is missing. showDisplay: 0 for all displays, n for the set's n-th file
    // alone.
    static Layout Compute(const QVector<ImageSet::Point> &positions, const QVector<QSize> &sizes,
                          int showDisplay, int width, int height);

    // The composite: grey, with each placed picture drawn scaled into its
    // rectangle. picture(index, size) gives the picture of a file at (or near)
    // the size it is drawn at; a null image leaves its area grey. With nothing
    // to show the result is a grey picture of the asked size.
    static QImage Compose(const Layout &layout,
                          const std::function<QImage(int, const QSize &)> &picture, int width,
                          int height);

    // Paints the composite onto a surface whose origin is its top left
    // corner: what Compose draws into its picture, drawn anywhere.
    static void Paint(GraphicsSurface &g, const Layout &layout,
                      const std::function<QImage(int, const QSize &)> &picture, int width, int height);

    // The platform's standard grey.
    static QColor StandardGrey() { return QColor(128, 128, 128); }
};
