#include "core/helpers/WindowHelper.h"

namespace WindowHelper {

void SetMovable(QWidget *window, bool movable)
{
    // On X11 and Wayland a window moves only through its frame (the window
    // manager's title bar or a move key chord); a press on the window's
    // content always reaches the widget under the pointer. So there is no
    // background drag to switch off, and taking the move function from the
    // frame (Motif hints) would wrongly stop the title-bar drag too.
    (void)window;
    (void)movable;
}

}  // namespace WindowHelper
