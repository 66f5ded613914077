#include "platform/DisplayCapture.h"
#include "platform/ScopeGuard.h"

#include <QColor>

#include <QFile>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <ostream>

namespace {

struct SessionCase {
    const char *sessionType;
    const char *waylandDisplay;
    bool wayland;
};

// Readable test names.
void PrintTo(const SessionCase &c, std::ostream *out)
{
    *out << (c.sessionType ? c.sessionType : "unset") << "_" << (c.waylandDisplay ? c.waylandDisplay : "unset");
}

class WaylandDetection : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WaylandDetection, FollowsTheSessionVariables)
{
    const SessionCase &c = GetParam();
    if (c.sessionType)
        ::setenv("XDG_SESSION_TYPE", c.sessionType, 1);
    else
        ::unsetenv("XDG_SESSION_TYPE");
    if (c.waylandDisplay)
        ::setenv("WAYLAND_DISPLAY", c.waylandDisplay, 1);
    else
        ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(DisplayCapture::IsWaylandSession(), c.wayland);
}

INSTANTIATE_TEST_SUITE_P(Sessions, WaylandDetection,
                         ::testing::Values(SessionCase{"x11", nullptr, false},
                                           SessionCase{nullptr, nullptr, false},
                                           SessionCase{"tty", "", false},
                                           SessionCase{"wayland", nullptr, true},
                                           SessionCase{"Wayland", nullptr, true},
                                           SessionCase{"x11", "wayland-0", true},
                                           SessionCase{nullptr, "wayland-1", true}));

TEST(DisplayCaptureNoServer, AnswersNoDisplaysAndSaysWhy)
{
    // Put back for the cases after this one in the same process.
    const QByteArray display = qgetenv("DISPLAY");
    ScopeGuard restore([&] {
        if (display.isNull())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", display.constData(), 1);
    });
    ::setenv("DISPLAY", ":987", 1);
    DisplayCapture capture;
    EXPECT_TRUE(capture.ActiveDisplays().empty());
    EXPECT_TRUE(capture.Grab({QRect(0, 0, 10, 10), QString()}).isNull());
    EXPECT_TRUE(capture.LastError().contains(QLatin1String(":987"))) << capture.LastError().toStdString();
}

// A connection of the test's own, to put known colours on the X server's
// screen; without a server (DISPLAY unset) the real-capture cases are skipped.
class XServer {
public:
    XServer()
    {
        if (!std::getenv("DISPLAY"))
            return;
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn)) {
            xcb_disconnect(m_conn);
            m_conn = nullptr;
            return;
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    }
    ~XServer()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    bool Available() const { return m_conn; }
    QRect Desktop() const { return QRect(0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels); }

    // An unmanaged window filled with one colour (Xvfb runs no window
    // manager, so it sits exactly where it is asked to).
    void Fill(const QRect &r, QRgb rgb)
    {
        const xcb_window_t w = xcb_generate_id(m_conn);
        const uint32_t values[] = {rgb & 0xffffffu, 1};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, w, m_screen->root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_conn, w);
        // A round trip: the server has mapped and painted the window before
        // anyone else asks for pixels.
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

private:
    xcb_connection_t *m_conn = nullptr;
    xcb_screen_t *m_screen = nullptr;
};

TEST(DisplayCaptureX11, ListsTheServersDisplayInServerPixels)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    // Every display lies on the desktop, and together they span it, in the
    // server's own pixels.
    QRect span;
    for (const auto &display : displays) {
        EXPECT_TRUE(x.Desktop().contains(display.Bounds));
        span |= display.Bounds;
    }
    EXPECT_EQ(span, x.Desktop());
}

class DisplayCapturePaths : public ::testing::TestWithParam<bool> {};

TEST_P(DisplayCapturePaths, GrabShowsWhatIsOnTheScreenWithItsColoursAndPlace)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const bool shared = GetParam();
    x.Fill(QRect(100, 50, 200, 100), qRgb(0xf0, 0x20, 0x10));
    x.Fill(QRect(400, 50, 60, 40), qRgb(0x10, 0x30, 0xe0));

    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(shared);
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    if (shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const QImage whole = capture.Grab(displays[0]);
    ASSERT_FALSE(whole.isNull()) << capture.LastError().toStdString();
    // The picture came the asked way, not through the fallback.
    EXPECT_EQ(capture.UsesSharedMemory(), shared) << capture.LastError().toStdString();
    EXPECT_EQ(whole.size(), displays[0].Bounds.size());
    EXPECT_EQ(QColor(whole.pixel(150, 80)), QColor(0xf0, 0x20, 0x10));
    EXPECT_EQ(QColor(whole.pixel(420, 60)), QColor(0x10, 0x30, 0xe0));
    EXPECT_NE(QColor(whole.pixel(99, 49)), QColor(0xf0, 0x20, 0x10));

    // A display that is only part of the desktop gets its own area, with the
    // picture's origin at the display's top-left corner.
    const QImage part = capture.Grab({QRect(100, 50, 400, 100), QString()});
    ASSERT_EQ(part.size(), QSize(400, 100));
    EXPECT_EQ(QColor(part.pixel(0, 0)), QColor(0xf0, 0x20, 0x10));
    EXPECT_EQ(QColor(part.pixel(300, 0)), QColor(0x10, 0x30, 0xe0));
    EXPECT_NE(QColor(part.pixel(250, 90)), QColor(0x10, 0x30, 0xe0));
}

INSTANTIATE_TEST_SUITE_P(SharedAndPlain, DisplayCapturePaths, ::testing::Values(true, false));

struct ReuseCase {
    bool shared;
    bool reused;
};

class DisplayCaptureBuffers : public ::testing::TestWithParam<ReuseCase> {};

// Reused buffers make a grab cost no new memory: the picture is the shared
// segment itself and shows the next grab's content. Without reuse (or
// without shared memory) each picture keeps what it showed.
TEST_P(DisplayCaptureBuffers, AreReusedOnlyWhenAskedAndShowTheLatestGrab)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    const ReuseCase c = GetParam();
    DisplayCapture capture;
    capture.SetSharedMemoryAllowed(c.shared);
    capture.SetBuffersReused(c.reused);
    if (c.shared && !capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    // Each case paints its own area: the cases run at once on one X server.
    const int left = 600 + 130 * ((c.shared ? 2 : 0) + (c.reused ? 1 : 0));
    const DisplayCapture::Monitor area{QRect(left, 300, 120, 80), QString()};
    x.Fill(area.Bounds, qRgb(0x20, 0xa0, 0x30));
    const QImage first = capture.Grab(area);
    ASSERT_EQ(first.size(), area.Bounds.size()) << capture.LastError().toStdString();
    EXPECT_EQ(QColor(first.pixel(60, 40)), QColor(0x20, 0xa0, 0x30));

    x.Fill(area.Bounds, qRgb(0x90, 0x10, 0xb0));
    const QImage second = capture.Grab(area);
    ASSERT_EQ(second.size(), area.Bounds.size()) << capture.LastError().toStdString();
    EXPECT_EQ(QColor(second.pixel(60, 40)), QColor(0x90, 0x10, 0xb0));
    const bool sameMemory = c.shared && c.reused;
    EXPECT_EQ(first.constBits() == second.constBits(), sameMemory);
    EXPECT_EQ(QColor(first.pixel(60, 40)), sameMemory ? QColor(0x90, 0x10, 0xb0) : QColor(0x20, 0xa0, 0x30));
    EXPECT_EQ(capture.UsesSharedMemory(), c.shared);

    // Another size gets its own buffer; the first one is still there.
    const QImage other = capture.Grab({QRect(left, 300, 60, 40), QString()});
    EXPECT_EQ(QColor(other.pixel(30, 20)), QColor(0x90, 0x10, 0xb0));
    const QImage third = capture.Grab(area);
    EXPECT_EQ(first.constBits() == third.constBits(), sameMemory);
    EXPECT_EQ(QColor(third.pixel(60, 40)), QColor(0x90, 0x10, 0xb0));
}

INSTANTIATE_TEST_SUITE_P(Ways, DisplayCaptureBuffers,
                         ::testing::Values(ReuseCase{true, true}, ReuseCase{true, false}, ReuseCase{false, true},
                                           ReuseCase{false, false}),
                         [](const auto &info) {
                             return std::string(info.param.shared ? "Shared" : "Plain")
                                    + (info.param.reused ? "Reused" : "Fresh");
                         });

TEST(DisplayCaptureX11, SharedMemoryIsTheDefaultWhereTheServerOffersIt)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    const auto displays = capture.ActiveDisplays();
    ASSERT_FALSE(displays.empty()) << capture.LastError().toStdString();
    // Xvfb offers the extension; a remote server would not.
    EXPECT_TRUE(capture.UsesSharedMemory());
    x.Fill(QRect(10, 10, 30, 30), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(QColor(capture.Grab(displays[0]).pixel(20, 20)), QColor(0x10, 0x20, 0x30));
}

// The shared-memory segments mapped into this process.
int SharedSegmentsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("SYSV"));
}

TEST(DisplayCaptureX11, ReleasedBuffersLeaveNoSegmentAndTheNextGrabIsCurrent)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    capture.SetBuffersReused(true);
    if (!capture.UsesSharedMemory())
        GTEST_SKIP() << "the X server offers no shared memory";
    const DisplayCapture::Monitor area{QRect(900, 500, 140, 90), QString()};
    const int before = SharedSegmentsMapped();
    x.Fill(area.Bounds, qRgb(0x30, 0x60, 0x90));
    EXPECT_EQ(QColor(capture.Grab(area).pixel(70, 45)), QColor(0x30, 0x60, 0x90));
    EXPECT_EQ(SharedSegmentsMapped(), before + 1);
    capture.ReleaseBuffers();
    EXPECT_EQ(SharedSegmentsMapped(), before);
    capture.ReleaseBuffers();

    x.Fill(area.Bounds, qRgb(0xa0, 0x50, 0x10));
    const QImage again = capture.Grab(area);
    EXPECT_EQ(QColor(again.pixel(70, 45)), QColor(0xa0, 0x50, 0x10));
    EXPECT_TRUE(capture.UsesSharedMemory());
    EXPECT_EQ(SharedSegmentsMapped(), before + 1);
}

TEST(DisplayCaptureX11, ADisplayOutsideTheDesktopGivesNoPicture)
{
    XServer x;
    if (!x.Available())
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DisplayCapture capture;
    const QRect desktop = x.Desktop();
    EXPECT_TRUE(capture.Grab({QRect(desktop.right() + 10, 0, 100, 100), QString()}).isNull());
    EXPECT_FALSE(capture.LastError().isEmpty());
    // ... and one that reaches past the edge is clipped to it.
    const QImage clipped = capture.Grab({QRect(desktop.right() - 9, 0, 100, 20), QString()});
    EXPECT_EQ(clipped.size(), QSize(10, 20));
}

}  // namespace
