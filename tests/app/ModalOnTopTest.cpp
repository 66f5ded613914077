// The box that waits for the user stays in front of the windows it blocks, on
// an X server without a window manager (Xvfb), where nothing else keeps it there.
#include "core/app/ModalOnTop.h"
#include "support/ShownWindows.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool WaitForExposed(QWidget &window)
{
    return ShownWindows::RunUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

// The place of each window in the X server's stacking order, bottom first
// (-1 for a window that is not a child of the root window).
std::pair<int, int> StackPlaces(const QWidget &lower, const QWidget &upper)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {-1, -1};
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    if (!tree)
        return {-1, -1};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int lowerAt = -1;
    int upperAt = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == xcb_window_t(lower.winId()))
            lowerAt = i;
        if (children[i] == xcb_window_t(upper.winId()))
            upperAt = i;
    }
    return {lowerAt, upperAt};
}

// Lets the queued work run and the X server carry out what it asked for.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(ModalOnTopTest, TheBoxStaysInFrontOfTheWindowsItBlocksAndBelowItsOwn)
{
    ModalOnTop keeper;
    qApp->installEventFilter(&keeper);

    const struct {
        const char *name;
        // Shown before the box comes up, and what happens to it once the box
        // is up: the box stays above it, or below it for a window of its own.
        bool shownBefore;
        std::function<void(QWidget &other)> after;
        bool boxOwnsIt;
    } cases[] = {
        {"a window shown before the box is brought forward", true, [](QWidget &other) { other.raise(); }, false},
        {"a window shown while the box is up", false,
         [](QWidget &other) {
             other.show();
             other.raise();
         },
         false},
        {"a window of the box's own comes up", false, [](QWidget &other) { other.show(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog box;
        box.setWindowTitle(QStringLiteral("box"));
        box.setWindowModality(Qt::ApplicationModal);
        box.setGeometry(200, 200, 300, 150);
        std::unique_ptr<QWidget> other =
            c.boxOwnsIt ? std::make_unique<QDialog>(&box) : std::make_unique<QWidget>();
        other->setGeometry(150, 150, 500, 300);
        if (c.shownBefore) {
            other->show();
            ASSERT_TRUE(WaitForExposed(*other));
        }
        box.show();
        ASSERT_TRUE(WaitForExposed(box));
        ASSERT_EQ(QApplication::activeModalWidget(), &box);

        c.after(*other);
        if (!c.shownBefore) {
            ASSERT_TRUE(WaitForExposed(*other));
        }
        Settle();
        const auto [otherAt, boxAt] = StackPlaces(*other, box);
        ASSERT_GE(otherAt, 0);
        ASSERT_GE(boxAt, 0);
        if (c.boxOwnsIt)
            EXPECT_LT(boxAt, otherAt);
        else
            EXPECT_GT(boxAt, otherAt);
        other.reset();
        box.hide();
    }
}

// Run on an X server of their own (KeyboardOnAServerOfItsOwn in CMakeLists):
// which window has the keyboard is the server's, and the cases running at the
// same time on the shared one would move it.
TEST(DISABLED_ModalKeyboardTest, TheWindowThatHadTheKeyboardGetsItBackWhenTheBoxCloses)
{
    ModalOnTop keeper;
    qApp->installEventFilter(&keeper);
    QWidget before;
    before.setGeometry(100, 100, 400, 300);
    before.show();
    before.activateWindow();
    ASSERT_TRUE(ShownWindows::RunUntil([&] { return before.isActiveWindow(); }));

    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setGeometry(200, 200, 300, 150);
    box.show();
    ASSERT_TRUE(ShownWindows::RunUntil([&] { return box.isActiveWindow(); }));
    box.hide();
    EXPECT_TRUE(ShownWindows::RunUntil([&] { return before.isActiveWindow(); }));
}
