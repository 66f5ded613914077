#pragma once

class QWidget;

namespace WindowHelper {

// Whether dragging the window's background moves the window. The timeline
// slider turns it off while the pointer is over it, so a drag on the slider
// never drags the window.
void SetMovable(QWidget *window, bool movable);

}  // namespace WindowHelper
