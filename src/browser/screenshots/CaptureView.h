#pragma once

#include "browser/screenshots/ImageComposer.h"

#include <QImage>
#include <QLabel>
#include <QVector>

// The screenshot browser's picture well. A capture is painted straight from
// its decoded pictures when the window paints, centred as the label would
// centre a picture of the composite's size: a step through the day builds no
// composite image of its own, which cost a full-size picture filled, drawn
// and converted for the screen at every step.
class CaptureView : public QLabel {
    Q_OBJECT
public:
    explicit CaptureView(QWidget *parent = nullptr);

    // Shows a capture: the layout's grey area with each placement's picture
    // (pictures by placement, a null one leaving its area grey).
    void ShowCapture(const ImageComposer::Layout &layout, const QVector<QImage> &pictures);
    // Shows nothing, as an empty label.
    void ShowNothing();
    bool ShowsCapture() const { return m_layout.Width > 0; }
    // Where the capture lies within the view.
    QRect CaptureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImageComposer::Layout m_layout;
    QVector<QImage> m_pictures;
};
