#pragma once

#include <QImage>
#include <QWidget>

// A framed well that shows one picture, centred. Scaled to fit, a picture
// larger than the well shrinks to fit it (keeping its proportions) and a
// smaller one keeps its size; unscaled, every picture shows at its actual
// size, cut off at the frame.
class ImageWell : public QWidget {
public:
    explicit ImageWell(QWidget *parent = nullptr);

    void SetImage(const QImage &image);
    const QImage &Image() const { return m_image; }
    void SetScaleToFit(bool fit);
    bool ScaleToFit() const { return m_fit; }

    // Where the picture is drawn, in the well's coordinates (empty without one).
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_fit = true;
};
