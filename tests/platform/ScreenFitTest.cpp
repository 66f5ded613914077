/*
 * Checks that a window is moved, and shrunk where it must be, until its frame lies inside the
 * available area. The first test runs the arithmetic on fixed rectangles; the second shows a real
 * widget past the primary screen's right and bottom edges and corrects it once exposed.
 */
#include "platform/ScreenFit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const QRect kArea(0, 30, 1024, 738);  // 1024 x 768 under a panel of 30 at the top
const QMargins kFrame(2, 24, 2, 2);

struct FitCase {
    const char *what;
    QRect geometry;
    QSize minimum;
    QRect expected;
};

TEST(ScreenFitTest, TheFrameEndsInsideTheAreaAndTheWindowNeverBelowItsMinimum)
{
    // Geometries exclude the frame, so the smallest x is 0 + 2 = 2 and the smallest y 30 + 24 =
    // 54; a width of 825 gives x = 1024 - 2 - 825 = 197.
    const FitCase cases[] = {
        {"fits: unchanged", QRect(100, 100, 600, 400), QSize(64, 64), QRect(100, 100, 600, 400)},
        {"past the right edge: moved left", QRect(258, 232, 825, 400), QSize(825, 400), QRect(197, 232, 825, 400)},
        {"past the bottom: moved up", QRect(100, 500, 600, 400), QSize(64, 64), QRect(100, 366, 600, 400)},
        {"left of and above the area: moved in", QRect(-87, 0, 600, 400), QSize(64, 64), QRect(2, 54, 600, 400)},
        {"wider and taller than the area: shrunk to it", QRect(-87, 64, 1200, 719), QSize(887, 419),
         QRect(2, 54, 1020, 712)},
        {"minimum larger than the area: the top-left corner stays in", QRect(-50, -50, 1200, 900),
         QSize(1100, 800), QRect(2, 54, 1100, 800)},
    };
    for (const FitCase &c : cases) {
        const QRect fitted = ScreenFit::Fitted(c.geometry, kFrame, kArea, c.minimum);
        EXPECT_EQ(fitted, c.expected) << c.what;
        EXPECT_GE(fitted.width(), c.minimum.width()) << c.what;
        EXPECT_GE(fitted.height(), c.minimum.height()) << c.what;
        // The last case cannot fit, as 1100 + 2 + 2 is more than 1024, so containment is not asked
        // of it.
        if (c.minimum.width() + kFrame.left() + kFrame.right() <= kArea.width()
            && c.minimum.height() + kFrame.top() + kFrame.bottom() <= kArea.height()) {
            EXPECT_TRUE(kArea.contains(fitted.marginsAdded(kFrame))) << c.what;
        }
    }
}

// A window left past the screen's edges by its stored place comes back whole.
TEST(ScreenFitTest, AWindowPastTheScreensEdgesIsBroughtOntoIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setMinimumSize(300, 200);
    window.resize(area.width() + 200, 400);
    window.move(area.right() - 100, area.bottom() - 100);
    window.show();
    QElapsedTimer waited;
    waited.start();
    // The frame's margins may be unknown until the window system shows the window; the bound keeps
    // one that is never exposed from hanging the test.
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ScreenFit::KeepOnScreen(&window);
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();
    // Only the width was too large, so the height must survive the shrinking.
    EXPECT_EQ(window.height(), 400);
}

}  // namespace
