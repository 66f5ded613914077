#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a window whole on its screen: a window placed or sized for a larger
// screen would otherwise open with its edges, and the controls there, out of
// reach.
class ScreenFit {
public:
    // The window's geometry (without its frame) that keeps the frame inside
    // the available area: narrowed and lowered first, never below the
    // minimum, then moved in; a window still larger than the area keeps its
    // top-left corner in it, where the title bar and the menus are.
    static QRect Fitted(const QRect &geometry, const QMargins &frame, const QRect &available,
                        const QSize &minimum);

    // Fitted applied to a top-level window, on the free part of its screen
    // (without panels). The frame is the one the window has, or, before it is
    // first shown, the one another shown window of the application has.
    static void KeepOnScreen(QWidget *window);
};
