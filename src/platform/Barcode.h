#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

class GraphicsSurface;

// One encoded barcode symbol, kept as the shapes the symbology library laid
// out (bars, hexagons, rings, human-readable text) so that it can be drawn at
// any size on any surface, black on white.
class Barcode {
public:
    // Encodes the text (as UTF-8) in the symbology of that number. Refused
    // data or a number the library does not know give nullptr and, when
    // asked, the library's reason; the library's own fallback to another
    // symbology is never taken.
    static std::unique_ptr<Barcode> Encode(int symbology, const QString &text, QString *error = nullptr);

    int Symbology() const { return m_symbology; }
    // Symbols whose modules must stay square (QR, Data Matrix, Aztec...).
    bool KeepsAspectRatio() const { return m_fixedRatio; }
    // The symbol's own size in modules, text included.
    QSizeF NaturalSize() const { return m_size; }

    // Fills the box white and draws the symbol in black: a linear symbol is
    // stretched over the whole box, text included; a symbol that keeps its
    // aspect ratio is scaled evenly to fit and centred.
    void Draw(GraphicsSurface &g, double x, double y, double w, double h) const;
    // The same drawing in a new opaque picture of w x h pixels (null for a
    // size below one pixel).
    QImage ToImage(int w, int h) const;

private:
    struct Text {
        QPointF baseline;
        double size;
        int align;  // 0 centre, 1 left, 2 right
        QString text;
    };
    struct Ring {
        QPointF centre;
        double diameter;
        double width;  // 0: a disc
        bool background;
    };
    struct Hexagon {
        QPointF centre;
        double diameter;
        int rotation;
    };

    Barcode() = default;

    int m_symbology = 0;
    bool m_fixedRatio = false;
    QSizeF m_size;
    QVector<QRectF> m_bars;
    QVector<QRectF> m_gaps;  // rectangles in the background colour
    QVector<Hexagon> m_hexagons;
    QVector<Ring> m_rings;
    QVector<Text> m_texts;
};
