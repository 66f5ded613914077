#include "platform/WindowLayout.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct LayoutCase {
    bool left, top, right, bottom;
    QRect expected;  // after growing the 388 x 158 window to 500 x 300
};

TEST(WindowLayoutTest, ControlsKeepTheirDistancesToTheLockedEdges)
{
    const LayoutCase cases[] = {
        {true, false, true, true, QRect(132, 231, 348, 22)},   // field: stretches, follows the bottom
        {false, false, true, true, QRect(411, 265, 69, 21)},   // button: moves with right and bottom
        {true, true, true, true, QRect(132, 89, 348, 164)},    // stretches both ways
        {true, true, false, false, QRect(132, 89, 236, 22)},   // stays
        {false, false, false, false, QRect(132, 89, 236, 22)}, // locked nowhere: stays
    };
    for (const LayoutCase &c : cases) {
        QWidget window;
        window.resize(388, 158);
        auto *control = new QWidget(&window);
        control->setGeometry(c.right && !c.left ? QRect(299, 123, 69, 21) : QRect(132, 89, 236, 22));
        WindowLayout layout;
        layout.Lock(control, c.left, c.top, c.right, c.bottom);
        window.show();
        window.resize(500, 300);
        QCoreApplication::sendPostedEvents();
        layout.Apply();
        EXPECT_EQ(control->geometry(), c.expected) << c.left << c.top << c.right << c.bottom;
        // Back to the designed size: back to the designed place.
        window.resize(388, 158);
        QCoreApplication::sendPostedEvents();
        layout.Apply();
        EXPECT_EQ(control->geometry(), c.right && !c.left ? QRect(299, 123, 69, 21) : QRect(132, 89, 236, 22));
    }
}

TEST(WindowLayoutTest, ResizeEventsMoveControlsWithoutBeingAsked)
{
    QWidget window;
    window.resize(300, 200);
    auto *button = new QWidget(&window);
    button->setGeometry(200, 150, 80, 30);
    WindowLayout layout;
    layout.Lock(button, false, false, true, true);
    window.show();
    window.resize(400, 260);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(button->geometry(), QRect(300, 210, 80, 30));
    delete button;  // a destroyed control is dropped, not touched
    window.resize(420, 280);
    QCoreApplication::sendPostedEvents();
    layout.Apply();
}

}  // namespace
