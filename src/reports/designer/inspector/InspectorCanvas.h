#pragma once

#include <QWidget>

#include <functional>

class GraphicsSurface;

// The property inspector's drawing surface: double-buffered, never erased
// before a paint (the owner paints every pixel), taking no keyboard focus; it
// hands paints, presses and wheel turns to its owner.
class InspectorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit InspectorCanvas(QWidget *parent = nullptr);

    std::function<void(GraphicsSurface &g)> Paint;
    // Canvas coordinates and the keys held; the result says whether the
    // press was claimed.
    std::function<bool(int x, int y, Qt::KeyboardModifiers modifiers)> MouseDown;
    // Whole steps of the wheel, positive towards the end of the list.
    std::function<bool(int x, int y, int deltaX, int deltaY)> MouseWheel;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
