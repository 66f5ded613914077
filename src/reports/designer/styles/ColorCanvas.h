#pragma once

#include "platform/Color.h"

#include <QWidget>

#include <functional>

// A colour swatch: a solid patch of cColor (transparency included) that opens
// the colour picker when clicked and then tells its owner through
// MouseDown. Writing cColor does not repaint; the owner calls update().
class ColorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ColorCanvas(QWidget *parent = nullptr);

    Color cColor;

    // The owner's handler, run after the picker has closed with the click
    // position; its result is the click's. Without one a click gives false.
    std::function<bool(int x, int y)> MouseDown;

    // The colour picker: starts from `color`, stores the chosen colour into
    // it and returns true when the user confirms. Tests replace it; an
    // empty function restores the platform's picker.
    using Picker = std::function<bool(Color &color, const QString &prompt, QWidget *parent)>;
    static void SetPicker(Picker picker);

    // What the last click returned (the owner's handler's result).
    bool LastClickResult() const { return m_lastClickResult; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_lastClickResult = false;
};
